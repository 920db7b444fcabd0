// The log browser as "/LOGVIEW" starts it, in this process: the context menu
// it opens lists the program's languages from the role's own host, and the
// update pass as the language pop-up opens enables each of them and checks
// the one in force.
#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/Z4ToolApp.h"
#include "foundation/profile/DataPaths.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kDeviceLabel = 1260;  // a control of the browser's own template
constexpr int kTicks = 600;         // of 100 ms: a browser that never comes ends the role

struct Item {
  std::wstring name;
  bool enabled, checked;
};

struct Run {
  HWND frame = nullptr;
  int ticks = 0;
  int sinceAsked = 0;
  bool seen = false;
  std::vector<Item> languages;
} g_run;

struct ThreadWindowSearch {
  const wchar_t* className;
  HWND found;
};

BOOL CALLBACK MatchThreadWindow(HWND wnd, LPARAM l) {
  auto* s = reinterpret_cast<ThreadWindowSearch*>(l);
  wchar_t cls[32] = {};
  ::GetClassNameW(wnd, cls, 32);
  if (::lstrcmpW(cls, s->className) != 0 || !::IsWindowVisible(wnd)) return TRUE;
  s->found = wnd;
  return FALSE;
}

BOOL CALLBACK MatchLabel(HWND wnd, LPARAM l) {
  if (::GetDlgCtrlID(wnd) != kDeviceLabel) return TRUE;
  *reinterpret_cast<bool*>(l) = true;
  return FALSE;
}

HWND ThreadWindow(const wchar_t* className) {
  ThreadWindowSearch s{className, nullptr};
  ::EnumThreadWindows(::GetCurrentThreadId(), MatchThreadWindow, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// The browser's frame once its own template is in it.
HWND BrowserFrame() {
  HWND frame = ThreadWindow(L"#32770");
  bool label = false;
  if (frame) ::EnumChildWindows(frame, MatchLabel, reinterpret_cast<LPARAM>(&label));
  return label ? frame : nullptr;
}

std::vector<Item> ReadItems(HMENU menu) {
  std::vector<Item> items;
  for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
    wchar_t text[64] = {};
    ::GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION);
    const UINT state = ::GetMenuState(menu, UINT(i), MF_BYPOSITION);
    items.push_back({text, !(state & (MF_GRAYED | MF_DISABLED)), (state & MF_CHECKED) != 0});
  }
  return items;
}

// Runs in the browser's modal loop and in its menu's: opens the context menu
// as a right click does, reads the language pop-up, then ends menu and browser.
void CALLBACK Tick(HWND, UINT, UINT_PTR timer, DWORD) {
  Run& r = g_run;
  const bool late = ++r.ticks > kTicks;
  if (!r.frame) r.frame = BrowserFrame();
  if (!r.frame && !late) return;
  HWND menuWindow = ThreadWindow(L"#32768");
  if (!menuWindow && !late) {
    // Asked again only when a menu never came of it.
    if (r.sinceAsked++ % 50 == 0)
      ::PostMessageW(r.frame, WM_CONTEXTMENU, WPARAM(r.frame), MAKELPARAM(-1, -1));
    return;
  }
  if (menuWindow && !late) {
    HMENU popup = reinterpret_cast<HMENU>(::SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    HMENU languages = popup ? ::GetSubMenu(popup, 0) : nullptr;
    if (!languages) return;
    // What the frame does as the pop-up opens.
    ::SendMessageW(r.frame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(languages), 0);
    r.languages = ReadItems(languages);
    r.seen = true;
  }
  ::KillTimer(nullptr, timer);
  ::EndMenu();
  if (r.frame) ::PostMessageW(r.frame, WM_COMMAND, IDCANCEL, 0);
}

TEST(LogViewRole, ItsLanguageItemsAreTheProgramsWithTheOneInForceChecked) {
  const std::string folder = z4test::ScratchDir() + "\\program";
  ::CreateDirectoryA(folder.c_str(), nullptr);
  z4::SetProgramFolderOverride(std::wstring(folder.begin(), folder.end()));
  ASSERT_TRUE(::CopyFileA(z4test::BinaryPath("tests/app/lng/Deutsch.lng").c_str(),
                          (folder + "\\Deutsch.lng").c_str(), FALSE));
  auto* app = new z4::CZ4ToolApp;  // lives to the end of the process, as the program's
  ::DeleteFileW(app->Profile().Path().c_str());
  app->Profile().WriteString(L"MAIN_WINDOW", L"language", L"English");

  const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, Tick);
  ASSERT_NE(timer, 0u);
  std::vector<std::wstring> args = {L"Z4Tool.exe", L"/LOGVIEW"};
  std::vector<wchar_t*> argv = {&args[0][0], &args[1][0]};
  // The role shows the browser until it is cancelled; then the process ends.
  EXPECT_FALSE(app->InitInstance(int(argv.size()), argv.data()));
  EXPECT_EQ(app->ExitCode(), 0);
  ASSERT_TRUE(g_run.seen) << "no context menu in " << g_run.ticks << " ticks";
  ASSERT_EQ(g_run.languages.size(), 2u);
  EXPECT_EQ(g_run.languages[0].name, L"Deutsch");
  EXPECT_TRUE(g_run.languages[0].enabled);
  EXPECT_FALSE(g_run.languages[0].checked);
  EXPECT_EQ(g_run.languages[1].name, L"English");
  EXPECT_TRUE(g_run.languages[1].enabled);
  EXPECT_TRUE(g_run.languages[1].checked);
}

}  // namespace
