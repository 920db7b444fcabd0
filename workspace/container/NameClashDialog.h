#pragma once
// "Warning: Identical name": asks what becomes of a copy that got the name
// of an item beside it.
#include <windows.h>

#include <string>

#include "classlib/window/WindowLib.h"

class CNameClashDialog : public CDialog {
 public:
  // The answers: the copy is renamed, replaces the other item, or goes.
  static constexpr INT_PTR kRename = IDOK, kReplace = 34011, kCancel = IDCANCEL;
  CNameClashDialog(std::wstring name, CWnd* owner);

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  std::wstring m_name;
};
