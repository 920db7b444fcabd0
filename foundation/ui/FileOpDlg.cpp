#include "foundation/ui/FileOpDlg.h"

#include "foundation/imaging/DibWriter.h"
#include "foundation/texts/FileHelpers.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/windowkit.h"

namespace {
void ExitAtOnce() { ::TerminateProcess(::GetCurrentProcess(), 1); }
void (*g_exitHandler)() = ExitAtOnce;

std::wstring Text(UINT id) { return std::wstring(LoadResString(id).GetString()); }

// The backup that the dialog offers: none when the file has no backup name
// (a path too long for one, or a ".bak" file itself) or the backup is missing.
bool HasBackup(const std::wstring& path) {
  if (path.empty()) return false;
  CString backup = GetBackupFileName(path.c_str());
  return !backup.IsEmpty() && FileExists(backup);
}

RECT ItemRect(HWND dlg, int id) {
  RECT r{};
  HWND h = ::GetDlgItem(dlg, id);
  ::GetWindowRect(h, &r);
  ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::wstring SystemErrorText(DWORD code) {
  wchar_t buf[512] = {};
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf, 512, nullptr);
  while (n > 0 && (buf[n - 1] == L'\r' || buf[n - 1] == L'\n' || buf[n - 1] == L' ')) --n;
  return std::wstring(buf, n);
}

void MoveItem(HWND dlg, int id, int left, int top) {
  ::SetWindowPos(::GetDlgItem(dlg, id), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
}  // namespace

void SetFileErrorExitHandler(void (*handler)()) { g_exitHandler = handler ? handler : ExitAtOnce; }

BEGIN_MESSAGE_MAP(CFileOpDlg, CDialog)
  ON_WM_CTLCOLOR()
  ON_COMMAND(IDC_FILEOPDLG_BACKUP, OnBackup)
  ON_COMMAND(IDC_FILEOPDLG_CLOSE, OnCloseProgram)
END_MESSAGE_MAP()

CFileOpDlg::CFileOpDlg(UINT mode, const FileErrorInfo& e, CWnd* parent)
    : CDialog(IDD_FILEOPDLG, parent), m_mode(mode), m_fileName(e.fileName) {
  if (e.cause == FileErrorInfo::kGeneric) {
    // The number of a generic error names a string of the program; when
    // there is none, the system's text for it is more use than nothing.
    std::wstring second = e.osError > 0 ? Text((UINT)e.osError) : std::wstring();
    if (second.empty() && e.osError > 0) second = SystemErrorText((DWORD)e.osError);
    m_message = e.fileName + L"\n" + second;
  } else
    m_message = e.message.substr(0, 4096);
}

BOOL CFileOpDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  std::wstring format = Text(IDS_FILEOP_FORMAT);
  std::wstring verb = Text(m_mode ? IDS_FILEOP_LOAD : IDS_FILEOP_SAVE);
  // The format has two %s: the verb, then the message.
  std::wstring text;
  size_t first = format.find(L"%s");
  size_t second = first == std::wstring::npos ? std::wstring::npos : format.find(L"%s", first + 2);
  if (second != std::wstring::npos)
    text = format.substr(0, first) + verb + format.substr(first + 2, second - first - 2) + m_message + format.substr(second + 2);
  else
    text = format + m_message;
  bool backup = m_mode && HasBackup(m_fileName);
  if (backup) text += Text(IDS_FILEOP_BACKUP_FOUND);
  text += Text(IDS_FILEOP_HOW_CONTINUE);
  SetDlgItemText(IDC_FILEOPDLG_TEXT, text.c_str());

  HWND dlg = m_hWnd;
  if (m_mode && !backup) {
    ::ShowWindow(::GetDlgItem(dlg, IDC_FILEOPDLG_BACKUP), SW_HIDE);
    RECT retry = ItemRect(dlg, IDOK), close = ItemRect(dlg, IDC_FILEOPDLG_CLOSE), ignore = ItemRect(dlg, IDCANCEL);
    int w = ignore.right - ignore.left;
    MoveItem(dlg, IDCANCEL, (retry.left + close.right) / 2 - w / 2, ignore.top);
  } else if (!m_mode) {
    RECT close = ItemRect(dlg, IDC_FILEOPDLG_CLOSE), ignore = ItemRect(dlg, IDCANCEL);
    ::ShowWindow(::GetDlgItem(dlg, IDC_FILEOPDLG_BACKUP), SW_HIDE);
    ::ShowWindow(::GetDlgItem(dlg, IDC_FILEOPDLG_CLOSE), SW_HIDE);
    MoveItem(dlg, IDCANCEL, close.left, close.top);
    MoveItem(dlg, IDC_FILEOPDLG_BACKUP, ignore.left, ignore.top);
    MoveItem(dlg, IDC_FILEOPDLG_CLOSE, ignore.left, ignore.top);
  }
  return TRUE;
}

HBRUSH CFileOpDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT type) {
  if (wnd && wnd->GetDlgCtrlID() == IDC_FILEOPDLG_TEXT) {
    dc->SetBkMode(TRANSPARENT);
    return (HBRUSH)::GetStockObject(NULL_BRUSH);
  }
  return CDialog::OnCtlColor(dc, wnd, type);
}

void CFileOpDlg::OnOK() { EndDialog(kFileErrorRetry); }
void CFileOpDlg::OnCancel() { EndDialog(kFileErrorIgnore); }
void CFileOpDlg::OnBackup() { EndDialog(kFileErrorBackup); }
void CFileOpDlg::OnCloseProgram() { EndDialog(kFileErrorClose); }

static int RunFileDialog(UINT mode, const FileErrorInfo& e, CWnd* parent) {
  for (;;) {
    CFileOpDlg dlg(mode, e, parent);
    INT_PTR r = dlg.DoModal();
    if (r != kFileErrorClose) return r < 0 ? kFileErrorIgnore : (int)r;
    HWND owner = parent ? parent->m_hWnd : nullptr;
    if (ResMessageBox(owner, IDS_FILEOP_CONFIRM_CLOSE, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDYES) {
      g_exitHandler();
      return kFileErrorClose;  // only when a test replaced the exit
    }
  }
}

int ShowFileOpError(const FileErrorInfo& e, CWnd* parent, bool checkBackup) {
  if (checkBackup && e.cause == FileErrorInfo::kFileNotFound && !HasBackup(e.fileName)) return kFileErrorIgnore;
  return RunFileDialog(1, e, parent);
}

int ShowFileSaveError(const FileErrorInfo& e, CWnd* parent, LPCWSTR partialFile) {
  if (partialFile && *partialFile) ::DeleteFileW(partialFile);
  return RunFileDialog(0, e, parent);
}

FileErrorInfo FileErrorFromException(const CFileException& error) {
  FileErrorInfo info;
  info.cause = error.m_cause;
  info.osError = error.m_lOsError;
  info.fileName = (LPCWSTR)error.m_strFileName;
  std::wstring text(4097, L'\0');
  if (error.GetErrorMessage(text.data(), (UINT)text.size(), nullptr)) info.message = text.c_str();
  return info;
}

int ShowFileOpError(const CFileException* error, CWnd* parent, bool checkBackup) {
  return ShowFileOpError(error ? FileErrorFromException(*error) : FileErrorInfo{}, parent, checkBackup);
}

int ShowFileSaveError(const CFileException* error, CWnd* parent, LPCWSTR partialFile) {
  return ShowFileSaveError(error ? FileErrorFromException(*error) : FileErrorInfo{}, parent, partialFile);
}

CPresetNameDlg::CPresetNameDlg(CWnd* parent) : CDialog(IDD_PRESETNAMEDLG, parent) {}

void CPresetNameDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, IDC_PRESETNAME_EDIT, m_name);
  DDV_MaxChars(dx, m_name, 100);
}

// The bitmap writer asks the user through the same dialog, with the main
// window as parent; Retry writes the file again. The writer cannot tell
// whether its file was created before the error (a file that could not even
// be opened may be someone else's), so nothing is deleted.
bool AskRetryOnBitmapSaveError(LPCWSTR path, DWORD error) {
  CFileException e(CFileException::OsErrorToException((LONG)error), (LONG)error, path);
  return ShowFileSaveError(&e, wndlib::MainWnd(), nullptr) == kFileErrorRetry;
}

namespace {
[[maybe_unused]] const bool g_bitmapSaveErrors = (SetFileSaveErrorHandler(AskRetryOnBitmapSaveError), true);
}  // namespace
