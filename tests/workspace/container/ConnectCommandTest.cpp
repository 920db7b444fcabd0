// Connect in the workspace window: the server choice opens against a
// stand-in switch and the chosen server becomes a computer of the tree;
// without the right to connect nothing opens.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>

#include "devicelink/client/ClientHooks.h"
#include "devicelink/client/Z4ToolClient.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/profile/Profile.h"
#include "resources/ids/connect.h"
#include "resources/ids/frame.h"
#include "tests/devicelink/client/FakeSwitch.h"
#include "tests/support/TestPaths.h"
#include "tests/workspace/container/QuietPrompt.h"
#include "tests/workspace/container/ServerChooser.h"
#include "workspace/container/WorkspaceContainer.h"

using namespace itemflags;

namespace {

// Each char becomes one wide character with no code page involved, which is right for ASCII text
// such as a test's name.
std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

// Takes the place of the client's right check: the answer is FALSE whichever right is asked for,
// and the handle is left unwritten.
BOOL Refuse(DWORD, HANDLE*) {
  return FALSE;
}

class ConnectCommand : public testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    // One folder for each test, named after it, so the profile and the log of one case are not
    // read by another.
    m_folder = Wide(z4test::ScratchDir()) + L"\\" +
               Wide(testing::UnitTest::GetInstance()->current_test_info()->name()) + L"\\";
    CreateDirectoryW(m_folder.c_str(), nullptr);
    z4::SetProgramFolderOverride(m_folder);
    m_profile.SetPath(m_folder + L"user.INI");
    ASSERT_TRUE(m_log.Open((m_folder + L"activity.log").c_str()));
    sw = std::make_unique<FakeSwitch>([](FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p) {
      if (p.header.id != PACKET_ID_GETSERVERS) return;  // the rest stays unanswered
      SERVER_LIST list{};
      // The index is taken before the count rises: beta goes into slot 0 and the list then counts
      // 1.
      SERVER_INFO& beta = list.servers[list.count++];
      std::strcpy(beta.version, "3.1.0");
      std::strcpy(beta.computerName, "beta");
      // The bytes lie in network order. Read as a little-endian number, 10, 0, 0, 5 is 0x0500000A,
      // the value FindComputerItem() is asked for in the tests.
      const uint8_t address[4] = {10, 0, 0, 5};
      std::memcpy(&beta.ipv4, address, 4);
      beta.port = 5551;
      s.Reply(c, p.header, &list, sizeof(list));
    });
    SetServerPipeName(sw->PipeName().c_str());
    // The pointer is not kept: the setup below reaches the client through Global(), and TearDown
    // ends it with DestroyGlobal().
    new CZ4ToolClient;

    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"ConnectTestFrame";
    wc.hInstance = GetModuleHandleW(nullptr);
    // From the second test in the same process on, this fails because the class exists already.
    // The result is ignored, since the window can be created from the first registration.
    RegisterClassW(&wc);
    m_frameWnd = CreateWindowExW(0, wc.lpszClassName, L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900,
                                 600, nullptr, nullptr, wc.hInstance, nullptr);
    m_frame.Attach(m_frameWnd);
    WorkspaceSetup setup;
    setup.log = &m_log;
    setup.profile = &m_profile;
    setup.prompt = &m_prompt;
    setup.client = [] { return CZ4ToolClient::Global(); };
    // The tree starts without a computer, so ComputerLabels() is empty until a test adds one.
    setup.addThisComputer = false;
    m_container = CreateWorkspaceContainer(&m_frame, 59648, setup);
    ASSERT_NE(m_container, nullptr);
  }
  // Takes down in the reverse order of use: the window before the client it asks for, the client
  // before the switch behind its pipe. The container may be null when SetUp stopped at a failed
  // assertion.
  void TearDown() override {
    if (m_container) m_container->DestroyWindow();
    m_frame.Detach();
    DestroyWindow(m_frameWnd);
    CZ4ToolClient::DestroyGlobal();
    sw.reset();
    SetServerPipeName(nullptr);
    // The hooks outlive a test, so the defaults are put back here; otherwise Refuse would still
    // answer in the next case.
    SetZ4ClientHooks(Z4ClientHooks());
    z4::SetProgramFolderOverride(L"");
  }
  std::wstring ComputerLabels() {
    std::wstring labels;
    CWorkspaceModel& m = m_container->Model();
    for (uint32_t c : m.Children(m.Workplace()))
      if (m.Flags(c) == kComputerItem) labels += m.Label(c) + L";";
    return labels;
  }
  std::wstring m_folder;
  z4::CProfile m_profile;
  CLogFile m_log;
  CQuietPrompt m_prompt;
  std::unique_ptr<FakeSwitch> sw;
  HWND m_frameWnd = nullptr;
  CWnd m_frame;
  CWorkspaceContainer* m_container = nullptr;
};

TEST_F(ConnectCommand, TheChosenServerBecomesAComputerOfTheTree) {
  CTestCmdUI ui;
  ui.m_nID = ID_CONNECT_SERVER;
  EXPECT_TRUE(m_container->OnCmdMsg(ID_CONNECT_SERVER, CN_UPDATE_COMMAND_UI, &ui, nullptr));
  EXPECT_TRUE(ui.m_bEnabled);
  EXPECT_EQ(ComputerLabels(), L"");
  // The command is sent from within the callback, so the answers are known before the choice
  // opens.
  EXPECT_TRUE(ServerChooser::Answer(L"10.0.0.5", L"5551", [&] {
    EXPECT_TRUE(m_container->OnCmdMsg(ID_CONNECT_SERVER, CN_COMMAND, nullptr, nullptr));
  }));
  EXPECT_TRUE(ServerChooser::chosen);
  EXPECT_EQ(ComputerLabels(), L"10.0.0.5:5551;");
  // The new computer is selected in the tree.
  for (int round = 0; round < 10; ++round) {
    // Ten rounds with 20 ms pauses give posted messages about 200 ms to be handled before the
    // caret is read.
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    Sleep(20);
  }
  const HTREEITEM caret = (HTREEITEM)SendMessageW(m_container->Tree(), TVM_GETNEXTITEM, TVGN_CARET, 0);
  EXPECT_EQ(m_container->StoreItemOf(caret), m_container->Model().FindComputerItem(0x0500000A, 5551));
}

TEST_F(ConnectCommand, WithoutTheRightToConnectNothingOpens) {
  Z4ClientHooks hooks;
  hooks.checkRight = Refuse;
  SetZ4ClientHooks(hooks);
  EXPECT_FALSE(ServerChooser::Answer(L"10.0.0.5", L"", [&] {
    // The command still counts as handled; the refusal shows only in the missing dialog and the
    // unchanged tree.
    EXPECT_TRUE(m_container->OnCmdMsg(ID_CONNECT_SERVER, CN_COMMAND, nullptr, nullptr));
  }));
  EXPECT_EQ(ComputerLabels(), L"");
}

TEST_F(ConnectCommand, WithTwoHundredComputersNoDialogOpens) {
  // Computers of the tree that no server check reaches: their records name
  // a check just made, so the poll leaves them alone for seconds.
  CWorkspaceModel& m = m_container->Model();
  for (uint32_t n = 0; n < CWorkspaceContainer::kMaxComputers; ++n) {
    ComputerRecord rec{};
    rec.ipv4 = htonl(0x0A010000 + n);
    rec.tcpPort = 5551;
    rec.lastCheck = GetTickCount();
    const std::wstring label = L"c" + std::to_wstring(n);
    ASSERT_NE(m.Insert(kComputerItem, &rec, sizeof rec, m.Workplace(), kTreeInsertLast, label, 24),
              kTreeItemNone);
  }
  CTestCmdUI ui;
  ui.m_nID = ID_CONNECT_SERVER;
  EXPECT_TRUE(m_container->OnCmdMsg(ID_CONNECT_SERVER, CN_UPDATE_COMMAND_UI, &ui, nullptr));
  EXPECT_FALSE(ui.m_bEnabled);
  // Sent although the menu item is disabled: the command itself must keep the limit, not only its
  // enabling.
  EXPECT_FALSE(ServerChooser::Answer(L"10.0.0.5", L"", [&] {
    EXPECT_TRUE(m_container->OnCmdMsg(ID_CONNECT_SERVER, CN_COMMAND, nullptr, nullptr));
  }));
  EXPECT_EQ(m_container->ComputerCount(), CWorkspaceContainer::kMaxComputers);
  EXPECT_EQ(m.FindComputerItem(0x0500000A, 5551), kTreeItemNone);
}

}  // namespace
