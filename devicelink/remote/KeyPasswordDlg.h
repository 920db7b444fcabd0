#pragma once
// The dialog that asks for a machine's password (dialog 101 of the kit): a
// prompt (control 1011), a password edit (1001, shows '*', at most 256
// characters), "Unlock" and "Cancel", no caption.
#include <winsock2.h>
#include <windows.h>

#include <string>

#include "foundation/ui/Z4xDialog.h"

constexpr int kKeyPasswordPromptId = 1011;
constexpr int kKeyPasswordEditId = 1001;

class CKeyPasswordDlg : public CZ4xDialog {
 public:
  // No parent: the program's main window owns it.
  explicit CKeyPasswordDlg(const wchar_t* prompt, CWnd* parent = nullptr);
  ~CKeyPasswordDlg() override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  // The entry of the last Unlock; the caller clears it when done.
  std::wstring& Entry() { return m_entry; }

 private:
  std::wstring m_prompt;
  std::wstring m_entry;
};

// Runs the dialog modally, owned by the window given or else the program's
// main window. An empty or null prompt shows the dialog's own text. IDOK
// with the entry in entry (entrySize characters with the NUL), else IDCANCEL.
INT_PTR ShowKeyPasswordDialog(HWND owner, const wchar_t* prompt, wchar_t* entry, int entrySize);
