// The wait guards on real windows: the state each one leaves behind, and
// the wait cursor held while one lives.
#include <windows.h>

#include <thread>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/logfile/IndexedTextFile.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/waitguards/MainWindow.h"
#include "foundation/waitguards/WaitGuards.h"
#include "tests/foundation/TestMainWindow.h"
#include "tests/support/TestPaths.h"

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

namespace {

// A status target that notes, for each text, whether the main window was
// enabled and the wait cursor held at that moment.
struct StatusMoment {
  std::wstring text;
  bool mainEnabled, waitCursor;
};
std::vector<StatusMoment> g_moments;
HWND g_watchedMain = nullptr;

LRESULT CALLBACK WatchProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == StatusErrorMessage()) {
    wchar_t* text = TakeStatusText(l);
    g_moments.push_back({text ? text : L"", IsWindowEnabled(g_watchedMain) != FALSE, CWaitCursor::IsActive()});
    free(text);
    return 0;
  }
  return DefWindowProcW(h, msg, w, l);
}

}  // namespace

TEST(WaitGuards, ActivityProtocolIndexRebuildHoldsTheMainWindowDisabled) {
  MainWindow main;
  g_watchedMain = main.window;
  WNDCLASSW wc{};
  wc.lpfnWndProc = WatchProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Z4StatusWatch";
  RegisterClassW(&wc);
  HWND watch = CreateWindowExW(0, L"Z4StatusWatch", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(watch, nullptr);
  SetStatusTarget(watch);
  g_moments.clear();
  // A protocol whose index is missing.
  const std::string data = z4test::ScratchDir() + "\\rebuild.log";
  {
    std::ofstream out(data, std::ios::binary);
    for (int i = 0; i < 50; ++i) out << "2026 Dec 15\t06:00:00\tsetter\t[MSG]\tentry " << i << "\r\n";
  }
  DeleteFileA((data + ".NDX").c_str());
  ASSERT_TRUE(IsWindowEnabled(main.window));
  CIndexedTextFile file;
  ASSERT_TRUE(file.Open(std::wstring(data.begin(), data.end()).c_str()));
  EXPECT_EQ(file.GetLineCount(), 50u);
  // Progress and "Ready" came while the main window was disabled under the
  // wait cursor; afterwards it is enabled again and the cursor is back.
  ASSERT_GE(g_moments.size(), 2u);
  EXPECT_NE(g_moments.front().text.find(L"index"), std::wstring::npos) << g_moments.front().text;
  for (const StatusMoment& m : g_moments) {
    EXPECT_FALSE(m.mainEnabled) << m.text;
    EXPECT_TRUE(m.waitCursor) << m.text;
  }
  EXPECT_TRUE(IsWindowEnabled(main.window));
  EXPECT_FALSE(CWaitCursor::IsActive());
  file.Close();
  SetStatusTarget(nullptr);
  DestroyWindow(watch);
}
