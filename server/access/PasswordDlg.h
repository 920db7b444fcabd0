#pragma once
// "Please enter the password": a short password (at most six characters,
// every letter a capital) that the caller compares itself.
#include <windows.h>

#include <string>

#include "classlib/window/WindowLib.h"

class CPasswordDlg : public CDialog {
 public:
  static constexpr int kMaxLength = 6;
  explicit CPasswordDlg(CWnd* parent);
  ~CPasswordDlg() override;
  // After IDOK: the entry. Wiped with the dialog.
  WCHAR m_password[kMaxLength + 1] = {};

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
};

// Asks with the dialog over the owner; false when cancelled. The caller
// wipes `entered` after comparing it.
bool AskShortPassword(HWND owner, std::wstring& entered);
