// The server choice dialog in computer A of the namespace test (see
// tests/server/netns/run_netns.sh), against the real switch of A: computer B
// runs the server process on port 5551, found by A's broadcasts, and a second
// server on port 5552 that only a hand-added entry names. Both computers bear
// one name (the namespaces share the host's name), so the rows of one name
// are ordered by address. The dialog's texts are read from its controls under
// the X display; a computer that is absent and a port that refuses are named
// in the message; the row chosen is the server this client then connects to.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/connect/ConnectDlg.h"
#include "foundation/ui/Placement.h"
#include "resources/ids/connect.h"
#include "tests/devicelink/connect/ConnectDlgRows.h"
#include "tests/server/netns/NetnsPeers.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"

namespace {

using connecttest::Click;
using connecttest::Rows;
using connecttest::SelectRow;

constexpr uint16_t kServerPort = 5551;
constexpr uint16_t kHandAddedPort = 5552;
constexpr uint16_t kClosedPort = 5599;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
uint32_t AddressB() { return NetnsServerAddress(); }

std::wstring Field(const std::wstring& row, int column) {
  size_t start = 0;
  for (int c = 0; c < column; ++c) start = row.find(L'|', start) + 1;
  return row.substr(start, row.find(L'|', start) - start);
}

// The row of that address text and port; -1 when none.
int RowAt(HWND dlg, const std::wstring& address, uint16_t port) {
  const std::vector<std::wstring> rows = Rows(dlg);
  for (size_t i = 0; i < rows.size(); ++i)
    if (Field(rows[i], 2) == address && Field(rows[i], 3) == std::to_wstring(port)) return int(i);
  return -1;
}

// A's switch lists B once B has answered one of its broadcasts.
bool SwitchKnowsB() { return SwitchListsServer(AddressB(), kServerPort); }

class ConnectAcrossComputers : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(AddressB(), INADDR_NONE) << "run inside computer A of run_netns.sh";
    InitCommonControls();
    const std::string ini = z4test::ScratchDir() + "/placement.INI";
    m_placement = std::make_unique<CIniPlacementProfile>(std::filesystem::path(ini).wstring().c_str());
    SetPlacementProfile(m_placement.get());
    if (!CZ4ToolClient::Global()) new CZ4ToolClient;  // A's switch on its well-known pipe
    ASSERT_TRUE(CZ4ToolClient::Global()->IsLinked() || CZ4ToolClient::Global()->Connect());
  }
  void TearDown() override {
    CZ4ToolClient::DestroyGlobal();
    SetPlacementProfile(nullptr);
  }
  INT_PTR Run(std::vector<wintest::DialogDriver::Step> steps) {
    wintest::DialogDriver driver(IDC_CONNECT_LIST, std::move(steps), true);
    Geometry::CGeometryWnd<CZ4ConnectDlg> dlg(CZ4ToolClient::Global(), nullptr);
    const INT_PTR result = dlg.DoModal();
    EXPECT_TRUE(driver.Done());
    dlg.GetSelectedServer(&chosenIp, &chosenPort);
    return result;
  }
  std::unique_ptr<CIniPlacementProfile> m_placement;
  uint32_t chosenIp = 1;
  uint16_t chosenPort = 1;
};

TEST_F(ConnectAcrossComputers, ListsTheOtherComputerAddsByHandNamesTheAbsentAndConnects) {
  ASSERT_TRUE(SwitchKnowsB()) << "A's switch never heard of B";
  const std::wstring b = Wide(Env("Z4_NETNS_SERVER"));
  const std::wstring absent = Wide(Env("Z4_NETNS_UNREACHABLE"));
  wintest::ModalResponder answers;
  std::vector<std::wstring> found, added, afterFailures;
  BOOL beepAnswered = FALSE;
  const INT_PTR r = Run({[&](HWND dlg) {
                           found = Rows(dlg);
                           // Known already: listed once. Port 5552 of B: a row of its own.
                           SetDlgItemTextW(dlg, IDC_CONNECT_NAME, b.c_str());
                           Click(dlg, IDC_CONNECT_ADD);
                           SetDlgItemTextW(dlg, IDC_CONNECT_PORT, std::to_wstring(kHandAddedPort).c_str());
                           Click(dlg, IDC_CONNECT_ADD);
                           added = Rows(dlg);
                           // No computer at that address; a port of B where nothing listens.
                           SetDlgItemTextW(dlg, IDC_CONNECT_NAME, absent.c_str());
                           SetDlgItemTextW(dlg, IDC_CONNECT_PORT, std::to_wstring(kServerPort).c_str());
                           answers.Queue(IDOK);
                           Click(dlg, IDC_CONNECT_ADD);
                           SetDlgItemTextW(dlg, IDC_CONNECT_NAME, b.c_str());
                           SetDlgItemTextW(dlg, IDC_CONNECT_PORT, std::to_wstring(kClosedPort).c_str());
                           answers.Queue(IDOK);
                           Click(dlg, IDC_CONNECT_ADD);
                           afterFailures = Rows(dlg);
                           return true;
                         },
                         [&](HWND dlg) {
                           SelectRow(dlg, RowAt(dlg, b, kServerPort));
                           Click(dlg, IDC_CONNECT_BEEP);
                           // The beep the dialog sent went the same way: B's server answers it.
                           beepAnswered = RemoteBeep(AddressB(), kServerPort);
                           RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
                           return true;
                         },
                         [&](HWND dlg) {
                           wintest::SavePng(wintest::CaptureWindow(dlg),
                                            z4test::BinaryPath("test-results/server-choice-two-computers.png"));
                           Click(dlg, IDOK);
                           return true;
                         }});

  // A's own server and B's, found by broadcast, bear one name: by address,
  // the local server ("localhost", 0xFFFFFFFF) last.
  ASSERT_EQ(found.size(), 2u) << (found.empty() ? L"" : found[0]).c_str();
  EXPECT_EQ(Field(found[0], 0), Field(found[1], 0));
  EXPECT_FALSE(Field(found[0], 0).empty());
  EXPECT_EQ(Field(found[0], 2), b);
  EXPECT_EQ(Field(found[0], 3), L"5551");
  EXPECT_EQ(Field(found[1], 2), L"localhost");
  EXPECT_EQ(Field(found[1], 3), L"5551");
  EXPECT_FALSE(Field(found[0], 1).empty());  // B's version text

  // B's hand-added port 5552 joins between, once; B's 5551 stays once.
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(added[0], found[0]);
  EXPECT_EQ(Field(added[1], 0), Field(found[0], 0));
  EXPECT_EQ(Field(added[1], 2), b);
  EXPECT_EQ(Field(added[1], 3), L"5552");
  EXPECT_EQ(added[2], found[1]);

  std::wstring seen;
  for (const std::wstring& s : answers.seen) seen += s + L"\n";
  EXPECT_NE(seen.find(L"Could not find a Z4 server at " + absent + L":5551!"), std::wstring::npos) << seen;
  EXPECT_NE(seen.find(L"Could not find a Z4 server at " + b + L":5599!"), std::wstring::npos) << seen;
  EXPECT_EQ(answers.Pending(), 0u);
  EXPECT_EQ(afterFailures, added);  // nothing was added by them
  EXPECT_TRUE(beepAnswered);

  // Connect chose B's server, and this client takes it.
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(chosenIp, AddressB());
  EXPECT_EQ(chosenPort, kServerPort);
  uint16_t port = chosenPort;
  char holder[128] = {};
  ASSERT_TRUE(CZ4ToolClient::Global()->ConnectClient(chosenIp, &port, holder)) << holder;
  uint8_t flags[100] = {};
  EXPECT_TRUE(CZ4ToolClient::Global()->GetComs(chosenIp, port, flags));
  EXPECT_TRUE(CZ4ToolClient::Global()->DisconnectClient(chosenIp, port));
}

TEST_F(ConnectAcrossComputers, TheLocalRowIsTheLocalServer) {
  ASSERT_TRUE(SwitchKnowsB());
  const INT_PTR r = Run({[&](HWND dlg) {
    const int local = RowAt(dlg, L"localhost", kServerPort);
    EXPECT_GE(local, 0);
    SelectRow(dlg, local);
    Click(dlg, IDOK);
    return true;
  }});
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(chosenIp, CZ4ConnectDlg::kLocalServer);
  EXPECT_EQ(chosenPort, kServerPort);
}

}  // namespace
