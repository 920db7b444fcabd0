#pragma once
// Answers the system's save or open dialog of this thread (found by its file
// types list) with a file name in the folder it shows, and records what the
// dialog showed; a dialog that does not close is cancelled after about ten
// seconds, so that a test never waits for ever.
#include <windows.h>
#include <commdlg.h>
#include <dlgs.h>

#include <string>

#include "tests/window/WindowHarness.h"

namespace wintest {

// What the file dialog showed when it was answered.
struct FileDialogSeen {
  std::wstring folder, name;
  int filterIndex = 0;  // the file type shown (1-based)
  bool stuck = false;
};

// Two paths name the same file, whichever slashes and letter case they use.
inline bool SamePath(std::wstring a, std::wstring b) {
  for (std::wstring* s : {&a, &b})
    for (wchar_t& c : *s)
      if (c == L'/') c = L'\\';
  return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

inline std::wstring DialogText(HWND dialog, UINT message) {
  wchar_t text[MAX_PATH * 2] = {};
  SendMessageW(dialog, message, MAX_PATH * 2, reinterpret_cast<LPARAM>(text));
  return text;
}

class CFileDialogAnswer {
 public:
  CFileDialogAnswer(const std::wstring& name, FileDialogSeen& seen)
      : m_driver(cmb1, {[this, name, &seen](HWND dlg) {
                          seen.folder = DialogText(dlg, CDM_GETFOLDERPATH);
                          seen.name = DialogText(dlg, CDM_GETSPEC);
                          seen.filterIndex = int(SendDlgItemMessageW(dlg, cmb1, CB_GETCURSEL, 0, 0)) + 1;
                          for (int id : {cmb13, edt1})
                            if (GetDlgItem(dlg, id)) SetDlgItemTextW(dlg, id, name.c_str());
                          PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                       (LPARAM)GetDlgItem(dlg, IDOK));
                          return true;
                        },
                        [this, &seen](HWND dlg) {
                          if (++m_ticks < 250) return false;
                          seen.stuck = true;
                          PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
                          return true;
                        }}) {}

 private:
  int m_ticks = 0;
  DialogDriver m_driver;
};

}  // namespace wintest
