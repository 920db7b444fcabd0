/*
 * Fetches a thread's messages and lets window objects claim them before normal dispatch.
 * RunMessageLoop is the full loop with idle work, while the pumping functions handle messages
 * inside other work and post WM_QUIT again for the loop outside. Most paths go through Handle,
 * which asks PreTranslateForThread first. InstallThreadHooks gives the same translation and idle
 * steps to CWinThread.
 */
#include "classlib/window/MessageLoop.h"

#include <atomic>

#include "classlib/core/ClThread.h"
#include "classlib/window/Wnd.h"

namespace wndlib {

BOOL PreTranslateForThread(MSG* msg, CWnd* mainWnd) {
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    if (CWnd* w = CWnd::FromHandlePermanent(h)) {
      if (w->PreTranslateMessage(msg)) return TRUE;
    }
  }
  if (!mainWnd) mainWnd = MainWnd();
  // The main window gets its turn here only if the message is for a window outside it, because the
  // walk above already passes through it for its children. A main window of another thread is not
  // called.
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
    // GetMessage would report the quit, but PeekMessage returns it like any message, so it needs
    // its own test.
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage((int)msg.wParam);
      break;
    }
    Handle(msg, mainWnd);
    ++n;
  }
  return n;
}

int DispatchWaitingMessages(int limit, bool dropKeyboard, const std::function<BOOL(MSG*)>& preTranslate) {
  int count = 0;
  MSG msg;
  while (count < limit && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Before the window test: the quit message belongs to no window.
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage((int)msg.wParam);
      return 0;
    }
    // Thread messages have no window and are kept. Dropped messages do not count towards the
    // limit.
    if (msg.hwnd && !::IsWindow(msg.hwnd)) continue;
    if (dropKeyboard && msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) continue;
    if (!(preTranslate ? preTranslate(&msg) : PreTranslateForThread(&msg))) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ++count;
  }
  // The extra one keeps an empty queue (1) distinct from a quit (0).
  return count + 1;
}

namespace {
std::atomic<LongOperationPump> g_longOperationPump{nullptr};
}

void SetLongOperationPump(LongOperationPump pump) {
  g_longOperationPump = pump;
}

int PumpLongOperation(bool busy) {
  if (LongOperationPump pump = g_longOperationPump.load()) return pump(busy);
  if (busy) ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  return DispatchWaitingMessages(10, busy);
}

int RunMessageLoop(const std::function<BOOL(LONG)>& onIdle, CWnd* mainWnd) {
  MSG msg;
  for (;;) {
    LONG idle = 0;
    // PM_NOREMOVE leaves the message for GetMessage below. The idle count restarts at 0 after each
    // handled message.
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

void UpdateIdleCommandUI(CWnd* mainWnd) {
  if (!mainWnd || !mainWnd->m_hWnd || !::IsWindow(mainWnd->m_hWnd) || !::IsWindowVisible(mainWnd->m_hWnd)) return;
  // Sending to a window of another thread would block until that thread answers.
  if (::GetWindowThreadProcessId(mainWnd->m_hWnd, nullptr) != ::GetCurrentThreadId()) return;
  mainWnd->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
  mainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
}

namespace {
BOOL ThreadPreTranslate(CWinThread* thread, MSG* msg) {
  return PreTranslateForThread(msg, thread ? thread->GetMainWnd() : nullptr);
}

BOOL ThreadIdle(CWinThread* thread, LONG count) {
  if (count <= 0) {
    UpdateIdleCommandUI(thread ? thread->GetMainWnd() : nullptr);
    // TRUE asks for the next pass, with count 1, which drops the temporary wrappers.
    return TRUE;
  }
  DeleteTempMaps();
  return FALSE;
}
}  // namespace

void InstallThreadHooks() { ClSetThreadHooks({ThreadPreTranslate, ThreadIdle}); }

}  // namespace wndlib
