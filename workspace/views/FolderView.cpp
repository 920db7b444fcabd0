/*
 * Hosts an icon-mode list view in a child window and turns what the user does there into tree
 * commands posted to the parent. WM_CREATE makes the list and subclasses it, so ListProc sees Tab
 * and context menus before the control does, while the list's notifications arrive in WindowProc.
 * Each entry carries its store item in lParam, and GetFocusedEntry reads it back from the
 * selection mark. The other methods talk to m_list, so they have an effect only between WM_CREATE
 * and WM_DESTROY.
 */
#include "workspace/views/FolderView.h"

#include <commctrl.h>
#include <uxtheme.h>

#include "foundation/imaging/DrawHelpers.h"
#include "foundation/lists/ListHost.h"
#include "workspace/views/PaneTab.h"
#include "workspace/views/ViewIds.h"

namespace {
constexpr UINT_PTR kListSubclass = 0x5A36;
}  // namespace

BOOL CFolderView::CreateView(CWnd* parent, UINT id) {
  // The empty rectangle is enough at creation, as WM_SIZE fits the list to whatever size the pane
  // gets later.
  RECT r{};
  return CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, r, parent, id);
}

BOOL CFolderView::PreCreateWindow(CREATESTRUCTW& cs) {
  // WS_TABSTOP lets the dialog manager find the pane as a tab stop; WS_CLIPCHILDREN keeps the pane
  // from painting over the list.
  cs.style |= WS_CLIPCHILDREN | WS_TABSTOP;
  if (!cs.lpszClass)
    cs.lpszClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW));
  return TRUE;
}

void CFolderView::SetImages(HIMAGELIST images) {
  // Null leaves the present icons in place.
  if (!images) return;
  ::SendMessageW(m_list, LVM_SETIMAGELIST, LVSIL_NORMAL, (LPARAM)images);
  // The control already uses the new list here, so it is never left drawing from a destroyed one.
  if (m_images) ImageList_Destroy(m_images);
  m_images = images;
}

void CFolderView::SetListFont() {
  HFONT font = CreateSizedFontHandle(lists::FontSize(), L"Verdana", FALSE);
  if (!font) return;
  ::SendMessageW(m_list, WM_SETFONT, WPARAM(font), TRUE);
  // A font must not be deleted while a control uses it, so the old one goes only after WM_SETFONT.
  if (m_font) ::DeleteObject(m_font);
  m_font = font;
}

void CFolderView::ShowContextMenu(LPARAM at) {
  // The casts to short keep the sign: on a monitor left of the primary one, 0xFFF6 must read as
  // -10, not 65526.
  POINT cursor{(short)LOWORD(at), (short)HIWORD(at)};
  // A position of -1 means the menu was asked for by keyboard.
  if (at == LPARAM(-1)) ::GetCursorPos(&cursor);
  int mark = (int)::SendMessageW(m_list, LVM_GETSELECTIONMARK, 0, 0);
  POINT client = cursor;
  ::ScreenToClient(m_list, &client);
  // A marked entry takes precedence over the one under the cursor; the hit test runs only when
  // nothing is marked.
  if (mark < 0) {
    // The entry under the cursor becomes the one the menu is for.
    LVHITTESTINFO hit{};
    hit.pt = client;
    mark = (int)::SendMessageW(m_list, LVM_HITTEST, 0, (LPARAM)&hit);
    if (mark >= 0) {
      LVITEMW st{};
      st.stateMask = st.state = LVIS_SELECTED | LVIS_FOCUSED;
      ::SendMessageW(m_list, LVM_SETITEMSTATE, mark, (LPARAM)&st);
      ::SendMessageW(m_list, LVM_SETSELECTIONMARK, 0, mark);
    }
  } else {
    RECT r{};
    // LVM_GETITEMRECT reads the wanted part of the entry from r.left before it fills the
    // rectangle.
    r.left = LVIR_BOUNDS;
    // For bounds of 10..110 by 20..100 the menu opens at client point (60, 60), converted back to
    // screen coordinates for the parent.
    if (::SendMessageW(m_list, LVM_GETITEMRECT, mark, (LPARAM)&r) && !::PtInRect(&r, client)) {
      // Away from the entry the menu is for, it opens at that entry.
      cursor = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      ::ClientToScreen(m_list, &cursor);
    }
  }
  ::SendMessageW(::GetParent(m_hWnd), WM_CONTEXTMENU, (WPARAM)m_hWnd, MAKELPARAM(cursor.x, cursor.y));
}

LRESULT CALLBACK CFolderView::ListProc(HWND list, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR data) {
  auto* self = reinterpret_cast<CFolderView*>(data);
  static const UINT settingsChange = ::RegisterWindowMessageW(L"WM_Z4TOOLSETINGCHANGE");
  // Handled here because the list has the focus, not the pane; the sign bit of GetKeyState says
  // whether Shift is down.
  if (msg == WM_KEYDOWN && wParam == VK_TAB) {
    views::TabFromPane(self->m_hWnd, ::GetKeyState(VK_SHIFT) < 0);
    return 0;
  }
  // Without DLGC_WANTTAB the dialog manager would take Tab itself and the branch above would not
  // see it.
  if (msg == WM_GETDLGCODE) return ::DefSubclassProc(list, msg, wParam, lParam) | DLGC_WANTTAB;
  if (msg == WM_CONTEXTMENU) {
    self->ShowContextMenu(lParam);
    // Not passed on, since default handling would send the parent a second WM_CONTEXTMENU.
    return 0;
  }
  // The second test matters when registration failed: the id is then 0, which would match WM_NULL.
  if (msg == settingsChange && settingsChange) {
    self->SetListFont();
    ::RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return 1;
  }
  // The subclass comes off at the window's last message, which still travels down the chain.
  if (msg == WM_NCDESTROY) ::RemoveWindowSubclass(list, &CFolderView::ListProc, id);
  return ::DefSubclassProc(list, msg, wParam, lParam);
}

void CFolderView::ClearEntries() {
  ::SendMessageW(m_list, LVM_DELETEALLITEMS, 0, 0);
}

int CFolderView::EntryCount() const {
  return (int)::SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0);
}

int CFolderView::AddEntry(const std::wstring& text, int image, uint32_t item, UINT overlay) {
  LVITEMW it{};
  it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
  // Masked so that other state bits of the tree item, such as its selection, don't reach the list.
  it.state = overlay & LVIS_OVERLAYMASK;
  it.stateMask = LVIS_OVERLAYMASK;
  it.iItem = EntryCount();
  it.pszText = const_cast<LPWSTR>(text.c_str());
  it.iImage = image;
  it.lParam = (LPARAM)item;
  int index = (int)::SendMessageW(m_list, LVM_INSERTITEMW, 0, (LPARAM)&it);
  // True only for a successful insert into an empty list; later entries leave the selection alone.
  if (index == 0 && EntryCount() == 1) {
    LVITEMW st{};
    st.stateMask = st.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(m_list, LVM_SETITEMSTATE, 0, (LPARAM)&st);
    ::SendMessageW(m_list, LVM_SETSELECTIONMARK, 0, 0);
  }
  return index;
}

void CFolderView::RemoveEntry(uint32_t item) {
  LVFINDINFOW find{};
  find.flags = LVFI_PARAM;
  find.lParam = (LPARAM)item;
  // The search goes by lParam, because indexes shift as entries are deleted; -1 starts it at the
  // beginning. An unknown item changes nothing.
  int index = (int)::SendMessageW(m_list, LVM_FINDITEMW, (WPARAM)-1, (LPARAM)&find);
  if (index >= 0) ::SendMessageW(m_list, LVM_DELETEITEM, index, 0);
}

uint32_t CFolderView::GetFocusedEntry(int* index) const {
  int mark = (int)::SendMessageW(m_list, LVM_GETSELECTIONMARK, 0, 0);
  // The caller gets the mark even when it is -1 and the result is 0xFFFFFFFF.
  if (index) *index = mark;
  if (mark < 0) return 0xFFFFFFFF;
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = mark;
  if (!::SendMessageW(m_list, LVM_GETITEMW, 0, (LPARAM)&it)) return 0xFFFFFFFF;
  return (uint32_t)it.lParam;
}

// Posting rather than sending lets the list's notification return before the parent acts on the
// command.
void CFolderView::PostToContainer(WPARAM code, uint32_t item) {
  ::PostMessageW(::GetParent(m_hWnd), views::WM_TREE_COMMAND, code, (LPARAM)item);
}

LRESULT CFolderView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      LRESULT r = CWnd::WindowProc(msg, wParam, lParam);
      if (r == -1) return r;
      m_list =
          ::CreateWindowExW(0, WC_LISTVIEWW, L"",
                            WS_CHILD | WS_VISIBLE | LVS_ICON | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                                LVS_AUTOARRANGE | LVS_EDITLABELS | LVS_NOSORTHEADER,
                            0, 0, 100, 100, m_hWnd, (HMENU)(UINT_PTR)views::kFolderListId, nullptr, nullptr);
      // Returning -1 makes the creation of the whole pane fail.
      if (!m_list) return -1;
      ::SetWindowTheme(m_hWnd, L"Explorer", nullptr);
      ::SetWindowTheme(m_list, L"Explorer", nullptr);
      ::SetWindowSubclass(m_list, &CFolderView::ListProc, kListSubclass, reinterpret_cast<DWORD_PTR>(this));
      SetListFont();
      return 0;
    }
    case WM_SIZE:
      ::MoveWindow(m_list, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      ::SendMessageW(m_list, LVM_SETWORKAREAS, 0, 0);
      return 0;
    case WM_SETFOCUS:
      // An empty list has nothing to focus, so the focus goes back to the window it came from if
      // that still exists.
      if (EntryCount() > 0) {
        ::SetFocus(m_list);
      } else if (wParam && ::IsWindow((HWND)wParam)) {
        ::SetFocus((HWND)wParam);
      }
      return 0;
    case WM_DESTROY:
      PostToContainer(views::kTreeFocus, 0xFFFFFFFF);
      // The list goes before the font, which it would otherwise still be using.
      if (m_list) ::DestroyWindow(m_list);
      m_list = nullptr;
      if (m_images) ImageList_Destroy(m_images);
      m_images = nullptr;
      if (m_font) ::DeleteObject(m_font);
      m_font = nullptr;
      break;
    // For label edits the parent's answer goes back to the list unchanged: TRUE stops an edit from
    // beginning, but accepts the text when it ends.
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      if (hdr->hwndFrom != m_list) break;
      if (hdr->code == NM_DBLCLK) {
        // The entry clicked, else the one at the selection mark.
        uint32_t item = GetFocusedEntry();
        int hit = reinterpret_cast<NMITEMACTIVATE*>(lParam)->iItem;
        if (hit >= 0) {
          LVITEMW it{};
          it.mask = LVIF_PARAM;
          it.iItem = hit;
          if (::SendMessageW(m_list, LVM_GETITEMW, 0, (LPARAM)&it)) item = (uint32_t)it.lParam;
        }
        if (item != 0xFFFFFFFF) PostToContainer(views::kTreeOpen, item);
        return 0;
      }
      if (hdr->code == LVN_KEYDOWN) {
        auto* key = reinterpret_cast<NMLVKEYDOWN*>(lParam);
        uint32_t item = GetFocusedEntry();
        // Going up needs no marked entry, so the item may be 0xFFFFFFFF here; Enter and F2 do
        // nothing without one.
        if (key->wVKey == VK_BACK) {
          PostToContainer(views::kTreeGoUp, item);
        } else if (key->wVKey == VK_RETURN) {
          if (item != 0xFFFFFFFF) PostToContainer(views::kTreeOpen, item);
        } else if (key->wVKey == VK_F2) {
          int mark = -1;
          if (GetFocusedEntry(&mark) != 0xFFFFFFFF) ::SendMessageW(m_list, LVM_EDITLABELW, mark, 0);
        }
        return 0;
      }
      // The workspace window decides on names, as for the tree's labels.
      if (hdr->code == LVN_BEGINLABELEDITW || hdr->code == LVN_ENDLABELEDITW)
        return ::SendMessageW(::GetParent(m_hWnd), WM_NOTIFY, wParam, lParam);
      break;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS;
    default:
      break;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}
