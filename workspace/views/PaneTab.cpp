#include "workspace/views/PaneTab.h"

#include "workspace/views/ViewIds.h"

namespace views {

void TabFromPane(HWND pane, bool back) {
  HWND container = ::GetParent(pane);
  if (!container) return;
  HWND next = ::GetNextDlgTabItem(container, pane, back ? TRUE : FALSE);
  if (next && next != pane && !::IsChild(pane, next)) {
    ::SetFocus(next);
    return;
  }
  // The tree is the other stop, also when the dialog manager finds none.
  ::SendMessageW(container, WM_TREE_COMMAND, kTreeFocus, 0);
}

}  // namespace views
