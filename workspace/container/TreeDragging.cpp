// Dragging items in the workspace tree: the drag starts from the tree's
// notification, follows the mouse (captured by the workspace window) with
// the item's drag image and the drop target highlighted, scrolls the tree
// near its top and bottom edges, opens a closed folder the mouse rests on,
// shows in the cursor what the drop would do, and ends on the button's
// release with the drop.
#include <winsock2.h>

#include <commctrl.h>

#include "workspace/container/DragCursor.h"
#include "workspace/container/WorkspaceContainer.h"

namespace {
constexpr int kNoEffect = 0;
}  // namespace

// Refuses a second drag while one runs, a start beside the items, and items that MayDrag rejects.
void CWorkspaceContainer::OnBeginDrag(NMTREEVIEWW* info) {
  const uint32_t item = (uint32_t)info->itemNew.lParam;
  if (m_treeDrag.active || !info->itemNew.hItem || !MayDrag(item)) return;
  m_treeDrag = {};
  m_treeDrag.active = true;
  m_treeDrag.item = item;
  m_treeDrag.last = info->ptDrag;
  // The tree creates this image list for the drag, and EndDrag destroys it. Without one the drag
  // still works, so each later use tests the handle.
  m_treeDrag.images = (HIMAGELIST)m_tree.SendMessage(TVM_CREATEDRAGIMAGE, 0, (LPARAM)info->itemNew.hItem);
  if (m_treeDrag.images) {
    ImageList_BeginDrag(m_treeDrag.images, 0, 0, 0);
    ImageList_DragEnter(m_tree.m_hWnd, info->ptDrag.x, info->ptDrag.y);
  }
  // The workspace window gets the mouse until the button is released.
  SetCapture();
  UpdateDragCursor(::GetKeyState(VK_CONTROL) < 0);
}

// Takes a point in the tree's client coordinates. Only the icon or text of a row counts as the
// item; the indent and the space to its right do not.
uint32_t CWorkspaceContainer::DropTargetAt(POINT treePoint) const {
  TVHITTESTINFO hit{};
  hit.pt = treePoint;
  HTREEITEM row = (HTREEITEM)m_tree.SendMessage(TVM_HITTEST, 0, (LPARAM)&hit);
  if (row && (hit.flags & TVHT_ONITEM)) return StoreItemOf(row);
  // Over no item: a drop targets the selected item.
  return m_shown;
}

// Relies on m_treeDrag.target, so a changed target must be set before this is called.
void CWorkspaceContainer::UpdateDragCursor(bool ctrl) {
  // Released where it started, a drag drops nothing.
  const int effect = m_treeDrag.target == kTreeItemNone || m_treeDrag.target == m_treeDrag.item
                         ? kNoEffect
                         : QueryDrop(m_treeDrag.item, m_treeDrag.target, ctrl);
  const int mark = dragcursor::MarkFor(effect, ctrl);
  HCURSOR old = m_treeDrag.cursor;
  m_treeDrag.cursor = mark > 0 ? dragcursor::MakeMarkedArrow(wndlib::ResourceHandle(), mark) : nullptr;
  HCURSOR shown = m_treeDrag.cursor;
  // A positive mark gets a cursor of its own, a negative one the "no" sign and 0 the plain arrow.
  // The system's cursors are shared and stay out of m_treeDrag.cursor, which holds only what must
  // be destroyed.
  if (!shown) shown = ::LoadCursorW(nullptr, mark < 0 ? IDC_NO : IDC_ARROW);
  ::SetCursor(shown);
  // Destroyed only now that another cursor is shown, since a cursor in use must not be destroyed.
  if (old) ::DestroyCursor(old);
}

void CWorkspaceContainer::SetDropTarget(uint32_t target) {
  m_treeDrag.target = target;
  // The drag image is hidden while the tree repaints, or remains of it would stay on the rows.
  // Each hide needs its matching show.
  if (m_treeDrag.images) ImageList_DragShowNolock(FALSE);
  m_tree.SendMessage(TVM_SELECTITEM, TVGN_DROPHILITE, (LPARAM)TreeItemOf(target));
  if (m_treeDrag.images) ImageList_DragShowNolock(TRUE);
}

// Runs after every mouse move. Setting a running timer again restarts it, so a closed folder opens
// only after the mouse has rested for the whole of kDragExpandMs.
void CWorkspaceContainer::TrackDragEdges() {
  RECT client{};
  m_tree.GetClientRect(&client);
  const int y = m_treeDrag.last.y;
  if (y > kDragScrollMargin && y < client.bottom - kDragScrollMargin) {
    HTREEITEM row = TreeItemOf(m_treeDrag.target);
    const bool closed =
        row && m_tree.GetChildItem(row) && !(m_tree.GetItemState(row, TVIS_EXPANDED) & TVIS_EXPANDED);
    KillTimer(kDragScrollTimer);
    if (closed)
      SetTimer(kDragExpandTimer, kDragExpandMs);
    else
      KillTimer(kDragExpandTimer);
  } else {
    SetTimer(kDragScrollTimer, kDragScrollMs);
  }
}

void CWorkspaceContainer::AutoScrollDrag() {
  RECT client{};
  m_tree.GetClientRect(&client);
  const int y = m_treeDrag.last.y;
  const bool up = y <= kDragScrollMargin, down = y >= client.bottom - kDragScrollMargin;
  // The same bounds as in TrackDragEdges: a mouse exactly on the margin already scrolls.
  if (!up && !down) return KillTimer(kDragScrollTimer), void();
  HTREEITEM first = (HTREEITEM)m_tree.SendMessage(TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0);
  if (m_treeDrag.images) ImageList_DragShowNolock(FALSE);
  m_tree.SendMessage(WM_VSCROLL, up ? SB_LINEUP : SB_LINEDOWN, 0);
  if (m_treeDrag.images) ImageList_DragShowNolock(TRUE);
  // The same first row after scrolling means the tree has reached its end, so the timer stops.
  if ((HTREEITEM)m_tree.SendMessage(TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0) == first)
    return KillTimer(kDragScrollTimer), void();
  // Other rows are under the mouse now.
  const uint32_t target = DropTargetAt(m_treeDrag.last);
  if (target != m_treeDrag.target) SetDropTarget(target);
  UpdateDragCursor(::GetKeyState(VK_CONTROL) < 0);
}

void CWorkspaceContainer::AutoExpandDrag() {
  // A window timer repeats, but a folder is to open once for each rest of the mouse.
  KillTimer(kDragExpandTimer);
  TVHITTESTINFO hit{};
  hit.pt = m_treeDrag.last;
  // The row is looked up afresh because the drop target may be the selected item while the mouse
  // is over none, and that one must not open.
  HTREEITEM row = (HTREEITEM)m_tree.SendMessage(TVM_HITTEST, 0, (LPARAM)&hit);
  if (!row || !(hit.flags & TVHT_ONITEM) || !m_tree.GetChildItem(row) ||
      (m_tree.GetItemState(row, TVIS_EXPANDED) & TVIS_EXPANDED))
    return;
  if (m_treeDrag.images) ImageList_DragShowNolock(FALSE);
  m_tree.Expand(row, TVE_EXPAND);
  // The tree does not notify its parent of every expansion made by a message, so the handler is
  // called directly.
  OnItemExpanded(row, true);  // the folder's image opens
  if (m_treeDrag.images) ImageList_DragShowNolock(TRUE);
}

bool CWorkspaceContainer::OnDragMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The casts keep the sign: with the mouse captured, a point left of or above the window is
  // negative, and 0xFFFB must read as -5.
  POINT at{(short)LOWORD(lParam), (short)HIWORD(lParam)};
  switch (msg) {
    case WM_MOUSEMOVE: {
      ::MapWindowPoints(m_hWnd, m_tree.m_hWnd, &at, 1);
      if (m_treeDrag.images) ImageList_DragMove(at.x, at.y);
      // Stored before the steps below, as TrackDragEdges and the timers work from this point.
      m_treeDrag.last = at;
      const uint32_t target = DropTargetAt(at);
      if (target != m_treeDrag.target) SetDropTarget(target);
      UpdateDragCursor((wParam & MK_CONTROL) != 0);
      TrackDragEdges();
      return true;
    }
    case WM_TIMER:
      if (wParam == kDragScrollTimer) {
        AutoScrollDrag();
        return true;
      }
      if (wParam == kDragExpandTimer) {
        AutoExpandDrag();
        return true;
      }
      return false;

    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      ::MapWindowPoints(m_hWnd, m_tree.m_hWnd, &at, 1);
      // Both items are read before EndDrag clears the drag; DropItem then runs with the mouse and
      // the highlight already given up.
      const uint32_t source = m_treeDrag.item, target = DropTargetAt(at);
      EndDrag();
      if (source != kTreeItemNone && target != kTreeItemNone)
        DropItem(source, target, (wParam & MK_CONTROL) != 0);
      return true;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (wParam == VK_ESCAPE) {
        EndDrag();
      } else if (wParam == VK_CONTROL) {
        // The message itself tells whether Ctrl is now down, so the cursor changes without a mouse
        // move.
        UpdateDragCursor(msg == WM_KEYDOWN);
      }
      return true;
    case WM_CAPTURECHANGED:
      // Another window took the mouse: the drag ends without a drop.
      if ((HWND)lParam != m_hWnd) EndDrag();
      return false;
    default:
      return false;
  }
}

void CWorkspaceContainer::EndDrag() {
  if (!m_treeDrag.active) return;
  HIMAGELIST images = m_treeDrag.images;
  HCURSOR cursor = m_treeDrag.cursor;
  // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED at once, which
  // can call this method again, and that call must find no active drag.
  m_treeDrag = {};
  KillTimer(kDragScrollTimer);
  KillTimer(kDragExpandTimer);
  if (images) {
    // The image leaves the window and the drag ends before its list is destroyed.
    ImageList_DragLeave(m_tree.m_hWnd);
    ImageList_EndDrag();
    ImageList_Destroy(images);
  }
  if (::GetCapture() == m_hWnd) ReleaseCapture();
  m_tree.SendMessage(TVM_SELECTITEM, TVGN_DROPHILITE, 0);
  ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
  if (cursor) ::DestroyCursor(cursor);
}
