// The splash window and the version text of window titles.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "app/shell/Splash.h"
#include "app/shell/Z4ToolApp.h"
#include "resources/Version.h"
#include "resources/ids/app.h"

namespace {

// Tests the splash with real windows on the test's own thread. A splash is recognised by its
// picture control, so the count covers whatever splash windows the thread has, not just the one
// that Current() returns. Returning TRUE here keeps the enumeration going, so that a second splash
// would be found too.
BOOL CALLBACK CountSplash(HWND wnd, LPARAM count) {
  if (GetDlgItem(wnd, IDC_SPLASH_PICTURE)) ++*reinterpret_cast<int*>(count);
  return TRUE;
}

int SplashWindows() {
  int count = 0;
  EnumThreadWindows(GetCurrentThreadId(), CountSplash, reinterpret_cast<LPARAM>(&count));
  return count;
}

// Empties the thread's queue without waiting, so that posted messages take effect before the next
// check.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

TEST(Splash, ANewSplashReplacesTheShownOneAndTheUserCannotCloseIt) {
  {
    z4::CSplash first(IDD_SPLASH);
    // Ends the test here if there is no splash, as the next line reads its window handle.
    ASSERT_NE(z4::CSplash::Current(), nullptr);
    HWND shown = z4::CSplash::Current()->m_hWnd;
    EXPECT_TRUE(IsWindowVisible(shown));
    // The client area is the picture's size.
    BITMAP info{};
    HBITMAP picture = reinterpret_cast<HBITMAP>(
        SendDlgItemMessageW(shown, IDC_SPLASH_PICTURE, STM_GETIMAGE, IMAGE_BITMAP, 0));
    ASSERT_NE(picture, nullptr);
    GetObjectW(picture, sizeof(info), &info);
    RECT client;
    GetClientRect(shown, &client);
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    EXPECT_EQ(client.right, info.bmWidth);
    EXPECT_EQ(client.bottom, info.bmHeight);

    SendMessageW(shown, WM_SYSCOMMAND, SC_CLOSE, 0);  // Alt+F4
    SendMessageW(shown, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_TRUE(IsWindow(shown));

    // The first object is still in scope, so its window must go because of the new splash and not
    // through its destructor.
    z4::CSplash second(IDD_SPLASH);
    EXPECT_FALSE(IsWindow(shown));
    EXPECT_EQ(SplashWindows(), 1);
  }
  EXPECT_EQ(SplashWindows(), 0);
  EXPECT_EQ(z4::CSplash::Current(), nullptr);
}

TEST(VersionText, TitleGainsTheProductVersionAndTheBetaMark) {
  HWND window = CreateWindowExW(0, L"STATIC", L"Z4Tool", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // The version is added to the text the window already has, so the window is created with a
  // title.
  z4::CZ4ToolApp::AppendVersionToTitle(window);
  wchar_t title[128] = {};
  GetWindowTextW(window, title, 128);
  // The test program carries the version of the program.
  const std::string version = Z4_VERSION_TEXT;
  EXPECT_EQ(std::wstring(title), L"Z4Tool " + std::wstring(version.begin(), version.end()) + L" - Beta 19");
  DestroyWindow(window);
}

}  // namespace
