/*
 * Picks one window to scroll, the first match winning, and turns the wheel message into posted
 * scroll bar messages, so the target moves later, from its own message queue.
 */
#include "foundation/ui/WheelForward.h"

namespace {

bool Scrolls(HWND wnd) {
  return wnd && ::IsWindowVisible(wnd) && (::GetWindowLongW(wnd, GWL_STYLE) & WS_VSCROLL);
}

struct UnderPointer {
  POINT screen;
  HWND found;
};

BOOL CALLBACK FindScrolling(HWND wnd, LPARAM lParam) {
  auto* search = reinterpret_cast<UnderPointer*>(lParam);
  RECT r;
  if (Scrolls(wnd) && ::GetWindowRect(wnd, &r) && ::PtInRect(&r, search->screen)) {
    search->found = wnd;
    return FALSE;
  }
  return TRUE;
}

HWND Target(HWND within, POINT screen) {
  if (HWND capture = ::GetCapture(); Scrolls(capture)) return capture;
  if (HWND focus = ::GetFocus(); Scrolls(focus)) return focus;
  HWND under = ::WindowFromPoint(screen);
  if (Scrolls(under)) return under;
  UnderPointer search{screen, nullptr};
  if (within) ::EnumChildWindows(within, FindScrolling, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

bool ForwardMouseWheel(HWND within, UINT keys, short delta, POINT screen) {
  HWND target = Target(within, screen);
  // A target equal to `within` is refused: that window already has the wheel message, and false
  // tells the caller that nothing was passed on.
  if (!target || delta == 0 || target == within) return false;
  UINT lines = 3;
  ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  const bool page = (keys & MK_CONTROL) != 0 || lines == WHEEL_PAGESCROLL;
  if (lines == WHEEL_PAGESCROLL) lines = 1;
  const WPARAM code = delta > 0 ? (page ? SB_PAGEUP : SB_LINEUP) : (page ? SB_PAGEDOWN : SB_LINEDOWN);
  // Of delta only the sign counts. A setting of 3 posts three messages, a setting of 0 none; 100
  // is the cap.
  for (UINT i = 0; i < lines && i < 100; ++i) ::PostMessageW(target, WM_VSCROLL, code, 0);
  return lines > 0;
}
