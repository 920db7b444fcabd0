/*
 * Asks for a short password in a modal dialog, copies it to the caller on OK, and clears the
 * dialog's own copy on destruction.
 */
#include "server/access/PasswordDlg.h"

#include "resources/ids/access.h"

CPasswordDlg::CPasswordDlg(CWnd* parent) : CDialog(IDD_PASSWORDDLG, parent) {}

CPasswordDlg::~CPasswordDlg() {
  SecureZeroMemory(m_password, sizeof m_password);
}

BOOL CPasswordDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ::SendDlgItemMessageW(m_hWnd, IDC_LOGON_PASSWORD, EM_SETPASSWORDCHAR, L'*', 0);
  ::SendDlgItemMessageW(m_hWnd, IDC_LOGON_PASSWORD, EM_LIMITTEXT, kMaxLength, 0);
  return TRUE;
}

void CPasswordDlg::OnOK() {
  HWND edit = ::GetDlgItem(m_hWnd, IDC_LOGON_PASSWORD);
  ::GetWindowTextW(edit, m_password, kMaxLength + 1);
  ::SetWindowTextW(edit, L"");
  EndDialog(IDOK);
}

bool AskShortPassword(HWND owner, std::wstring& entered) {
  CPasswordDlg dlg(owner ? CWnd::FromHandle(owner) : nullptr);
  if (dlg.DoModal() != IDOK) return false;
  // Reached only after OK; on cancel the caller's string keeps its old value.
  entered = dlg.m_password;
  return true;
}
