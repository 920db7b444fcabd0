#include "classlib/window/MessageLoop.h"

#include "classlib/window/Wnd.h"

namespace wndlib {

BOOL PreTranslateForThread(MSG* msg, CWnd* mainWnd) {
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    if (CWnd* w = CWnd::FromHandlePermanent(h)) {
      if (w->PreTranslateMessage(msg)) return TRUE;
    }
  }
  if (!mainWnd) mainWnd = MainWnd();
  if (mainWnd && mainWnd->m_hWnd && msg->hwnd && !::IsChild(mainWnd->m_hWnd, msg->hwnd) && msg->hwnd != mainWnd->m_hWnd &&
      ::GetWindowThreadProcessId(mainWnd->m_hWnd, nullptr) == ::GetCurrentThreadId())
    return mainWnd->PreTranslateMessage(msg);
  return FALSE;
}

static void Handle(MSG& msg, CWnd* mainWnd) {
  if (!PreTranslateForThread(&msg, mainWnd)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

BOOL PumpMessage(CWnd* mainWnd) {
  MSG msg;
  if (::GetMessageW(&msg, nullptr, 0, 0) <= 0) {
    if (msg.message == WM_QUIT) ::PostQuitMessage((int)msg.wParam);
    return FALSE;
  }
  Handle(msg, mainWnd);
  return TRUE;
}

int PumpWaitingMessages(int max, CWnd* mainWnd) {
  int n = 0;
  MSG msg;
  while (n < max && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage((int)msg.wParam);
      break;
    }
    Handle(msg, mainWnd);
    ++n;
  }
  return n;
}

int RunMessageLoop(const std::function<BOOL(LONG)>& onIdle, CWnd* mainWnd) {
  MSG msg;
  for (;;) {
    LONG idle = 0;
    while (!::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      DeleteTempMaps();
      if (!onIdle || !onIdle(idle++)) break;
    }
    BOOL r = ::GetMessageW(&msg, nullptr, 0, 0);
    if (r == 0) return (int)msg.wParam;
    if (r < 0) return -1;
    Handle(msg, mainWnd);
  }
}

}  // namespace wndlib
