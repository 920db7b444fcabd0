// The server choice shown for real against a stand-in switch: the known
// servers merged with those added by hand, their order, a server that does
// not answer, the beep, Enter in the edits, and what Connect returns.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/connect/ConnectDlg.h"
#include "foundation/ui/Placement.h"
#include "resources/ids/connect.h"
#include "tests/devicelink/ServerRecords.h"
#include "tests/devicelink/connect/ConnectDlgRows.h"
#include "tests/devicelink/client/FakeSwitch.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"

namespace {

using z4test::Ip;
using z4test::Server;

// What the stand-in switch knows: its server list, the servers it can ask
// by name, and the beeps it was sent.
struct Network {
  // Both lists are filled in SetUp before the switch is made and stay as they are while it runs,
  // so Handle reads them without the lock.
  std::vector<SERVER_INFO> known;
  std::vector<std::pair<std::string, SERVER_INFO>> byName;  // "name:port" -> answer
  // Guards beeps and asked, which Handle appends to and the tests read while the switch is still
  // up.
  std::mutex lock;
  std::vector<SW_ADDR> beeps;
  std::vector<std::string> asked;

  // Answers by packet id and replies with the request's own header. A packet of another id, or a
  // GETINFO whose body is not exactly one SERVER_INFO, gets no reply.
  void Handle(FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p) {
    if (p.header.id == PACKET_ID_GETSERVERS) {
      SERVER_LIST list{};
      for (const SERVER_INFO& k : known) list.servers[list.count++] = k;
      s.Reply(c, p.header, &list, sizeof(list));
    } else if (p.header.id == PACKET_ID_GETINFO && p.body.size() == sizeof(SERVER_INFO)) {
      SERVER_INFO request;
      std::memcpy(&request, p.body.data(), sizeof(request));
      const std::string key = std::string(request.computerName) + ":" + std::to_string(request.port);
      SERVER_INFO answer{};  // unknown: an empty record
      for (auto& [name, info] : byName)
        if (name == key) answer = info;
      {
        // The key is noted before the reply goes out, so a client that has its answer is sure to
        // be in the list. The block ends first, to keep the lock from being held during the reply.
        std::lock_guard<std::mutex> g(lock);
        asked.push_back(key);
      }
      s.Reply(c, p.header, &answer, sizeof(answer));
    } else if (p.header.id == PACKET_ID_FILE) {
      {
        std::lock_guard<std::mutex> g(lock);
        beeps.push_back(p.header.dst);
      }
      s.Reply(c, p.header, p.body.data(), uint32_t(p.body.size()));
    }
  }
};

using connecttest::Click;
using connecttest::Header;
using connecttest::List;
using connecttest::RowOf;
using connecttest::Rows;
using connecttest::SelectRow;

class ConnectDialog : public testing::Test {
 protected:
  void SetUp() override {
    // The list view's window class has to be registered before a dialog containing one can be
    // created.
    InitCommonControls();
    const std::string ini = z4test::ScratchDir() + "/placement.INI";
    m_placement = std::make_unique<CIniPlacementProfile>(std::filesystem::path(ini).wstring().c_str());
    SetPlacementProfile(m_placement.get());
    net.known = {Server("beta", Ip(10, 0, 0, 5), 5551, "ENGINEER on CELL-3"),
                 Server("alpha", Ip(10, 0, 0, 10), 5551), Server("THIS-PC", Ip(127, 0, 0, 1), 5551),
                 Server("alpha", Ip(10, 0, 0, 9), 5551), Server("beta", Ip(10, 0, 0, 5), 5551)};
    net.byName = {{"10.0.0.5:5551", Server("beta", Ip(10, 0, 0, 5), 5551)},
                  {"hall-7:5560", Server("hall-7", Ip(10, 0, 7, 1), 5560)}};
    sw = std::make_unique<FakeSwitch>([this](FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p) { net.Handle(s, c, p); });
    SetServerPipeName(sw->PipeName().c_str());
    // No pointer is kept: the tests reach this client through CZ4ToolClient::Global(), and
    // DestroyGlobal ends it in TearDown.
    new CZ4ToolClient;
  }
  // The client goes while its switch still stands. The profile is unset here because m_placement
  // itself is freed only with the fixture, after TearDown.
  void TearDown() override {
    CZ4ToolClient::DestroyGlobal();
    sw.reset();
    SetServerPipeName(nullptr);
    SetPlacementProfile(nullptr);
  }
  // DoModal returns only when the dialog has closed, so the driver must exist before it and one of
  // the steps must close the dialog. Done() then shows that no step was left over.
  INT_PTR Run(std::vector<wintest::DialogDriver::Step> steps) {
    wintest::DialogDriver driver(IDC_CONNECT_LIST, std::move(steps));
    Geometry::CGeometryWnd<CZ4ConnectDlg> dlg(CZ4ToolClient::Global(), nullptr);
    const INT_PTR result = dlg.DoModal();
    EXPECT_TRUE(driver.Done());
    dlg.GetSelectedServer(&chosenIp, &chosenPort);
    return result;
  }
  // Declared before sw and so destroyed after it, since the switch's handler refers to it.
  Network net;
  std::unique_ptr<FakeSwitch> sw;
  std::unique_ptr<CIniPlacementProfile> m_placement;
  // Neither start value is one a test expects, so a choice that was never written shows up as a
  // failure.
  uint32_t chosenIp = 1;
  uint16_t chosenPort = 1;
};

TEST_F(ConnectDialog, KnownServersOnceByNameThenAddressAndTheLocalOneChosen) {
  std::vector<std::wstring> rows, headers;
  std::wstring caption, port;
  const INT_PTR r = Run({[&](HWND dlg) {
    // Texts are copied out here because the controls are gone once DoModal returns.
    rows = Rows(dlg);
    for (int c = 0; c < 5; ++c) headers.push_back(Header(dlg, c));
    caption = CWnd::WindowText(dlg);
    port = CWnd::WindowText(GetDlgItem(dlg, IDC_CONNECT_PORT));
    EXPECT_EQ(ListView_GetNextItem(List(dlg), -1, LVNI_SELECTED), 0);  // the first row
    SelectRow(dlg, RowOf(dlg, L"THIS-PC"));
    Click(dlg, IDOK);
    return true;
  }});
  EXPECT_EQ(caption, L"Select a computer for Z4Tool");
  EXPECT_EQ(headers, (std::vector<std::wstring>{L"Server", L"Z4Tool version", L"IP address", L"Port", L"connected to"}));
  EXPECT_EQ(port, L"5551");
  EXPECT_EQ(rows, (std::vector<std::wstring>{L"THIS-PC|3.1.0|localhost|5551|", L"alpha|3.1.0|10.0.0.9|5551|",
                                             L"alpha|3.1.0|10.0.0.10|5551|",
                                             L"beta|3.1.0|10.0.0.5|5551|ENGINEER on CELL-3"}));
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(chosenIp, 0xFFFFFFFFu);  // the row of 127.0.0.1 is the local server
  EXPECT_EQ(chosenPort, 5551);
}

TEST_F(ConnectDialog, AddedServersJoinTheListOnceAndStrangersAreNamed) {
  wintest::ModalResponder answers;
  std::vector<std::wstring> afterKnown, afterNew, afterEnter;
  bool openAfterEnter = false;
  const INT_PTR r = Run({[&](HWND dlg) {
                           SetDlgItemTextW(dlg, IDC_CONNECT_NAME, L"10.0.0.5");  // known already
                           Click(dlg, IDC_CONNECT_ADD);
                           afterKnown = Rows(dlg);
                           SetDlgItemTextW(dlg, IDC_CONNECT_NAME, L"nobody");
                           // The answer must be queued before the click, because Click sends its
                           // message synchronously and returns only after the message box has been
                           // dismissed.
                           answers.Queue(IDOK);
                           Click(dlg, IDC_CONNECT_ADD);
                           return true;
                         },
                         [&](HWND dlg) {
                           // Enter in the port edit adds, the dialog stays.
                           SetDlgItemTextW(dlg, IDC_CONNECT_NAME, L"hall-7");
                           SetDlgItemTextW(dlg, IDC_CONNECT_PORT, L"5560");
                           SetFocus(GetDlgItem(dlg, IDC_CONNECT_PORT));
                           EXPECT_EQ(LOWORD(SendMessageW(dlg, DM_GETDEFID, 0, 0)), IDC_CONNECT_ADD);
                           // This is the command Enter gives. With the focus in an edit, IDOK has
                           // to add the server instead of closing the dialog.
                           SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                           openAfterEnter = IsWindow(dlg) && IsWindowVisible(dlg);
                           afterEnter = Rows(dlg);
                           // Moving the focus to the list makes IDOK the default again; left in
                           // the edit, the last step's IDOK would count as another add.
                           SetFocus(List(dlg));
                           EXPECT_EQ(LOWORD(SendMessageW(dlg, DM_GETDEFID, 0, 0)), IDOK);
                           SelectRow(dlg, RowOf(dlg, L"hall-7"));
                           // RDW_UPDATENOW paints before the call returns, so the picture taken in
                           // the next step shows the new row selected.
                           RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
                           return true;
                         },
                         [&](HWND dlg) {
                           wintest::SavePng(wintest::CaptureWindow(dlg),
                                            z4test::BinaryPath("test-results/server-choice.png"));
                           Click(dlg, IDOK);
                           return true;
                         }});
  EXPECT_EQ(afterKnown.size(), 4u);  // 10.0.0.5:5551 is listed once
  std::wstring seen;  // the dialog itself and the message about "nobody"
  for (const std::wstring& s : answers.seen) seen += s + L"\n";
  EXPECT_NE(seen.find(L"Could not find a Z4 server at nobody:5551!"), std::wstring::npos) << seen;
  // The queued answer was used up, so the message about "nobody" really came.
  EXPECT_EQ(answers.Pending(), 0u);
  EXPECT_TRUE(openAfterEnter);
  ASSERT_EQ(afterEnter.size(), 5u);
  EXPECT_EQ(afterEnter[4], L"hall-7|3.1.0|10.0.7.1|5560|");
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(chosenIp, Ip(10, 0, 7, 1));
  EXPECT_EQ(chosenPort, 5560);
  std::lock_guard<std::mutex> g(net.lock);
  EXPECT_EQ(net.asked, (std::vector<std::string>{"10.0.0.5:5551", "nobody:5551", "hall-7:5560"}));
}

TEST_F(ConnectDialog, BeepGoesToTheRowsServerAndNoSelectionCancels) {
  const INT_PTR r = Run({[&](HWND dlg) {
                           SelectRow(dlg, RowOf(dlg, L"beta"));
                           Click(dlg, IDC_CONNECT_BEEP);
                           SelectRow(dlg, RowOf(dlg, L"THIS-PC"));
                           Click(dlg, IDC_CONNECT_BEEP);
                           return true;
                         },
                         [&](HWND dlg) {
                           // Row -1 only clears the selection, so OK has no server to return and
                           // the result is IDCANCEL.
                           SelectRow(dlg, -1);
                           Click(dlg, IDOK);
                           return true;
                         }});
  EXPECT_EQ(r, IDCANCEL);
  std::lock_guard<std::mutex> g(net.lock);
  ASSERT_EQ(net.beeps.size(), 2u);
  EXPECT_EQ(net.beeps[0].ipv4, Ip(10, 0, 0, 5));
  EXPECT_EQ(net.beeps[0].port, 5551);
  EXPECT_EQ(net.beeps[1].ipv4, kOwnComputer);  // the local server itself
}

}  // namespace
