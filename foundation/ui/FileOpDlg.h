#pragma once
// What a file load or save shows when it fails: retry, ignore, load the
// backup, or end the program.
#include <windows.h>

#include <string>

#include "classlib/core/ClFileException.h"
#include "classlib/window/WindowLib.h"

// The parts of a file exception that the dialog shows.
struct FileErrorInfo {
  enum Cause { kNone = 0, kGeneric = 1, kFileNotFound = 2 };
  int cause = kNone;
  LONG osError = 0;       // for a generic error: the string id of its text
  std::wstring fileName;
  std::wstring message;   // the exception's own error message
};

// What the dialog shows of a file exception: its cause, its Windows error,
// the file's name and the exception's own message (up to 4096 characters).
FileErrorInfo FileErrorFromException(const CFileException& error);

// The answers: 0 close the program, 1 ignore, 2 retry, 3 load the backup.
enum FileErrorResult { kFileErrorClose = 0, kFileErrorIgnore = 1, kFileErrorRetry = 2, kFileErrorBackup = 3 };

class CFileOpDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  // mode: non-zero = load, 0 = save.
  CFileOpDlg(UINT mode, const FileErrorInfo& error, CWnd* parent);
  UINT m_mode;
  std::wstring m_fileName;
  std::wstring m_message;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
  void OnBackup();
  void OnCloseProgram();
};

// For loads. With checkBackup, a missing file that has no backup is not an
// error: 1 at once, nothing shown.
int ShowFileOpError(const FileErrorInfo& error, CWnd* parent, bool checkBackup);
// For saves. partialFile names the file that the failed save itself created
// (its ".tmp" file); only that file is deleted, never the file named in the
// error, which may be the live data file.
int ShowFileSaveError(const FileErrorInfo& error, CWnd* parent, LPCWSTR partialFile = nullptr);

// The same for a caught file exception (what the loaders and savers catch).
// The exception stays the caller's to delete.
int ShowFileOpError(const CFileException* error, CWnd* parent, bool checkBackup);
int ShowFileSaveError(const CFileException* error, CWnd* parent, LPCWSTR partialFile = nullptr);

// The bitmap writer's file errors (installed as its handler when the kit is
// linked): true when the user chose Retry.
bool AskRetryOnBitmapSaveError(LPCWSTR path, DWORD error);

// What ends the process after the user confirmed closing (tests replace it).
void SetFileErrorExitHandler(void (*handler)());

class CPresetNameDlg : public CDialog {
 public:
  explicit CPresetNameDlg(CWnd* parent);
  std::wstring m_name;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
};
