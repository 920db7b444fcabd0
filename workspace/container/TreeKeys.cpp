// The tree's own keys and font: Tab and Shift+Tab lead to the right pane,
// Enter shows the caret's item at once (a caret moved by keyboard is shown
// once it rests), the characters of keys the tree uses itself are not
// searched for among the labels, and the labels are drawn in the program's
// font at its size, following the program's settings change.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include "foundation/imaging/DrawHelpers.h"
#include "foundation/lists/ListHost.h"
#include "workspace/container/WorkspaceContainer.h"

namespace {
constexpr UINT_PTR kKeySubclass = 0x5A35;

// Tab, Enter and Ctrl+Q, and the codes that equal the Delete and F2 keys:
// never a search among the labels.
bool IsSwallowedChar(WPARAM ch) {
  return ch == 9 || ch == 13 || ch == 17 || ch == 46 || ch == 113;
}

// The tree's own handling of a message that selects or reveals an item,
// after which the tree is scrolled back sideways to where it was: a long
// name selected does not push every label out of view. (Scrolling sideways
// stays the user's: the bar and Ctrl+Left or Ctrl+Right.)
LRESULT KeepingSideways(HWND tree, UINT msg, WPARAM wParam, LPARAM lParam) {
  const int before = ::GetScrollPos(tree, SB_HORZ);
  const LRESULT result = ::DefSubclassProc(tree, msg, wParam, lParam);
  if (::IsWindow(tree) && ::GetScrollPos(tree, SB_HORZ) != before)
    ::SendMessageW(tree, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, before), 0);
  return result;
}
}  // namespace

void CWorkspaceContainer::SetupTreeKeys() {
  SetTreeFont();
  ::SetWindowSubclass(m_tree.m_hWnd, &CWorkspaceContainer::TreeKeyProc, kKeySubclass,
                      reinterpret_cast<DWORD_PTR>(this));
}

void CWorkspaceContainer::SetTreeFont() {
  HFONT font = CreateSizedFontHandle(lists::FontSize(), L"Verdana", FALSE);
  if (!font) return;
  m_tree.SendMessage(WM_SETFONT, WPARAM(font), TRUE);
  if (m_treeFont) ::DeleteObject(m_treeFont);
  m_treeFont = font;
}

void CWorkspaceContainer::SettleSelection() {
  ::KillTimer(m_tree.m_hWnd, kSelectionSettleTimer);
  HTREEITEM caret = m_tree.GetSelectedItem();
  // A bank node stands for no item: it shows its groups, as when clicked.
  if (caret) OnSelectionChanged(StoreItemOf(caret));
}

void CWorkspaceContainer::TabFromTree(bool back) {
  HWND next = ::GetNextDlgTabItem(m_hWnd, m_tree.m_hWnd, back ? TRUE : FALSE);
  // The right pane is the other stop, also when it is no tab stop itself.
  if ((!next || next == m_tree.m_hWnd) && m_view && m_view->m_hWnd) next = m_view->m_hWnd;
  if (next && next != m_tree.m_hWnd) ::SetFocus(next);
}

LRESULT CALLBACK CWorkspaceContainer::TreeKeyProc(HWND tree, UINT msg, WPARAM wParam, LPARAM lParam,
                                                  UINT_PTR id, DWORD_PTR data) {
  auto* self = reinterpret_cast<CWorkspaceContainer*>(data);
  static const UINT settingsChange = ::RegisterWindowMessageW(L"WM_Z4TOOLSETINGCHANGE");
  // While a drag runs the workspace window has the mouse but the keys still
  // come here: Ctrl and Escape are the drag's.
  if ((msg == WM_KEYDOWN || msg == WM_KEYUP) && self->m_treeDrag.active) {
    self->OnDragMessage(msg, wParam, lParam);
    return 0;
  }
  switch (msg) {
    case WM_KEYDOWN:
      if (wParam == VK_TAB) {
        self->TabFromTree(::GetKeyState(VK_SHIFT) < 0);
        return 0;
      }
      if (wParam == VK_RETURN) {
        self->SettleSelection();
        return 0;
      }
      if (::GetKeyState(VK_CONTROL) >= 0) return KeepingSideways(tree, msg, wParam, lParam);
      break;
    case TVM_ENSUREVISIBLE:
    case TVM_SELECTITEM:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
      return KeepingSideways(tree, msg, wParam, lParam);
    case WM_TIMER:
      if (wParam == kSelectionSettleTimer) {
        self->SettleSelection();
        return 0;
      }
      break;
    case WM_CHAR:
      if (IsSwallowedChar(wParam)) return 0;
      break;
    case WM_GETDLGCODE:
      // Tab comes to the tree, which passes it on itself.
      return ::DefSubclassProc(tree, msg, wParam, lParam) | DLGC_WANTTAB;
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(tree, &CWorkspaceContainer::TreeKeyProc, id);
      if (self->m_treeFont) ::DeleteObject(self->m_treeFont);
      self->m_treeFont = nullptr;
      break;
    default:
      if (msg == settingsChange && settingsChange) {
        self->SetTreeFont();
        ::RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        return 1;
      }
      break;
  }
  return ::DefSubclassProc(tree, msg, wParam, lParam);
}
