// Dragging items in the workspace tree: the drag starts from the tree's
// notification, follows the mouse (captured by the workspace window) with
// the item's drag image and the drop target highlighted, and ends on the
// button's release with the drop.
#include <winsock2.h>

#include <commctrl.h>

#include "workspace/container/WorkspaceContainer.h"

namespace {
constexpr int kNoEffect = 0;
}  // namespace

void CWorkspaceContainer::OnBeginDrag(NMTREEVIEWW* info) {
  const uint32_t item = (uint32_t)info->itemNew.lParam;
  if (m_treeDrag.active || !info->itemNew.hItem || !MayDrag(item)) return;
  m_treeDrag = {};
  m_treeDrag.active = true;
  m_treeDrag.item = item;
  m_treeDrag.images = (HIMAGELIST)m_tree.SendMessage(TVM_CREATEDRAGIMAGE, 0, (LPARAM)info->itemNew.hItem);
  if (m_treeDrag.images) {
    ImageList_BeginDrag(m_treeDrag.images, 0, 0, 0);
    ImageList_DragEnter(m_tree.m_hWnd, info->ptDrag.x, info->ptDrag.y);
  }
  // The workspace window gets the mouse until the button is released.
  SetCapture();
  UpdateDragCursor(::GetKeyState(VK_CONTROL) < 0);
}

uint32_t CWorkspaceContainer::DropTargetAt(POINT treePoint) const {
  TVHITTESTINFO hit{};
  hit.pt = treePoint;
  HTREEITEM row = (HTREEITEM)m_tree.SendMessage(TVM_HITTEST, 0, (LPARAM)&hit);
  if (row && (hit.flags & TVHT_ONITEM)) return StoreItemOf(row);
  // Over no item: a drop targets the selected item.
  return m_shown;
}

void CWorkspaceContainer::UpdateDragCursor(bool ctrl) {
  const bool allowed =
      m_treeDrag.target != kTreeItemNone && QueryDrop(m_treeDrag.item, m_treeDrag.target, ctrl) != kNoEffect;
  ::SetCursor(::LoadCursorW(nullptr, allowed ? IDC_ARROW : IDC_NO));
}

bool CWorkspaceContainer::OnDragMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  POINT at{(short)LOWORD(lParam), (short)HIWORD(lParam)};
  switch (msg) {
    case WM_MOUSEMOVE: {
      ::MapWindowPoints(m_hWnd, m_tree.m_hWnd, &at, 1);
      if (m_treeDrag.images) ImageList_DragMove(at.x, at.y);
      const uint32_t target = DropTargetAt(at);
      if (target != m_treeDrag.target) {
        m_treeDrag.target = target;
        if (m_treeDrag.images) ImageList_DragShowNolock(FALSE);
        m_tree.SendMessage(TVM_SELECTITEM, TVGN_DROPHILITE, (LPARAM)TreeItemOf(target));
        if (m_treeDrag.images) ImageList_DragShowNolock(TRUE);
      }
      UpdateDragCursor((wParam & MK_CONTROL) != 0);
      return true;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      ::MapWindowPoints(m_hWnd, m_tree.m_hWnd, &at, 1);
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
  m_treeDrag = {};
  if (images) {
    ImageList_DragLeave(m_tree.m_hWnd);
    ImageList_EndDrag();
    ImageList_Destroy(images);
  }
  if (::GetCapture() == m_hWnd) ReleaseCapture();
  m_tree.SendMessage(TVM_SELECTITEM, TVGN_DROPHILITE, 0);
  ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
}
