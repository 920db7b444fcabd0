/*
 * Gives combo boxes, lists and tab controls their own keyboard handling, and keeps the combo box
 * fonts in step with a font size setting. The combo box and the tab control move the focus
 * themselves on Tab and pass other keys through HandleEscapeOrDelete before the base class sees
 * them. The list posts its keys to its parent instead. A registered message makes combo boxes
 * rebuild their fonts from the current size provider.
 */
#include "foundation/ui/ControlSubclasses.h"

#include "foundation/ui/DrawHelpers.h"

namespace {
int DefaultFontSize() { return 120; }
int (*g_fontSize)() = DefaultFontSize;
bool ShiftDown() { return (::GetKeyState(VK_SHIFT) & 0x8000) != 0; }
}  // namespace

void SetKitFontSizeProvider(int (*p)()) { g_fontSize = p ? p : DefaultFontSize; }
int KitFontSize() { return g_fontSize(); }
UINT SettingsChangeMessage() {
  static const UINT m = ::RegisterWindowMessageW(L"WM_Z4TOOLSETINGCHANGE");
  return m;
}

bool HandleEscapeOrDelete(CWnd* ctl, UINT key) {
  if (key == VK_ESCAPE) {
    ::PostMessageW(::GetParent(ctl->m_hWnd), WM_KEYDOWN, VK_ESCAPE, 0);
    return true;
  }
  if (key == VK_DELETE) {
    // The command is sent, so it has run when this returns. Without a main window the key still
    // counts as handled and does not reach the control.
    if (CWnd* main = wndlib::MainWnd()) main->SendMessage(WM_COMMAND, kDeleteCommandId, 0);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- combo box

UINT CMyComboBox::s_settingsMsg = 0;

BEGIN_MESSAGE_MAP(CMyComboBox, CComboBox)
  ON_WM_KEYDOWN()
  ON_REGISTERED_MESSAGE(s_settingsMsg, OnSettingsChange)
END_MESSAGE_MAP()

CMyComboBox::CMyComboBox() {
  // The message map entry uses this static, so it must hold the registered number before the
  // window receives messages.
  s_settingsMsg = SettingsChangeMessage();
  SetupFonts();
}

BOOL CMyComboBox::Create(DWORD style, const RECT& r, CWnd* parent, UINT id) {
  if (!CWnd::Create(L"COMBOBOX", nullptr, style, r, parent, id)) return FALSE;
  // The constructor ran this without a window; the second run gives the control its font.
  SetupFonts();
  return TRUE;
}

void CMyComboBox::SetupFonts() {
  m_listFont.DeleteObject();
  m_controlFont.DeleteObject();
  CreateSizedFont(m_listFont, KitFontSize(), L"Verdana", FALSE);
  CreateSizedFont(m_controlFont, KitFontSize(), L"Lucida Sans Typewriter", FALSE);
  if (m_hWnd) SetFont(&m_controlFont, TRUE);
}

LRESULT CMyComboBox::OnSettingsChange(WPARAM, LPARAM) {
  SetupFonts();
  HWND parent = ::GetParent(m_hWnd);
  // A posted WM_SIZE of 0 by 0 only prompts the parent to lay out again; the sizes in it are not
  // real.
  if (parent && ::IsWindow(parent)) ::PostMessageW(parent, WM_SIZE, 0, 0);
  return 1;
}

void CMyComboBox::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == VK_TAB) {
    HWND dlg = ::GetParent(m_hWnd);
    HWND first = ::GetNextDlgTabItem(dlg, nullptr, FALSE);
    // The search is circular, so the stop before the first one is the last.
    HWND last = ::GetNextDlgTabItem(dlg, first, TRUE);
    bool back = ShiftDown();
    HWND next = ::GetNextDlgTabItem(dlg, m_hWnd, back);
    // Leaving the page needs both: this control is the end stop, and the next stop is the opposite
    // end. With a single stop, first, last and next are the same window, so Tab leaves in either
    // direction.
    bool wraps = back ? (next == last) && m_hWnd == first : (next == first) && m_hWnd == last;
    if (wraps) {
      // Out of the page: the next stop of the surrounding window.
      HWND outer = ::GetParent(dlg);
      if (outer) {
        HWND o = ::GetNextDlgTabItem(outer, dlg, back);
        if (o) ::SetFocus(o);
      }
    } else if (next) {
      ::SetFocus(next);
    }
    return;
  }
  if (HandleEscapeOrDelete(this, key)) return;
  CComboBox::OnKeyDown(key, repeat, flags);
}

// ---------------------------------------------------------------- list

BEGIN_MESSAGE_MAP(CMyListCtrl, CListCtrl)
  ON_WM_GETDLGCODE()
  ON_NOTIFY_REFLECT(LVN_KEYDOWN, OnKeyDownNotify)
END_MESSAGE_MAP()

UINT CMyListCtrl::OnGetDlgCode() { return CListCtrl::OnGetDlgCode() | DLGC_WANTTAB; }

// Each key that the list reports goes to the parent as a posted WM_KEYDOWN, and the parent decides
// what it means. Tab is among them because the dialog code asks for it.
void CMyListCtrl::OnKeyDownNotify(NMHDR* hdr, LRESULT* result) {
  auto* kd = reinterpret_cast<NMLVKEYDOWN*>(hdr);
  ::PostMessageW(::GetParent(m_hWnd), WM_KEYDOWN, kd->wVKey, kd->flags);
  *result = 0;
}

// ---------------------------------------------------------------- tab

BEGIN_MESSAGE_MAP(CMyTabCtrl, CTabCtrl)
  ON_WM_KEYDOWN()
END_MESSAGE_MAP()

void CMyTabCtrl::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == VK_TAB) {
    bool back = ShiftDown();
    HWND focus = ::GetFocus();
    HWND item = nullptr;
    // When the tab control itself has the focus, the null start makes the search begin at an end
    // of its children's stops instead of at a child.
    if (::GetWindow(m_hWnd, GW_CHILD)) item = ::GetNextDlgTabItem(m_hWnd, focus == m_hWnd ? nullptr : focus, back);
    // Without a visible stop inside, the search goes on among the parent's controls.
    if (item && ::IsWindowVisible(item)) {
      ::SetFocus(item);
      return;
    }
    HWND parent = ::GetParent(m_hWnd);
    item = parent ? ::GetNextDlgTabItem(parent, focus, back) : nullptr;
    if (item) ::SetFocus(item);
    return;
  }
  if (HandleEscapeOrDelete(this, key)) return;
  CTabCtrl::OnKeyDown(key, repeat, flags);
}
