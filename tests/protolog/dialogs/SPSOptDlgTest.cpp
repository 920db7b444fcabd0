// The PLC options dialog shown for real against a server in this process
// and the PLC simulator: filled from the job, the rules of each memory
// area, OK read back through the server and the profile, the link test
// with the data it fetched and against a port where nothing listens, and a
// server that is gone.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "protolog/dialogs/SPSOptDlg.h"
#include "protolog/jobs/LogCfgClient.h"
#include "resources/ids/logoptions.h"
#include "tests/protolog/dialogs/DialogTestServer.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"

using namespace dlgtest;

namespace {

constexpr uint32_t kLoopback = 0x7F000001;  // first octet in the high byte

bool Visible(HWND dlg, int id) {
  return IsWindowVisible(GetDlgItem(dlg, id)) != FALSE;
}

void PickArea(HWND dlg, int list, int index) {
  SendDlgItemMessageW(dlg, list, CB_SETCURSEL, index, 0);
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE), (LPARAM)GetDlgItem(dlg, list));
}

// Types into an edit and moves the focus on, as the user leaves the field.
void TypeAndLeave(HWND dlg, int id, const wchar_t* text) {
  SetFocus(GetDlgItem(dlg, id));
  SetDlgItemTextW(dlg, id, text);
  SetFocus(GetDlgItem(dlg, IDC_SPS_FETCH_PORT));
}

void Step(HWND dlg, int spin, int delta) {
  NMUPDOWN n{};
  n.hdr.hwndFrom = GetDlgItem(dlg, spin);
  n.hdr.idFrom = spin;
  n.hdr.code = UDN_DELTAPOS;
  n.iDelta = delta;
  SendMessageW(dlg, WM_NOTIFY, spin, (LPARAM)&n);
}

// The test's message box among the windows the responder saw (the dialog
// itself shows again after it).
std::wstring ResultBox(const wintest::ModalResponder& answers) {
  for (const std::wstring& seen : answers.seen)
    if (seen.find(L"Fetch P/N (") != std::wstring::npos) return seen;
  ADD_FAILURE() << "no test result shown";
  return {};
}

class SPSOptDlgTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_EQ(plcsim::Ask("clear"), "ok") << "run under the PLC simulator";
    m_cfg = std::make_unique<CPro2LogCfgClient>();
    ASSERT_TRUE(m_cfg->IsOwner());
    m_job = m_cfg->AddJob();
    ASSERT_TRUE(m_job);
  }
  void TearDown() override {
    m_job.reset();
    m_cfg.reset();
    ServerTest::TearDown();
  }
  PRO2SPSSETTINGS Settings(uint16_t fetchPort, uint16_t writePort) {
    return {1, kLoopback, fetchPort, 0, 7, 10, writePort, 1, 1, 20, 3};
  }
  // Runs the dialog with the steps, then checks that they all ran.
  INT_PTR Run(std::vector<Driver::Step> steps) {
    Driver driver(IDC_SPS_TEST, std::move(steps));
    CSPSOptDlg dialog(nullptr, m_job.get());
    const INT_PTR result = dialog.DoModal();
    EXPECT_TRUE(driver.Done());
    return result;
  }

  std::unique_ptr<CPro2LogCfgClient> m_cfg;
  std::unique_ptr<CPro2LogJobClient> m_job;
};

TEST_F(SPSOptDlgTest, ShowsTheJobsSettingsAndKeepsEachAreasLimits) {
  ASSERT_TRUE(m_job->SetSpsSettings(Settings(2000, 2001)));
  const INT_PTR result = Run({
      [](HWND dlg) {
        DWORD address = 0;
        SendDlgItemMessageW(dlg, IDC_LOGOPT_IP, IPM_GETADDRESS, 0, (LPARAM)&address);
        EXPECT_EQ(address, kLoopback);
        EXPECT_EQ(ItemText(dlg, IDC_SPS_FETCH_PORT), L"2000");
        EXPECT_EQ(ItemText(dlg, IDC_SPS_WRITE_PORT), L"2001");
        EXPECT_EQ(ItemText(dlg, IDC_SPS_FETCH_AREA), L"Datenbaustein");
        EXPECT_EQ(ItemText(dlg, IDC_SPS_WRITE_AREA), L"Merkerbereich");
        EXPECT_EQ(ItemText(dlg, IDC_SPS_FETCH_DB), L"7");
        EXPECT_EQ(ItemText(dlg, IDC_SPS_FETCH_START), L"10");
        EXPECT_EQ(ItemText(dlg, IDC_SPS_LENGTH), L"3");
        EXPECT_EQ(ItemText(dlg, IDC_SPS_WRITE_START), L"20");
        EXPECT_TRUE(Visible(dlg, IDC_SPS_FETCH_DB) && Visible(dlg, IDC_SPS_FETCH_DB_LABEL));
        // The write area is no data block: no number there.
        EXPECT_FALSE(Visible(dlg, IDC_SPS_WRITE_DB) || Visible(dlg, IDC_SPS_WRITE_DB_SPIN));
        wintest::SavePng(wintest::CaptureWindow(dlg), z4test::BinaryPath("test-results/plc-options.png"));
        return true;
      },
      [](HWND dlg) {
        PickArea(dlg, IDC_SPS_FETCH_AREA, 6);  // timer
        EXPECT_EQ(ItemText(dlg, IDC_SPS_LENGTH), L"1");
        EXPECT_FALSE(Visible(dlg, IDC_SPS_FETCH_DB) || Visible(dlg, IDC_SPS_FETCH_DB_LABEL) ||
                     Visible(dlg, IDC_SPS_FETCH_DB_SPIN));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_SPS_FETCH_DB)));
        Step(dlg, IDC_SPS_LENGTH_SPIN, 1);
        EXPECT_EQ(ItemText(dlg, IDC_SPS_LENGTH), L"1");
        PickArea(dlg, IDC_SPS_FETCH_AREA, 0);
        EXPECT_TRUE(Visible(dlg, IDC_SPS_FETCH_DB) && IsWindowEnabled(GetDlgItem(dlg, IDC_SPS_FETCH_DB)));
        return true;
      },
      [](HWND dlg) {
        PickArea(dlg, IDC_SPS_FETCH_AREA, 2);  // input image
        TypeAndLeave(dlg, IDC_SPS_FETCH_START, L"300");
        EXPECT_EQ(ItemText(dlg, IDC_SPS_FETCH_START), L"127");
        EXPECT_EQ(SendDlgItemMessageW(dlg, IDC_SPS_FETCH_START, EM_GETLIMITTEXT, 0, 0), 3);
        TypeAndLeave(dlg, IDC_SPS_LENGTH, L"0");
        EXPECT_EQ(ItemText(dlg, IDC_SPS_LENGTH), L"1");
        Step(dlg, IDC_SPS_LENGTH_SPIN, 14);
        EXPECT_EQ(ItemText(dlg, IDC_SPS_LENGTH), L"15");
        Step(dlg, IDC_SPS_FETCH_START_SPIN, 5);  // stays at the top
        EXPECT_EQ(ItemText(dlg, IDC_SPS_FETCH_START), L"127");
        PickArea(dlg, IDC_SPS_WRITE_AREA, 0);  // data block: its number shows
        EXPECT_TRUE(Visible(dlg, IDC_SPS_WRITE_DB));
        TypeAndLeave(dlg, IDC_SPS_WRITE_DB, L"999");
        EXPECT_EQ(ItemText(dlg, IDC_SPS_WRITE_DB), L"255");
        TypeAndLeave(dlg, IDC_SPS_WRITE_START, L"2000");
        EXPECT_EQ(ItemText(dlg, IDC_SPS_WRITE_START), L"2000");
        Click(dlg, IDOK);
        return true;
      },
  });
  EXPECT_EQ(result, IDOK);
  PRO2SPSSETTINGS back{};
  ASSERT_TRUE(m_job->GetSpsSettings(&back));
  EXPECT_EQ(back.fetchPartNumber, 1);
  EXPECT_EQ(back.ipv4, kLoopback);
  EXPECT_EQ(back.fetchArea, 2);
  EXPECT_EQ(back.fetchStart, 127);
  EXPECT_EQ(back.byteCount, 15);
  EXPECT_EQ(back.writeArea, 0);
  EXPECT_EQ(back.writeDb, 255);
  EXPECT_EQ(back.writeStart, 2000);
  // For the profile reader (check_logoptions_profile.py).
  m_job->SetName(L"PLC dialog");
  m_job->SaveCfg();
  m_cfg->Save();
  // Those three are not answered: an answered request after them ends when
  // the server has taken them, before this test ends it.
  EXPECT_EQ(m_job->GetName(), L"PLC dialog");
  EXPECT_GE(m_cfg->GetJobCount(), 1u);
}

TEST_F(SPSOptDlgTest, CancelSendsNothing) {
  const PRO2SPSSETTINGS s = Settings(2000, 2001);
  ASSERT_TRUE(m_job->SetSpsSettings(s));
  Run({[](HWND dlg) {
    TypeAndLeave(dlg, IDC_SPS_FETCH_PORT, L"4444");
    Click(dlg, IDCANCEL);
    return true;
  }});
  PRO2SPSSETTINGS back{};
  ASSERT_TRUE(m_job->GetSpsSettings(&back));
  EXPECT_EQ(std::memcmp(&back, &s, sizeof(s)), 0);
}

TEST_F(SPSOptDlgTest, TestShowsTheFetchedBytesAsHexDecimalAndText) {
  ASSERT_EQ(plcsim::Ask("set 1 7 10 414201"), "ok");  // data block 7, word 10
  ASSERT_TRUE(m_job->SetSpsSettings(Settings(plcsim::Port("Z4PLC_FETCH_PORT"), plcsim::Port("Z4PLC_WRITE_PORT"))));
  std::optional<wintest::ModalResponder> answers;
  Run({[&](HWND dlg) {
    answers.emplace();
    answers->Queue(IDOK);
    Click(dlg, IDC_SPS_TEST);
    Click(dlg, IDCANCEL);
    return true;
  }});
  ASSERT_TRUE(answers);
  const std::wstring box = ResultBox(*answers);
  EXPECT_NE(box.find(L"\"41 42 01 \" (hex)"), std::wstring::npos) << box;
  EXPECT_NE(box.find(L"\"065 066 001 \" (dec)"), std::wstring::npos) << box;
  EXPECT_NE(box.find(L"\"AB.\" (ASCII)"), std::wstring::npos) << box;
  EXPECT_NE(box.find(L"Write Status ("), std::wstring::npos) << box;
  // The test saved what the dialog showed, and wrote the part number back
  // (flag area, byte 20).
  EXPECT_EQ(plcsim::Ask("get 2 0 20 3"), "414201");
}

TEST_F(SPSOptDlgTest, TestWhereNothingListensShowsTheConnectStage) {
  ASSERT_TRUE(m_job->SetSpsSettings(Settings(1, 1)));
  std::optional<wintest::ModalResponder> answers;
  Run({[&](HWND dlg) {
    answers.emplace();
    answers->Queue(IDOK);
    Click(dlg, IDC_SPS_TEST);
    Click(dlg, IDCANCEL);
    return true;
  }});
  ASSERT_TRUE(answers);
  const std::wstring box = ResultBox(*answers);
  const std::wstring stage = L"Could not connect to the S5/S7.";
  const size_t first = box.find(stage);
  ASSERT_NE(first, std::wstring::npos) << box;
  // The write did not run: its text is the fetch's failure, after 0 ms.
  EXPECT_NE(box.find(stage, first + 1), std::wstring::npos) << box;
  EXPECT_NE(box.find(L"Write Status (0 ms)"), std::wstring::npos) << box;
  EXPECT_EQ(box.find(L"returned the following data"), std::wstring::npos) << box;
  EXPECT_EQ(plcsim::Ask("requests write"), "-");
}

TEST_F(SPSOptDlgTest, AServerThatIsGoneIsReportedAndNothingIsShown) {
  StopServer();
  wintest::ModalResponder answers;
  answers.Queue(IDOK);
  CSPSOptDlg dialog(nullptr, m_job.get());
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  ASSERT_EQ(answers.seen.size(), 1u);
  EXPECT_NE(answers.seen[0].find(L"did not answer"), std::wstring::npos) << answers.seen[0];
}

}  // namespace
