/*
 * Runs template dialogs, modal or modeless, and moves values between their controls and variables.
 * Both ways of opening end in a system call made under a CreationGuard; WM_INITDIALOG then reaches
 * OnInitDialog, which fills the controls through UpdateData and DoDataExchange. The OK command
 * runs the same exchange in the saving direction, and a failed field stops it by an exception that
 * UpdateData turns into FALSE.
 */
#include "classlib/window/Dialog.h"

#include "classlib/window/DialogTemplate.h"

namespace {
// Local to this file, so only UpdateData can catch it by type: call Fail only from within an
// exchange that UpdateData started.
struct DataExchangeFailed {};

// Dialogs do their work in the window procedure of their object; the dialog
// procedure answers nothing itself.
INT_PTR CALLBACK Z4DlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
}  // namespace

// Remembers the control even when it is null, so a later Fail never moves the focus to an earlier
// field.
HWND CDataExchange::PrepareCtrl(int id) {
  HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  m_hWndLastControl = h;
  return h;
}

void CDataExchange::Fail() {
  if (m_bSaveAndValidate && m_hWndLastControl) {
    ::SetFocus(m_hWndLastControl);
    wchar_t cls[16] = {};
    ::GetClassNameW(m_hWndLastControl, cls, 16);
    // Selecting the whole text lets the user type over the rejected entry.
    if (!lstrcmpiW(cls, L"Edit")) ::SendMessageW(m_hWndLastControl, EM_SETSEL, 0, -1);
  }
  throw DataExchangeFailed{};
}

void DDX_Control(CDataExchange* dx, int id, CWnd& ctl) {
  // Attaches on the first exchange only; later exchanges in either direction find a window and do
  // nothing.
  if (!ctl.m_hWnd) ctl.SubclassDlgItem(id, dx->m_pDlgWnd);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    // The flag separates a real 0 from an empty or unreadable field. Fail does not return, so
    // value keeps its old content; "-5" arrives as 4294967291 and the cast restores -5.
    BOOL ok = FALSE;
    int v = (int)::GetDlgItemInt(dx->m_pDlgWnd->m_hWnd, id, &ok, TRUE);
    if (!ok) dx->Fail();
    value = v;
  } else {
    ::SetDlgItemInt(::GetParent(h), id, (UINT)value, TRUE);
  }
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    BOOL ok = FALSE;
    // Read as unsigned, 3000000000 is accepted here, while the int overload rejects it.
    UINT v = ::GetDlgItemInt(dx->m_pDlgWnd->m_hWnd, id, &ok, FALSE);
    if (!ok) dx->Fail();
    value = v;
  } else {
    ::SetDlgItemInt(::GetParent(h), id, value, FALSE);
  }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = (int)::SendMessageW(h, BM_GETCHECK, 0, 0);
  else
    ::SendMessageW(h, BM_SETCHECK, value, 0);
}

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOkCommand)
  ON_COMMAND(IDCANCEL, OnCancelCommand)
END_MESSAGE_MAP()

CDialog::CDialog(UINT id, CWnd* parent) : m_nIDHelp(id), m_nIDTemplate(id), m_pParentWnd(parent) {}

HWND CDialog::FindModalOwner() const {
  // A parent object without a window counts as no parent. The result can still be null, and the
  // dialog then has no owner.
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!owner) {
    CWnd* main = wndlib::MainWnd();
    owner = main ? main->m_hWnd : nullptr;
  }
  // A modal dialog is owned by a top-level window, never by a child.
  while (owner && (::GetWindowLongPtrW(owner, GWL_STYLE) & WS_CHILD)) owner = ::GetParent(owner);
  return owner;
}

INT_PTR CDialog::DoModal() {
  DWORD size = 0;
  const DLGTEMPLATE* tpl = wndlib::LoadDialogTemplate(wndlib::ResourceHandle(), MAKEINTRESOURCEW(m_nIDTemplate), &size);
  if (!tpl) return -1;
  return DoModalIndirect(tpl);
}

INT_PTR CDialog::DoModalIndirect(const void* tpl) {
  HWND owner = FindModalOwner();
  // The system would disable the owner, which must not happen to the desktop.
  if (owner == ::GetDesktopWindow()) owner = nullptr;
  // The system disables the owner for the run; the main window, when it is
  // another enabled top-level window, is disabled here.
  CWnd* main = wndlib::MainWnd();
  HWND mainH = main ? main->m_hWnd : nullptr;
  // A main window already disabled, say by an outer modal dialog, is left out, so this run does
  // not enable it too early.
  bool disableMain = mainH && mainH != owner && ::IsWindowEnabled(mainH) && !(::GetWindowLongPtrW(mainH, GWL_STYLE) & WS_CHILD) &&
                     ::GetWindowThreadProcessId(mainH, nullptr) == ::GetCurrentThreadId();
  if (disableMain) ::EnableWindow(mainH, FALSE);
  m_bModal = true;
  INT_PTR r;
  {
    // The system call returns only when the dialog closes, so the guard spans the whole modal run.
    CreationGuard guard(this);
    r = ::DialogBoxIndirectParamW(wndlib::ResourceHandle(), static_cast<const DLGTEMPLATE*>(tpl), owner, Z4DlgProc, 0);
  }
  m_bModal = false;
  if (disableMain) ::EnableWindow(mainH, TRUE);
  // The window is gone by now; dropping a handle still held lets the object run again.
  if (m_hWnd) Detach();
  return r;
}

BOOL CDialog::Create(UINT id, CWnd* parent) {
  m_nIDTemplate = id;
  // A null parent keeps the one given to the constructor.
  if (parent) m_pParentWnd = parent;
  DWORD size = 0;
  const DLGTEMPLATE* tpl = wndlib::LoadDialogTemplate(wndlib::ResourceHandle(), MAKEINTRESOURCEW(id), &size);
  if (!tpl) return FALSE;
  return CreateIndirect(tpl, m_pParentWnd);
}

BOOL CDialog::CreateIndirect(const void* tpl, CWnd* parent) {
  if (parent) m_pParentWnd = parent;
  HWND h;
  {
    CreationGuard guard(this);
    h = ::CreateDialogIndirectParamW(wndlib::ResourceHandle(), static_cast<const DLGTEMPLATE*>(tpl),
                                     m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, Z4DlgProc, 0);
  }
  // Creation can fail after the object took the handle, which would then be stale.
  if (!h && m_hWnd) Detach();
  return h != nullptr;
}

BOOL CDialog::OnWndMsg(UINT msg, WPARAM w, LPARAM l, LRESULT* pResult) {
  if (msg == WM_INITDIALOG) {
    *pResult = OnInitDialog();
    return TRUE;
  }
  return CWnd::OnWndMsg(msg, w, l, pResult);
}

// The TRUE result lets the system focus the first control; an override that sets the focus itself
// returns FALSE.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

// There is no rollback: if the second field fails, the first variable already holds its new value.
BOOL CDialog::UpdateData(BOOL save) {
  CDataExchange dx(this, save);
  try {
    DoDataExchange(&dx);
  } catch (const DataExchangeFailed&) {
    return FALSE;
  }
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Ends modal runs only; a modeless dialog must override OnOK and OnCancel and destroy its window.
void CDialog::EndDialog(int result) {
  if (m_hWnd) ::EndDialog(m_hWnd, result);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  // Keyboard navigation of a modeless dialog (a modal one gets it from the
  // system's own loop).
  if (m_bModal || !m_hWnd) return FALSE;
  // Keys for other windows pass through. TRUE means the message was already processed and must not
  // be dispatched again.
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST &&
      (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd)))
    return ::IsDialogMessageW(m_hWnd, msg);
  return FALSE;
}
