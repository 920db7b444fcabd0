#pragma once
// The workspace's save and open dialogs: the explorer form with long names
// and no read-only box, starting in the folder that a "Setup" value of the
// profile remembers (the program's folder when it is empty); the folder of
// the file chosen is remembered there for the next dialog.
#include <windows.h>

#include <string>
#include <vector>

class CWnd;
class CFileDialog;
namespace z4 {
class CProfile;
}

struct FileChoice {
  bool open = false;  // an open dialog (the file must exist); else a save dialog that asks before overwriting
  std::wstring filter;     // "Name|*.ext|...||"
  std::wstring extension;  // added to a name typed without one
  std::wstring name;       // the file name offered (made a valid one here); none: empty
  const wchar_t* folderKey = L"LastLangSavePath";
  int filterIndex = 0;    // the file type shown first (1-based; 0: the first); afterwards the one chosen
  bool multiple = false;  // an open dialog that takes several files
  std::vector<std::wstring> paths;  // afterwards: every file chosen, in the dialog's order
};

// The path chosen (with several files, the first); false when the dialog
// was cancelled.
bool AskFile(CWnd* owner, z4::CProfile* profile, FileChoice& choice, std::wstring& path);
// The same with a dialog of the caller's (a hook of its own), made with
// FileChoiceFlags and the choice's filter and extension.
DWORD FileChoiceFlags(const FileChoice& choice);
bool RunFileChoice(CFileDialog& dialog, z4::CProfile* profile, FileChoice& choice, std::wstring& path);
