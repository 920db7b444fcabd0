#pragma once
// Guards that hold the wait cursor and disable (or enable) a window for
// their lifetime, restoring the window's earlier state when they end. They
// belong to the thread that owns the window.
#include "classlib/window/WaitCursor.h"
#include "classlib/window/Wnd.h"

// Wait cursor on; disables the window (NULL: changes no window); when it
// ends, enables it again if it was enabled before; wait cursor off.
class CWaitDisableWnd {
 public:
  explicit CWaitDisableWnd(CWnd* window);
  ~CWaitDisableWnd();
  CWaitDisableWnd(const CWaitDisableWnd&) = delete;
  CWaitDisableWnd& operator=(const CWaitDisableWnd&) = delete;

 protected:
  CWaitDisableWnd(HWND window, bool enable);

 private:
  CWaitCursor m_wait;  // constructed first, ended last
  HWND m_window = nullptr;
  BOOL m_wasEnabled = TRUE;
  bool m_enable = false;
};

// The same for the main window of the calling thread's application object.
class CWaitDisableMainWnd : public CWaitDisableWnd {
 public:
  CWaitDisableMainWnd();
};

// Wait cursor on; enables the main window; when it ends, disables it again
// if it was disabled before; wait cursor off.
class CWaitEnableMainWnd : public CWaitDisableWnd {
 public:
  CWaitEnableMainWnd();
};
