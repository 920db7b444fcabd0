// The wait guards on real windows: the state each one leaves behind, and
// the wait cursor held while one lives.
#include <windows.h>

#include <thread>

#include <gtest/gtest.h>

#include "foundation/waitguards/MainWindow.h"
#include "foundation/waitguards/WaitGuards.h"
#include "tests/foundation/TestMainWindow.h"

namespace {

HWND MakeWindow() {
  return CreateWindowExW(0, L"STATIC", L"guarded", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

// The application's main window for the time of a test.
struct MainWindow {
  MainWindow() : window(MakeWindow()) {
    wnd.Attach(window);
    SetTestMainWindow(&wnd);
  }
  ~MainWindow() {
    SetTestMainWindow(nullptr);
    wnd.Detach();
    DestroyWindow(window);
  }
  HWND window;
  CWnd wnd;
};

}  // namespace

TEST(WaitGuards, DisableWindowRestoresTheEarlierState) {
  HWND window = MakeWindow();
  ASSERT_NE(window, nullptr);
  CWnd* wnd = CWnd::FromHandle(window);
  for (BOOL enabledBefore : {TRUE, FALSE}) {
    EnableWindow(window, enabledBefore);
    {
      CWaitDisableWnd guard(wnd);
      EXPECT_FALSE(IsWindowEnabled(window));
      EXPECT_TRUE(CWaitCursor::IsActive());
    }
    EXPECT_EQ(IsWindowEnabled(window) != FALSE, enabledBefore != FALSE);
    EXPECT_FALSE(CWaitCursor::IsActive());
  }
  {
    CWaitDisableWnd none(nullptr);  // changes no window
    EXPECT_TRUE(CWaitCursor::IsActive());
  }
  // A window destroyed while the guard lives is left alone.
  {
    CWaitDisableWnd guard(wnd);
    DestroyWindow(window);
  }
  EXPECT_FALSE(CWaitCursor::IsActive());
}

TEST(WaitGuards, MainWindowGuards) {
  EXPECT_EQ(GetAppMainWindowHandle(), nullptr);
  {
    CWaitDisableMainWnd none;  // no main window: nothing to change
  }
  MainWindow main;
  ASSERT_NE(main.window, nullptr);
  // Worker threads see the application's main window too.
  EXPECT_EQ(GetAppMainWindowHandle(), main.window);
  HWND seen = nullptr;
  std::thread([&] { seen = GetAppMainWindowHandle(); }).join();
  EXPECT_EQ(seen, main.window);

  for (BOOL enabledBefore : {TRUE, FALSE}) {
    EnableWindow(main.window, enabledBefore);
    {
      CWaitDisableMainWnd guard;
      EXPECT_FALSE(IsWindowEnabled(main.window));
    }
    EXPECT_EQ(IsWindowEnabled(main.window) != FALSE, enabledBefore != FALSE);
    {
      CWaitEnableMainWnd guard;
      EXPECT_TRUE(IsWindowEnabled(main.window));
      EXPECT_TRUE(CWaitCursor::IsActive());
    }
    EXPECT_EQ(IsWindowEnabled(main.window) != FALSE, enabledBefore != FALSE);
  }
  // Nested guards: the outer one restores what it found.
  EnableWindow(main.window, TRUE);
  {
    CWaitDisableMainWnd outer;
    {
      CWaitEnableMainWnd inner;
      EXPECT_TRUE(IsWindowEnabled(main.window));
    }
    EXPECT_FALSE(IsWindowEnabled(main.window));
  }
  EXPECT_TRUE(IsWindowEnabled(main.window));
  EXPECT_FALSE(CWaitCursor::IsActive());
}
