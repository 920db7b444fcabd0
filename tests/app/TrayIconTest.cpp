// The tray icon in its process against a stand-in switch: the state bytes
// to icon and tooltip, the menu's grey and check states, the default item
// of a double click, the stop question and the window's end on
// "TERMINATE_Z4TOOL_SERVER". Wine's desktop has a notification area, so
// the icon is really added. The tray as the program starts it, with its
// real log windows, is TrayRoleTest's.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/SystemTray.h"
#include "app/shell/Z4ToolApp.h"
#include "devicelink/client/Z4ToolClient.h"
#include "foundation/names/ServerNames.h"
#include "resources/ids/access.h"
#include "resources/ids/frame.h"
#include "resources/ids/tray.h"
#include "tests/devicelink/client/FakeSwitch.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"

namespace {

// Made on the first call and handed out again on each later one. The object is not deleted, so the
// tests of this process share one application and whatever they leave in it; that is why TearDown
// takes its changes back.
z4::CZ4ToolApp& TheApp() {
  static z4::CZ4ToolApp* app = new z4::CZ4ToolApp;  // lives to the end of the process
  return *app;
}

struct ItemState {
  bool grey, check;
};
// GetMenuState gives all bits set for an id the menu lacks, so such an item reads as grey and
// checked. An expectation of false therefore also proves that the item is there.
ItemState StateOf(HMENU menu, UINT id) {
  UINT s = ::GetMenuState(menu, id, MF_BYCOMMAND);
  return {(s & MF_GRAYED) != 0, (s & MF_CHECKED) != 0};
}

// What the replaced log window steps were asked to open, in the order of the calls. SetUp empties
// it.
std::vector<std::string> g_opened;

class TrayIcon : public testing::Test {
 protected:
  void SetUp() override {
    TheApp();
    for (auto& b : state) b = 0;
    // The handler reads the bytes at each request, so a test changes the next answer by storing
    // into state; nothing has to be told to the switch.
    sw = std::make_unique<FakeSwitch>([this](FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p) {
      if (p.header.id == PACKET_ID_GETSTATE) {
        uint8_t bytes[5];
        for (int i = 0; i < 5; ++i) bytes[i] = state[i];
        s.Reply(c, p.header, bytes, 5);
      } else if (p.header.id == PACKET_ID_PRO2LOGNAMES) {
        PRO2LOG_NAMES none{};
        s.Reply(c, p.header, &none, sizeof(none));
      } else {
        // Whatever else the client asks, its request for a link included, gets a plain four-byte
        // 1, so no request is left waiting for an answer.
        uint32_t one = 1;
        s.Reply(c, p.header, &one, 4);
      }
    });
    SetServerPipeName(sw->PipeName().c_str());
    // No pointer is kept: the new client is reached through Global() from here on and ended by
    // DestroyGlobal(). The pipe name must be set before it connects, or it would look for another
    // switch.
    new CZ4ToolClient;
    ASSERT_TRUE(CZ4ToolClient::Global()->Connect());
    g_opened.clear();
    // The steps that would open real windows only note their name here. The log window always
    // counts as hidden, so a double click asks to show it.
    auto& steps = TheApp().LogWindows();
    steps.openLogBrowser = [] { g_opened.push_back("browser"); };
    steps.showServerLogWindow = [](bool) { g_opened.push_back("log window"); };
    steps.isServerLogWindowVisible = [] { return false; };
    tray = new z4::CSystemTray;
    tray->Create();
    TheApp().m_pMainWnd = tray;
  }
  void TearDown() override {
    // The application must not hold the tray while it is deleted. The client goes before the
    // switch it is linked to, and the handler in the switch reads state, so the switch ends while
    // the fixture still stands. Some tests have already called DestroyGlobal, which has to bear
    // the second call.
    TheApp().m_pMainWnd = nullptr;
    delete tray;
    CZ4ToolClient::DestroyGlobal();
    sw.reset();
    SetServerPipeName(nullptr);
    TheApp().LogWindows() = {};
  }
  // Takes at most five values, in the order of state. Poll is called directly rather than left to
  // a timer, so the expectations can follow at once.
  void SetState(std::initializer_list<int> bytes) {
    int i = 0;
    for (int b : bytes) state[i++] = uint8_t(b);
    tray->Poll();
  }
  std::unique_ptr<FakeSwitch> sw;
  // By position, as the cases below use them: 0 logging on, 1 no job list, 2 options held, 3 a
  // local connection, 4 a remote one.
  std::atomic<uint8_t> state[5];
  z4::CSystemTray* tray = nullptr;
};

TEST_F(TrayIcon, StateBytesGiveIconAndTooltip) {
  ASSERT_TRUE(tray->IconShown());
  struct Case {
    // The array behind each braced list lives as long as cases, because the list is a member set
    // in the aggregate's own initializer.
    std::initializer_list<int> bytes;
    UINT icon;
    const wchar_t* tip;
  } cases[] = {
      {{0, 0, 0, 0, 0}, IDI_TRAY_IDLE, L"Z4Tool Server - no connection"},
      {{1, 0, 0, 0, 0}, IDI_TRAY_LOGGING, L"Z4Tool Server - no connection"},
      {{0, 0, 0, 0, 1}, IDI_TRAY_REMOTE, L"Z4Tool server connected"},
      {{0, 0, 0, 1, 0}, IDI_TRAY_LOCAL, L"Z4Tool server locally connected"},
      {{1, 0, 0, 1, 1}, IDI_TRAY_BOTH, L"Z4Tool server connected to local Z4Tool and remote Z4 server"},
  };
  // The last case has logging on together with both connections and still expects the connection
  // icon: connections win over logging. Logging alone changes the icon but not the tooltip.
  for (const Case& k : cases) {
    SetState(k.bytes);
    EXPECT_EQ(tray->ShownIcon(), k.icon);
    EXPECT_EQ(std::wstring(tray->Tooltip()), k.tip);
    EXPECT_TRUE(tray->IconShown());
  }
  // The server gone: the no-server icon.
  CZ4ToolClient::DestroyGlobal();
  tray->Poll();
  EXPECT_EQ(tray->ShownIcon(), IDI_TRAY_NO_SERVER);
  EXPECT_EQ(std::wstring(tray->Tooltip()), L"Z4Tool Server - no connection");
}

TEST_F(TrayIcon, MenuGreysAndChecksFollowTheState) {
  struct Case {
    const char* what;
    std::initializer_list<int> bytes;
    // logGrey holds for the four logging items together. The options item can be grey and checked
    // at once, as when the options are held.
    bool logGrey, logCheck, optionsCheck;
  } cases[] = {
      {"idle", {0, 0, 0, 0, 0}, false, false, false},
      {"logging", {1, 0, 0, 0, 0}, false, true, false},
      {"no job list", {0, 1, 0, 0, 0}, true, false, false},
      {"options held", {0, 0, 1, 0, 0}, true, false, true},
  };
  for (const Case& k : cases) {
    SetState(k.bytes);
    HMENU popup = nullptr;
    // The popup belongs to the returned menu, so destroying the menu frees both. Each round loads
    // it anew, since its states are those of the moment it was prepared.
    HMENU menu = tray->LoadPreparedMenu(&popup);
    ASSERT_NE(popup, nullptr);
    for (UINT id : {UINT(ID_LOGGING), UINT(ID_LOG_JOBS_NONE), UINT(ID_LOG_JOBS_ALL), UINT(ID_LOG_OPTIONS)})
      EXPECT_EQ(StateOf(popup, id).grey, k.logGrey) << k.what << " " << id;
    EXPECT_EQ(StateOf(popup, ID_LOGGING).check, k.logCheck) << k.what;
    EXPECT_EQ(StateOf(popup, ID_LOG_OPTIONS).check, k.optionsCheck) << k.what;
    EXPECT_FALSE(StateOf(popup, ID_TRAY_STOP_SERVER).grey) << k.what;
    EXPECT_FALSE(StateOf(popup, ID_APP_SECURITY).grey) << k.what;
    EXPECT_FALSE(StateOf(popup, ID_APP_EXIT).grey) << k.what;
    EXPECT_FALSE(StateOf(popup, ID_TRAY_START_GUI).grey) << k.what;  // no GUI runs
    ::DestroyMenu(menu);
  }
  // Without a linked client: logging, security and stop are greyed.
  CZ4ToolClient::DestroyGlobal();
  tray->Poll();
  HMENU popup = nullptr;
  HMENU menu = tray->LoadPreparedMenu(&popup);
  for (UINT id : {UINT(ID_LOGGING), UINT(ID_LOG_OPTIONS), UINT(ID_APP_SECURITY), UINT(ID_TRAY_STOP_SERVER)})
    EXPECT_TRUE(StateOf(popup, id).grey) << id;
  // Restart needs no link to the server, so it stays open when everything that does is grey.
  EXPECT_FALSE(StateOf(popup, ID_TRAY_RESTART_SERVER).grey);
  ::DestroyMenu(menu);
}

TEST_F(TrayIcon, DoubleClickWithTheGuiRunningOpensTheLogs) {
  // The existence of the named mutex is the sign of a running GUI; nobody has to own it. It must
  // stay open until the menu has been checked below.
  HANDLE gui = CreateMutexW(nullptr, FALSE, z4::kGuiMutex);  // as the GUI holds it
  SetState({0, 0, 0, 0, 0});
  ::SendMessageW(tray->m_hWnd, z4::CSystemTray::kCallbackMessage, z4::CSystemTray::kIconId, WM_LBUTTONDBLCLK);
  SetState({1, 0, 0, 0, 0});
  ::SendMessageW(tray->m_hWnd, z4::CSystemTray::kCallbackMessage, z4::CSystemTray::kIconId, WM_LBUTTONDBLCLK);
  // Another icon id or another mouse message: nothing.
  ::SendMessageW(tray->m_hWnd, z4::CSystemTray::kCallbackMessage, 7, WM_LBUTTONDBLCLK);
  ::SendMessageW(tray->m_hWnd, z4::CSystemTray::kCallbackMessage, z4::CSystemTray::kIconId, WM_MOUSEMOVE);
  // SendMessage returns after the handling, so no wait is needed. Exactly two entries also prove
  // that the two foreign messages did nothing.
  EXPECT_EQ(g_opened, (std::vector<std::string>{"browser", "log window"}));
  HMENU popup = nullptr;
  HMENU menu = tray->LoadPreparedMenu(&popup);
  EXPECT_TRUE(StateOf(popup, ID_TRAY_START_GUI).grey);
  ::DestroyMenu(menu);
  CloseHandle(gui);
}

TEST_F(TrayIcon, StopWithAConnectionAsksAndNoDoesNothing) {
  SetState({0, 0, 0, 1, 0});
  wintest::ModalResponder answer;
  // The answer is queued before the call, because ConfirmStop does not return until its question
  // is closed.
  answer.Queue(IDNO);
  EXPECT_FALSE(tray->ConfirmStop());
  ASSERT_EQ(answer.seen.size(), 1u);
  EXPECT_NE(answer.seen[0].find(L"Please confirm"), std::wstring::npos) << answer.seen[0];
  EXPECT_NE(answer.seen[0].find(L"REALLY sure"), std::wstring::npos) << answer.seen[0];
  SetState({0, 0, 0, 0, 0});
  EXPECT_TRUE(tray->ConfirmStop());  // nothing to lose: no question
  EXPECT_EQ(answer.seen.size(), 1u);
}

TEST_F(TrayIcon, TerminateMessageEndsTheWindowAndItsIcon) {
  // Windows gives the same number for the same text to every caller, so this is the very message
  // the tray listens for.
  const UINT terminate = RegisterWindowMessageW(L"TERMINATE_Z4TOOL_SERVER");
  // Kept in a local, as the window is gone by the time it is checked.
  HWND wnd = tray->m_hWnd;
  EXPECT_EQ(::SendMessageW(wnd, terminate, 0, 0), 1);
  EXPECT_FALSE(::IsWindow(wnd));
  EXPECT_FALSE(tray->IconShown());
  MSG msg;
  // Taking WM_QUIT out of the queue also keeps it from ending a message loop of a later test in
  // this process.
  EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));  // the main window's end
}

}  // namespace
