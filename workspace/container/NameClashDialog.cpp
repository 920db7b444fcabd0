/*
 * Puts the clashing name into the dialog's text when it opens and ends the dialog with kReplace
 * when the replace button is clicked. Every other command goes on to the base class, and the
 * caller reads the answer from the dialog's result.
 */
#include "workspace/container/NameClashDialog.h"

#include "resources/ids/treedrag.h"

CNameClashDialog::CNameClashDialog(std::wstring name, CWnd* owner)
    : CDialog(IDD_NAME_CLASH, owner), m_name(std::move(name)) {}

BOOL CNameClashDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // The static's own text is the format; the name goes into it.
  HWND text = ::GetDlgItem(m_hWnd, IDC_NAME_CLASH_TEXT);
  CString format(CWnd::WindowText(text).c_str()), filled;
  filled.Format(format.GetString(), m_name.c_str());
  ::SetWindowTextW(text, filled.GetString());
  return TRUE;
}

BOOL CNameClashDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_NAME_CLASH_REPLACE && HIWORD(wParam) == BN_CLICKED) {
    EndDialog(int(kReplace));
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}
