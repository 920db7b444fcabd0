/*
 * Connects page, sheet and form view objects to the dialogs that the system creates for them. A
 * page hands its own address to the system in its header, and PageDlgProc uses it to attach the
 * object when the window appears. The sheet copies the page headers, then runs PropertySheetW
 * either modally or modeless. While the sheet is open, its notifications reach the page through
 * OnNotify, and OnWndMsg notes how the user ended it. CFormView instead turns a dialog template
 * into a child window.
 */
#include "classlib/window/PropertySheet.h"

#include <cstring>

#include "classlib/window/DialogTemplate.h"

// ---------------------------------------------------------------- pages

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId) {
  m_psp.dwSize = sizeof(m_psp);
  m_psp.hInstance = wndlib::ResourceHandle();
  m_psp.pszTemplate = MAKEINTRESOURCEW(templateId);
  m_psp.pfnDlgProc = PageDlgProc;
  // PageDlgProc gets this address back when the page window is initialised.
  m_psp.lParam = (LPARAM)this;
  if (captionId && m_caption.LoadString(captionId)) {
    m_psp.dwFlags |= PSP_USETITLE;
    // Points into m_caption, so that string must stay unchanged while the header is in use.
    m_psp.pszTitle = m_caption.GetString();
  }
}

// Attaches the page object to its window on the first message that names
// it; from then on the object's window procedure runs and this procedure
// answers nothing.
INT_PTR CALLBACK CPropertyPage::PageDlgProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // Only WM_INITDIALOG carries the page header in its lParam, so earlier messages are left to the
  // system.
  if (msg != WM_INITDIALOG || CWnd::FromHandlePermanent(h)) return FALSE;
  auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(l);
  auto* page = reinterpret_cast<CPropertyPage*>(psp->lParam);
  if (!page || !page->SubclassWindow(h)) return FALSE;
  // Pages with no control id get one from their position, which keeps sibling pages distinct: the
  // third page gets kFirstPageId + 2.
  if (page->m_pSheet && ::GetDlgCtrlID(h) == 0) {
    int index = page->m_pSheet->GetPageIndex(page);
    if (index >= 0) ::SetWindowLongPtrW(h, GWLP_ID, (LONG_PTR)(CPropertySheet::kFirstPageId + index));
  }
  // This WM_INITDIALOG was sent before the object was attached, so it is passed on by hand.
  return (INT_PTR)Z4WndProc(h, msg, w, l);
}

BOOL CPropertyPage::OnNotify(WPARAM w, LPARAM l, LRESULT* pResult) {
  const NMHDR* hdr = reinterpret_cast<const NMHDR*>(l);
  // Only the sheet, the page's parent, sends the codes below; notifications from controls go to
  // the base class.
  if (hdr->hwndFrom == ::GetParent(m_hWnd)) {
    switch (hdr->code) {
      case PSN_SETACTIVE:
        *pResult = OnSetActive() ? 0 : -1;
        return TRUE;
      // The sense is reversed: TRUE in the result keeps the user on this page.
      case PSN_KILLACTIVE:
        *pResult = OnKillActive() ? FALSE : TRUE;
        return TRUE;
      // A refusal keeps the sheet open on the page.
      case PSN_APPLY:
        *pResult = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
        return TRUE;
      case PSN_RESET:
        OnReset();
        *pResult = 0;
        return TRUE;
      default:
        break;
    }
  }
  return CDialog::OnNotify(w, l, pResult);
}

// ---------------------------------------------------------------- sheets

IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

CPropertySheet::CPropertySheet(LPCWSTR caption, CWnd* parent, UINT selectPage)
    : m_caption(caption ? caption : L""), m_pParentWnd(parent) {
  m_psh.dwSize = sizeof(m_psh);
  m_psh.nStartPage = selectPage;
}

// Only the pointer is stored, so the page must outlive its use by the sheet.
void CPropertySheet::AddPage(CPropertyPage* page) {
  page->m_pSheet = this;
  m_pages.push_back(page);
  // An open sheet needs the page at once; otherwise BuildHeader picks it up later.
  if (m_hWnd) {
    HPROPSHEETPAGE hp = ::CreatePropertySheetPageW(&page->m_psp);
    if (hp) ::SendMessageW(m_hWnd, PSM_ADDPAGE, 0, (LPARAM)hp);
  }
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < (int)m_pages.size() ? m_pages[index] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (m_pages[i] == page) return (int)i;
  return -1;
}

int CPropertySheet::GetActiveIndex() const {
  // Before the window exists, the start page stands in for the active one.
  if (!m_hWnd) return (int)m_psh.nStartPage;
  HWND tab = GetTabControl();
  return tab ? (int)::SendMessageW(tab, TCM_GETCURSEL, 0, 0) : -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const {
  if (!m_hWnd) return nullptr;
  HWND h = (HWND)::SendMessageW(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0);
  return h ? dynamic_cast<CPropertyPage*>(CWnd::FromHandlePermanent(h)) : nullptr;
}

BOOL CPropertySheet::SetActivePage(int index) {
  if (!m_hWnd) {
    // A negative index is not refused here: -1 becomes 4294967295, which BuildHeader resets to
    // page 0.
    m_psh.nStartPage = (UINT)index;
    return TRUE;
  }
  return (BOOL)::SendMessageW(m_hWnd, PSM_SETCURSEL, (WPARAM)index, 0);
}

// Rebuilds everything PropertySheetW reads. The header points into m_headers and m_caption, so
// neither may change until that call has taken its copy. The copied page headers still carry the
// addresses of the page objects.
void CPropertySheet::BuildHeader(bool modeless) {
  m_headers.clear();
  for (CPropertyPage* p : m_pages) m_headers.push_back(p->m_psp);
  m_modeless = modeless;
  m_psh.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | (modeless ? PSH_MODELESS : 0);
  m_psh.hInstance = wndlib::ResourceHandle();
  m_psh.pszCaption = m_caption.GetString();
  m_psh.nPages = (UINT)m_headers.size();
  m_psh.ppsp = m_headers.data();
  if (m_psh.nStartPage >= m_psh.nPages) m_psh.nStartPage = 0;
}

INT_PTR CPropertySheet::DoModal() {
  // An object can show one sheet at a time, and a sheet without pages is refused.
  if (m_hWnd || m_pages.empty()) return -1;
  BuildHeader(false);
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!owner) {
    CWnd* main = wndlib::MainWnd();
    owner = main ? main->m_hWnd : nullptr;
  }
  while (owner && (::GetWindowLongPtrW(owner, GWL_STYLE) & WS_CHILD)) owner = ::GetParent(owner);
  // The owner is now a top-level window or null, as a child window cannot own the sheet.
  m_psh.hwndParent = owner;
  // Stays in force if the sheet ends without OnWndMsg seeing a button.
  m_modalResult = IDCANCEL;
  INT_PTR r;
  {
    CreationGuard guard(this);
    r = ::PropertySheetW(&m_psh);
  }
  // Clears a handle left over from the closed sheet, so that DoModal can run again.
  if (m_hWnd) Detach();
  // The system answers 0 for an OK with no page marked changed, so the
  // button that ended the sheet decides.
  if (r < 0) return -1;
  // OK on an untouched sheet gives r = 0, and the IDOK recorded by OnWndMsg is returned.
  return r > 0 ? IDOK : m_modalResult;
}

BOOL CPropertySheet::Create(CWnd* parent) {
  if (m_hWnd || m_pages.empty()) return FALSE;
  if (parent) m_pParentWnd = parent;
  BuildHeader(true);
  m_psh.hwndParent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  INT_PTR r;
  {
    CreationGuard guard(this);
    r = ::PropertySheetW(&m_psh);
  }
  // A modeless call returns while the sheet is open, so on success the handle stays attached.
  if (r <= 0 && m_hWnd) Detach();
  return r > 0;
}

BOOL CPropertySheet::OnWndMsg(UINT msg, WPARAM w, LPARAM l, LRESULT* pResult) {
  if (msg == WM_INITDIALOG) {
    // The system builds the tab control, the buttons and the first page here.
    *pResult = Default();
    OnInitDialog();
    return TRUE;
  }
  // The choice is recorded before the base class handles the message, because that handling may
  // close the sheet.
  if (msg == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL))
    m_modalResult = LOWORD(w);
  else if (msg == WM_CLOSE || (msg == WM_SYSCOMMAND && (w & 0xFFF0) == SC_CLOSE))
    m_modalResult = IDCANCEL;
  return CWnd::OnWndMsg(msg, w, l, pResult);
}

BOOL CPropertySheet::PreTranslateMessage(MSG* msg) {
  // A modal sheet has its own message loop inside PropertySheetW. A modeless one depends on the
  // thread's loop, so keys such as Tab and Enter must be offered to it here.
  if (!m_modeless || !m_hWnd) return FALSE;
  if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
  return (BOOL)::SendMessageW(m_hWnd, PSM_ISDIALOGMESSAGE, 0, (LPARAM)msg);
}

// ---------------------------------------------------------------- form views

IMPLEMENT_DYNAMIC(CFormView, CDialog)

BOOL CFormView::Create(CWnd* parent, const RECT& rect, UINT id) {
  // A child window needs a parent, and an object already attached cannot be created twice.
  if (m_hWnd || !parent) return FALSE;
  DWORD size = 0;
  const DLGTEMPLATE* tpl = wndlib::LoadDialogTemplate(wndlib::ResourceHandle(), MAKEINTRESOURCEW(m_nIDTemplate), &size);
  if (!tpl) return FALSE;
  // Builds a changed copy of the template: the frame and popup styles go, the child styles come
  // in. DS_CONTROL lets Tab move between the form's controls and the parent's.
  std::vector<BYTE> child = wndlib::SetDialogTemplateStyle(
      tpl, size, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
      WS_CHILD | WS_VISIBLE | DS_CONTROL);
  if (child.empty() || !CreateIndirect(child.data(), parent)) return FALSE;
  // The id comes from the caller, so it is set once the window exists.
  SetDlgCtrlID((int)id);
  ::SetWindowPos(m_hWnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}
