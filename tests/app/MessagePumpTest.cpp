// The pump of long operations keeps the thread's quit message and drops the
// messages of windows that are gone.
#include <windows.h>

#include <gtest/gtest.h>

#include "app/shell/MessagePump.h"

namespace {

int g_seen = 0;
LRESULT CALLBACK CountingProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP) ++g_seen;
  return DefWindowProcW(wnd, msg, wp, lp);
}

HWND MakeWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = CountingProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"PumpTestWindow";
  RegisterClassW(&wc);
  return CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                         wc.hInstance, nullptr);
}

void DrainThreadQueue() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

}  // namespace

TEST(MessagePump, KeepsTheQuitMessageForTheLoop) {
  DrainThreadQueue();
  HWND wnd = MakeWindow();
  ASSERT_NE(wnd, nullptr);
  g_seen = 0;
  for (int i = 0; i < 3; ++i) PostMessageW(wnd, WM_APP, 0, 0);
  PostQuitMessage(7);
  EXPECT_EQ(z4::PumpThreadMessages(10), 0);
  EXPECT_EQ(g_seen, 3);  // the messages before it were handled
  // The thread's own loop still ends, with the code.
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(WM_QUIT));
  EXPECT_EQ(msg.wParam, WPARAM(7));
  DestroyWindow(wnd);
  DrainThreadQueue();
}

TEST(MessagePump, DispatchesAtMostItsLimitAndDropsMessagesOfGoneWindows) {
  DrainThreadQueue();
  HWND wnd = MakeWindow();
  HWND gone = MakeWindow();
  ASSERT_TRUE(wnd && gone);
  g_seen = 0;
  PostMessageW(gone, WM_APP, 0, 0);
  DestroyWindow(gone);  // its message stays in the queue
  for (int i = 0; i < 15; ++i) PostMessageW(wnd, WM_APP, 0, 0);
  EXPECT_EQ(z4::PumpThreadMessages(10), 11);
  EXPECT_EQ(g_seen, 10);
  EXPECT_EQ(z4::PumpThreadMessages(10), 6);
  EXPECT_EQ(g_seen, 15);
  EXPECT_EQ(z4::PumpThreadMessages(10), 1);  // nothing left
  DestroyWindow(wnd);
  DrainThreadQueue();
}
