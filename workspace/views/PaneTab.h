#pragma once
// Tab and Shift+Tab in a right-pane view: the focus moves to the next (the
// previous) tab stop among the workspace window's children, which is the
// tree.
#include <windows.h>

namespace views {
// pane is the view, a child of the workspace window.
void TabFromPane(HWND pane, bool back);
}  // namespace views
