#pragma once
// A wheel turned over a window that does not scroll itself goes on to the
// window that should scroll: the one that has captured the mouse when it
// has a vertical scroll bar, else the focus window when it has one, else
// the window with a vertical scroll bar under the pointer. That window gets
// one WM_VSCROLL per line of the system's wheel setting (SB_LINEUP or
// SB_LINEDOWN by the direction; with Ctrl SB_PAGEUP or SB_PAGEDOWN).
#include <windows.h>

// `within`: the window that got the wheel; the window under the pointer is
// looked for among its descendants when the topmost one there does not
// scroll (a tab control lying over its pages). False when no window
// scrolled.
bool ForwardMouseWheel(HWND within, UINT keys, short delta, POINT screen);
