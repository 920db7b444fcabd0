/*
 * Scoped guards that switch a window's enabled state and put it back; the main-window guards only
 * choose the window and the direction.
 */
#include "foundation/waitguards/WaitGuards.h"

#include "foundation/waitguards/MainWindow.h"

// The class library's lookup of the thread's main window (its core part).
CWnd* AfxGetMainWnd();

HWND GetAppMainWindowHandle() {
  CWnd* main = AfxGetMainWnd();
  return main ? main->GetSafeHwnd() : nullptr;
}

CWaitDisableWnd::CWaitDisableWnd(CWnd* window)
    : CWaitDisableWnd(window ? window->GetSafeHwnd() : nullptr, false) {}

CWaitDisableWnd::CWaitDisableWnd(HWND window, bool enable) : m_enable(enable) {
  if (!window || !::IsWindow(window)) return;
  m_window = window;
  m_wasEnabled = ::IsWindowEnabled(window);
  ::EnableWindow(window, enable ? TRUE : FALSE);
}

CWaitDisableWnd::~CWaitDisableWnd() {
  // The window may have been destroyed in the meantime.
  if (!m_window || !::IsWindow(m_window)) return;
  // Undoes only a real change, so nested guards unwind properly: an inner one that found the
  // window disabled leaves it disabled.
  if (!m_enable && m_wasEnabled) ::EnableWindow(m_window, TRUE);
  if (m_enable && !m_wasEnabled) ::EnableWindow(m_window, FALSE);
}

CWaitDisableMainWnd::CWaitDisableMainWnd() : CWaitDisableWnd(GetAppMainWindowHandle(), false) {}

CWaitEnableMainWnd::CWaitEnableMainWnd() : CWaitDisableWnd(GetAppMainWindowHandle(), true) {}
