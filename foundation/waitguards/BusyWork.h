#pragma once
// Work of more than a moment on the user-interface thread. For its lifetime
// the main window is disabled and the wait cursor shown; what waits to be
// painted is painted before the work starts (a dialog just closed leaves no
// trace of itself), and the work's progress stands in the status bar as a
// steady text. Between steps the screen is painted and texts that other
// threads send are taken; no other message runs, so the work sees no change
// it did not make. "Ready" follows at the end.
#include "foundation/waitguards/WaitGuards.h"

class CBusyWork {
 public:
  // progressId: a text with one "%d", the percent done.
  explicit CBusyWork(UINT progressId);
  ~CBusyWork();
  CBusyWork(const CBusyWork&) = delete;
  CBusyWork& operator=(const CBusyWork&) = delete;

  // done of total steps are done: a new percent is shown; the screen is
  // painted either way.
  void Step(size_t done, size_t total);

 private:
  CWaitDisableMainWnd m_guard;
  UINT m_progressId;
  int m_percent = -1;
};

// Paints every window of the thread that waits for it, after the system has
// told the thread what was uncovered.
void PaintWaitingWindows();
