// The program's main window closed while a transfer of the simulated
// machine runs at a slow pace: the wait dialog "Please stand by..." stands
// on the screen, drawn, until the transfer has ended; then the splash stands
// while the workspace saves its stores. The program's application object
// and main frame run in this process over the real switch and server
// object, as the command walk's do.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/frame/MainFrame.h"
#include "app/shell/Z4ToolApp.h"
#include "foundation/profile/DataPaths.h"
#include "resources/ids/app.h"
#include "resources/ids/frame.h"
#include "resources/ids/windowkit.h"
#include "server/switch/SwitchServerObject.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/server/InProcessSwitch.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/ItemFlags.h"

namespace {

using namespace itemflags;
using wintest::PumpUntil;

ISwitchServerObject* MakeObject() {
  return new CSwitchServerObject;
}

// More colours than a blank or a one-colour window shows: something was drawn.
size_t Colours(const wintest::Pixels& p) {
  std::set<uint32_t> seen;
  for (uint32_t v : p.bgra) {
    seen.insert(v & 0xFFFFFF);
    if (seen.size() > 8) break;
  }
  return seen.size();
}

std::wstring Text(HWND wnd) {
  wchar_t text[256] = {};
  ::GetWindowTextW(wnd, text, 256);
  return text;
}

// What the test saw of the closing program, from its timer and its hook,
// which run inside the program's own waits.
struct Seen {
  HWND wait = nullptr;
  bool waitShown = false, waitDrawn = false;
  std::wstring waitText;
  bool splashMade = false, splashShown = false, splashDrawn = false;
  bool waitGoneBeforeSplash = false;
  bool savedBeforeSplash = true, savedWhileSplash = false;
  std::wstring profile;
};
Seen g_seen;

// The selection the closing window writes to the profile when it saves.
bool SelectionSaved() {
  wchar_t value[256] = {};
  ::GetPrivateProfileStringW(L"Setup", L"LastSelectedItemName", L"", value, 256, g_seen.profile.c_str());
  return value[0] != 0;
}

BOOL CALLBACK FindWait(HWND wnd, LPARAM out) {
  if (Text(wnd) != L"Please stand by...") return TRUE;
  *reinterpret_cast<HWND*>(out) = wnd;
  return FALSE;
}

// Every 100 ms while the program waits: the wait dialog as the screen shows
// it; once seen, the machine's line is let run at full speed, so that the
// transfer ends.
void CALLBACK LookForWait(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND wait = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), FindWait, reinterpret_cast<LPARAM>(&wait));
  if (!wait || !::IsWindowVisible(wait)) return;
  ::KillTimer(nullptr, timer);
  g_seen.wait = wait;
  g_seen.waitShown = true;
  RECT r{};
  ::GetWindowRect(wait, &r);
  const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
  g_seen.waitShown = r.right > 0 && r.bottom > 0 && r.left < w && r.top < h && r.right - r.left > 50;
  g_seen.waitDrawn = Colours(wintest::CaptureWindow(wait)) > 2;
  for (HWND c = ::GetWindow(wait, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
    if (::GetDlgCtrlID(c) != IDC_WAITDLG_STATUS) g_seen.waitText += Text(c);
  z4sim::Ask("{\"cmd\": \"pace\", \"speed\": 0}");
}

HHOOK g_hook = nullptr;

// The splash: made (its picture control is created inside it) and destroyed.
LRESULT CALLBACK WatchSplash(int code, WPARAM w, LPARAM l) {
  if (code == HCBT_CREATEWND) {
    auto* create = reinterpret_cast<CBT_CREATEWNDW*>(l);
    if (create->lpcs->hwndParent && create->lpcs->hMenu == reinterpret_cast<HMENU>(IDC_SPLASH_PICTURE)) {
      g_seen.splashMade = true;
      g_seen.waitGoneBeforeSplash = g_seen.wait && !::IsWindow(g_seen.wait);
      g_seen.savedBeforeSplash = SelectionSaved();
    }
  } else if (code == HCBT_DESTROYWND) {
    HWND wnd = reinterpret_cast<HWND>(w);
    if (::GetDlgItem(wnd, IDC_SPLASH_PICTURE) && !(::GetWindowLongW(wnd, GWL_STYLE) & WS_CHILD)) {
      g_seen.splashShown = ::IsWindowVisible(wnd) != FALSE;
      g_seen.splashDrawn = Colours(wintest::CaptureWindow(wnd)) > 8;
      g_seen.savedWhileSplash = SelectionSaved();
    }
  }
  return ::CallNextHookEx(g_hook, code, w, l);
}

TEST(Closing, TheWaitDialogStandsWhileTheTransferEndsThenTheSplashWhileTheStoresAreSaved) {
  const unsigned com = z4sim::ComNumber();
  if (!com) GTEST_SKIP() << "not run with the simulator";
  const std::string folder = z4test::ScratchDir() + "\\program";
  CreateDirectoryA(folder.c_str(), nullptr);
  z4::SetProgramFolderOverride(std::wstring(folder.begin(), folder.end()));
  auto* app = new z4::CZ4ToolApp;  // lives to the end of the process, as the program's
  DeleteFileW(app->Profile().Path().c_str());
  g_seen.profile = app->Profile().Path();
  for (unsigned n = 1; n < 100; ++n)
    app->Profile().WriteInt(L"Ports", (L"COM" + std::to_wstring(n)).c_str(), n == com ? 41 : 40);
  switchtest::CInProcessSwitch server(L"Closing");
  ASSERT_TRUE(server.Start(MakeObject));
  app->SetMainWindowFactory(&z4::CreateMainFrame);
  ASSERT_TRUE(app->CreateMainWindow());
  auto* frame = static_cast<z4::CMainFrame*>(app->m_pMainWnd);
  auto* container = dynamic_cast<CWorkspaceContainer*>(frame->Workspace());
  ASSERT_NE(container, nullptr);
  CWorkspaceModel& m = container->Model();

  // The machine the port's scan received.
  uint32_t machine = kTreeItemNone;
  ASSERT_TRUE(PumpUntil(
      [&] {
        const uint32_t port = m.FindPort(0xFFFFFFFF, 0, com);
        machine = kTreeItemNone;
        for (uint32_t c : port == kTreeItemNone ? std::vector<uint32_t>{} : m.Children(port))
          if (KindOf(m.Flags(c)) == kDevice && !(m.Flags(c) & (kBusy | kNotCurrent))) machine = c;
        return machine != kTreeItemNone;
      },
      180000))
      << "the machine is received";

  // Read again at the line's real rate: some seconds, longer than the
  // second after which the closing window shows that it waits.
  ASSERT_NE(z4sim::Field(z4sim::Ask("{\"cmd\": \"pace\", \"speed\": 1}"), "speed"), "");
  ASSERT_TRUE(container->SelectItem(machine));
  ::SetFocus(container->Tree());
  frame->SendMessage(WM_COMMAND, ID_RECEIVE, 0);
  ASSERT_TRUE(PumpUntil(
      [&] {
        return m.Store().GetChildItem(m.FindPort(0xFFFFFFFF, 0, com)) != kTreeItemNone &&
               (m.Flags(m.Store().GetChildItem(m.FindPort(0xFFFFFFFF, 0, com))) & kBusy);
      },
      10000))
      << "the receive runs";

  const HWND frameWnd = frame->m_hWnd;
  ::SetTimer(nullptr, 0, 100, LookForWait);
  g_hook = ::SetWindowsHookExW(WH_CBT, WatchSplash, nullptr, ::GetCurrentThreadId());
  ASSERT_NE(g_hook, nullptr);
  ::PostMessageW(frameWnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(frameWnd); }, 300000)) << "the program closes";
  ::UnhookWindowsHookEx(g_hook);
  z4sim::Ask("{\"cmd\": \"pace\", \"speed\": 0}");

  EXPECT_TRUE(g_seen.waitShown) << "no wait dialog on the screen";
  EXPECT_TRUE(g_seen.waitDrawn) << "the wait dialog is not drawn";
  EXPECT_NE(g_seen.waitText.find(L"Data is being transferred."), std::wstring::npos) << g_seen.waitText;
  EXPECT_TRUE(g_seen.splashMade) << "no splash while closing";
  EXPECT_TRUE(g_seen.waitGoneBeforeSplash);
  EXPECT_FALSE(g_seen.savedBeforeSplash) << "saved before the splash came";
  EXPECT_TRUE(g_seen.savedWhileSplash) << "not saved while the splash stood";
  EXPECT_TRUE(g_seen.splashShown);
  EXPECT_TRUE(g_seen.splashDrawn) << "the splash is not drawn";
}

}  // namespace
