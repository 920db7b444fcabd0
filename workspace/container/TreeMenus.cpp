// The context menus of the workspace tree: the port's menu by its port type,
// a computer's with one command per COM port, else the items' menu.
#include <winsock2.h>

#include <commctrl.h>

#include "foundation/texts/ProgramInfo.h"
#include "resources/ids/treemenus.h"
#include "workspace/container/WorkspaceContainer.h"

using namespace itemflags;

UINT CWorkspaceContainer::ContextMenuId(uint32_t item) const {
  PortRecord port{};
  if (item != kTreeItemNone && m_model.GetPortOfItem(item, &port) != kTreeItemNone) {
    switch (port.portType) {
      case 1:
        return IDR_TREE_MENU_V4O;
      case 3:
        return IDR_TREE_MENU_NETWORK;
      case 4:
        return IDR_TREE_MENU_ORBIT;
      case 5:
      case 6:
        return IDR_TREE_MENU_PRO2;
      case 7:
        return IDR_TREE_MENU_V4AR;
      default:
        return IDR_TREE_MENU_PORT;
    }
  }
  if (item != kTreeItemNone && m_model.GetComputerOfItem(item) != kTreeItemNone)
    return IDR_TREE_MENU_COMPUTER;
  return IDR_TREE_MENU_ITEM;
}

HMENU CWorkspaceContainer::BuildContextMenu(uint32_t item) const {
  UINT id = ContextMenuId(item);
  HMENU menu = LoadResMenu(id);
  if (!menu || id != IDR_TREE_MENU_COMPUTER) return menu;
  ComputerRecord computer{};
  if (m_model.GetComputerOfItem(item, &computer) == kTreeItemNone) return menu;
  HMENU popup = ::GetSubMenu(menu, 0);
  // One command per COM port the server has, after "&Find all Z4 devices".
  UINT position = 3;
  for (unsigned com = 1; com < 100 && popup; ++com) {
    if (!(computer.ports[com] & 0x01)) continue;
    wchar_t text[16];
    swprintf(text, 16, L"COM%u", com);
    ::InsertMenuW(popup, position++, MF_BYPOSITION | MF_STRING, ID_COM_PORT_BASE + com, text);
  }
  return menu;
}

void CWorkspaceContainer::ShowContextMenu(POINT screen) {
  HMENU menu = BuildContextMenu(FocusedItem());
  HMENU popup = menu ? ::GetSubMenu(menu, 0) : nullptr;
  if (popup) {
    // The commands go to the main window, which offers them to the workspace first.
    CWnd* main = AfxGetMainWnd();
    HWND owner = main && main->m_hWnd ? main->m_hWnd : m_hWnd;
    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, owner, nullptr);
  }
  if (menu) ::DestroyMenu(menu);
}

void CWorkspaceContainer::OnTreeRightClick() {
  POINT at;
  ::GetCursorPos(&at);
  POINT client = at;
  m_tree.ScreenToClient(&client);
  TVHITTESTINFO hit{};
  hit.pt = client;
  HTREEITEM item = (HTREEITEM)m_tree.SendMessage(TVM_HITTEST, 0, (LPARAM)&hit);
  if (item && !(hit.flags & TVHT_ONITEM)) item = nullptr;
  // The menu's commands act on the focused item: the tree's caret, which is
  // the item clicked; beside every label there is none, and the menu is the
  // one of the workspace as a whole.
  m_tree.SetFocus();
  m_tree.SelectItem(item);
  if (m_tree.GetSelectedItem() != item) return;
  ShowContextMenu(at);
}

void CWorkspaceContainer::OnContextMenuKey(POINT screen) {
  HTREEITEM caret = m_tree.GetSelectedItem();
  if (caret) {
    RECT r{};
    *reinterpret_cast<HTREEITEM*>(&r) = caret;
    if (m_tree.SendMessage(TVM_GETITEMRECT, TRUE, (LPARAM)&r)) {
      POINT client = screen;
      m_tree.ScreenToClient(&client);
      // From the keyboard, or outside the caret's label: at the label's centre.
      if (screen.x == -1 || !::PtInRect(&r, client)) {
        screen = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        m_tree.ClientToScreen(&screen);
      }
    }
  } else if (screen.x != -1) {
    POINT client = screen;
    m_tree.ScreenToClient(&client);
    TVHITTESTINFO hit{};
    hit.pt = client;
    if (HTREEITEM item = (HTREEITEM)m_tree.SendMessage(TVM_HITTEST, 0, (LPARAM)&hit)) m_tree.SelectItem(item);
  }
  if (screen.x == -1) ::GetCursorPos(&screen);
  ShowContextMenu(screen);
}
