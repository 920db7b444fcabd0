/*
 * Asks for a password in a modal dialog and hands the entry to a caller's buffer.
 * ShowKeyPasswordDialog wraps the owner window, runs CKeyPasswordDlg and copies its entry; OnOK
 * collects the text, and the edit control, temporary buffer and stored entry are each cleared
 * after use.
 */
#include "devicelink/remote/KeyPasswordDlg.h"

#include <cwchar>
#include <vector>

#include "resources/ids/unlock.h"

// A changed resource id stops the build here instead of leaving calls that address the wrong
// control.
static_assert(kKeyPasswordPromptId == IDC_KEYPASSWORD_PROMPT && kKeyPasswordEditId == IDC_KEYPASSWORD_EDIT);

namespace {
constexpr int kMaxPassword = 256;

// A parent that stands for a window handle of any thread, so that the
// dialog is owned by the main window also when a port task thread asks.
class COwnerWnd : public CWnd {
 public:
  explicit COwnerWnd(HWND h) { m_hWnd = h; }
  // The CWnd destructor destroys a window it still holds, so without this the owner's window would
  // close with the wrapper.
  ~COwnerWnd() override { m_hWnd = nullptr; }
};
}  // namespace

CKeyPasswordDlg::CKeyPasswordDlg(const wchar_t* prompt, CWnd* parent)
    : CZ4xDialog(IDD_KEYPASSWORD, parent), m_prompt(prompt ? prompt : L"") {}

CKeyPasswordDlg::~CKeyPasswordDlg() {
  SecureZeroMemory(m_entry.data(), m_entry.size() * sizeof(wchar_t));
}

BOOL CKeyPasswordDlg::OnInitDialog() {
  CZ4xDialog::OnInitDialog();
  if (!m_prompt.empty()) ::SetDlgItemTextW(m_hWnd, kKeyPasswordPromptId, m_prompt.c_str());
  ::SendDlgItemMessageW(m_hWnd, kKeyPasswordEditId, EM_LIMITTEXT, kMaxPassword, 0);
  return TRUE;
}

void CKeyPasswordDlg::OnOK() {
  std::vector<wchar_t> text(kMaxPassword + 1, L'\0');
  ::GetDlgItemTextW(m_hWnd, kKeyPasswordEditId, text.data(), int(text.size()));
  m_entry = text.data();
  SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
  ::SetDlgItemTextW(m_hWnd, kKeyPasswordEditId, L"");
  CZ4xDialog::OnOK();
}

INT_PTR ShowKeyPasswordDialog(HWND owner, const wchar_t* prompt, wchar_t* entry, int entrySize) {
  if (!entry || entrySize < 1) return IDCANCEL;
  entry[0] = 0;
  COwnerWnd parent(owner);
  CKeyPasswordDlg dialog(prompt, owner ? &parent : nullptr);
  if (dialog.DoModal() != IDOK) return IDCANCEL;
  wcsncpy(entry, dialog.Entry().c_str(), size_t(entrySize - 1));
  // wcsncpy writes no NUL when the entry fills the space, so the last character is set explicitly.
  entry[entrySize - 1] = 0;
  return IDOK;
}
