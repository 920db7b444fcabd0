#include "foundation/waitguards/BusyWork.h"

#include "foundation/status/StatusTexts.h"
#include "foundation/waitguards/MainWindow.h"
#include "resources/ids/foundation.h"

void PaintWaitingWindows() {
  // Looking for paint messages lets the system hand the thread its news
  // (uncovered areas, sent messages) first; a window that does not validate
  // what it paints cannot keep this going.
  MSG msg;
  for (int i = 0; i < 256 && ::PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i)
    ::DispatchMessageW(&msg);
  if (HWND main = GetAppMainWindowHandle())
    ::RedrawWindow(main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

CBusyWork::CBusyWork(UINT progressId) : m_progressId(progressId) {
  PaintWaitingWindows();
  Step(0, 1);
}

CBusyWork::~CBusyWork() {
  SetStatusBarText(0, IDS_READY);
}

void CBusyWork::Step(size_t done, size_t total) {
  const int percent = total ? int(done * 100 / total) : 100;
  if (percent != m_percent) {
    m_percent = percent;
    SetStatusBarText(0, m_progressId, percent);
  }
  PaintWaitingWindows();
}
