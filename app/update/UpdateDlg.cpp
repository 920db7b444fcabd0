/*
 * Runs the update dialog on a thread of its own: it looks up the download folder, reads the
 * offered version, and on OK downloads the setup program, checks its signer and starts it.
 * Downloads run on the dialog's thread and pump a few messages between blocks, so m_busy and
 * m_cancel decide what a click does meanwhile: Cancel only sets the flag, and the download closes
 * the dialog when it stops. ShowUpdateDialog and CloseUpdateDialog share the thread pointer under
 * a mutex, while an atomic flag tells when the dialog has ended.
 */
#include "app/update/UpdateDlg.h"

#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <algorithm>

#include "app/shell/Z4ToolApp.h"
#include "app/update/SetupTrust.h"
#include "app/update/UpdateRules.h"
#include "foundation/texts/ProgramInfo.h"
#include "foundation/texts/Texts.h"
#include "foundation/threads/ThreadStart.h"
#include "resources/ids/tray.h"
#include "resources/ids/windowkit.h"

namespace z4 {
namespace {

constexpr UINT_PTR kCheckTimer = 1;
constexpr UINT_PTR kInstallTimer = 2;
constexpr DWORD kBlock = 1024;
// Cleared by the dialog's thread without the mutex, because CloseUpdateDialog holds that while it
// waits for this flag.
std::atomic<bool> g_dialogRuns{false};
// The dialog's thread: freed by the next start or by the close at the end.
std::mutex g_threadLock;
CWinThread* g_thread = nullptr;

// Character by character with no code page, which is right for ASCII such as a version.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

CString Format1(UINT id, LPCWSTR text) {
  CString out;
  FormatResString(out, id, text);
  return out;
}

}  // namespace

BEGIN_MESSAGE_MAP(CZ4ToolUpdDlg, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

CZ4ToolUpdDlg::CZ4ToolUpdDlg() : CDialog(IDD_UPDATE) {}

CZ4ToolUpdDlg::~CZ4ToolUpdDlg() {
  if (m_smallIcon) ::DestroyIcon(m_smallIcon);
  if (m_largeIcon) ::DestroyIcon(m_largeIcon);
}

void CZ4ToolUpdDlg::DoDataExchange(CDataExchange* dx) { DDX_Check(dx, IDC_UPDATE_AUTO, m_autoUpdate); }

BOOL CZ4ToolUpdDlg::OnInitDialog() {
  // Read before the base call, which moves the member into the check box.
  m_autoUpdate = int(AfxGetApp()->GetProfileInt(kUpdateSection, kUpdateAuto, 1));
  CDialog::OnInitDialog();
  const HINSTANCE instance = AfxGetInstanceHandle();
  m_smallIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_WAITDLG_SMALL), IMAGE_ICON, 16, 16, 0));
  m_largeIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_WAITDLG_LARGE), IMAGE_ICON, 32, 32, 0));
  if (m_smallIcon) ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
  if (m_largeIcon) ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_largeIcon));
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), FALSE);
  SetDefID(IDCANCEL);
  HWND progress = ::GetDlgItem(m_hWnd, IDC_UPDATE_PROGRESS);
  ::EnableWindow(progress, FALSE);
  ::SendMessageW(progress, PBM_SETRANGE32, 0, 100);
  ::SendMessageW(progress, PBM_SETPOS, 0, 0);
  SetInfo(LoadResString(IDS_UPDATE_LOOKING));
  CZ4ToolApp::AppendVersionToTitle(m_hWnd);
  ::SetFocus(::GetDlgItem(m_hWnd, IDCANCEL));
  ::SetTimer(m_hWnd, kCheckTimer, 1, nullptr);
  return FALSE;  // the focus is set
}

// Runs the two long jobs from the message loop, Check only after OnInitDialog has returned. The
// timer is killed first, since both jobs pump messages and another tick would start them again
// inside themselves.
void CZ4ToolUpdDlg::OnTimer(UINT_PTR id) {
  ::KillTimer(m_hWnd, id);
  if (id == kCheckTimer) Check();
  else if (id == kInstallTimer) Install();
}

void CZ4ToolUpdDlg::Check() {
  const CString base = AfxGetApp()->GetProfileString(kUpdateSection, kUpdateBaseUrl, kDefaultUpdateBaseUrl);
  std::vector<uint8_t> body;
  std::optional<std::string> folder;
  if (Download(std::wstring(base) + L"/z4toolurl.txt", body))
    folder = update::CheckFolderAddress(std::string(body.begin(), body.end() - 1));
  if (!folder) return SetInfo(LoadResString(IDS_UPDATE_NO_SITE));
  m_updateBaseUrl = Wide(*folder);
  if (!Download(m_updateBaseUrl + L"/version.txt", body)) return SetInfo(LoadResString(IDS_UPDATE_NO_SITE));
  const std::string offered(body.begin(), body.end() - 1);
  // Only digits and dots: the version becomes part of the setup's file name.
  if (!update::IsVersionText(offered)) return SetInfo(LoadResString(IDS_UPDATE_NO_SITE));
  m_onlineVersion = offered;
  const auto order = update::CompareVersions(Narrow(std::wstring(GetProductVersionText())), offered);
  // Negative means the installed version is the older one, such as 2.1 against 2.2. Versions that
  // cannot be compared get the same message as an up-to-date one.
  if (order && *order < 0) {
    // The body is not read for this; the length is 0 when unknown. 5,000,000 bytes are shown as
    // 4882.
    const uint64_t length = QueryContentLength(m_updateBaseUrl + L"/z4setup.exe");
    CString text;
    FormatResString(text, IDS_UPDATE_OFFER, Wide(offered).c_str(), int(length / 1024));
    SetInfo(text);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), TRUE);
    SetDefID(IDOK);
    ::SetFocus(::GetDlgItem(m_hWnd, IDOK));
  } else {
    SetInfo(Format1(IDS_UPDATE_NOT_NEEDED, Wide(offered).c_str()));
  }
}

// The base class is not called, as it would end the dialog; Install runs from the timer.
void CZ4ToolUpdDlg::OnOK() { ::SetTimer(m_hWnd, kInstallTimer, 1, nullptr); }

void CZ4ToolUpdDlg::Install() {
  // OK is switched off before the download, so the messages pumped there cannot start a second
  // install.
  SetDefID(IDCANCEL);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), FALSE);
  const CString setup = static_cast<CZ4ToolApp*>(AfxGetApp())->GetDataFilePath(nullptr, nullptr, L"Setup");
  const std::wstring file = std::wstring(setup) + L" " + Wide(m_onlineVersion) + L".exe";
  SetInfo(Format1(IDS_UPDATE_SAVING, file.c_str()));
  std::vector<uint8_t> body;
  if (!Download(m_updateBaseUrl + L"/z4setup.exe", body)) return SetInfo(LoadResString(IDS_UPDATE_NO_SITE));
  {
    CFile out;
    CFileException error;
    if (!out.Open(file.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &error)) {
      error.ReportError();
      return;
    }
    out.Write(body.data(), UINT(body.size() - 1));
    out.Close();
  }
  if (::MessageBoxW(m_hWnd, LoadResString(IDS_UPDATE_RESTART), nullptr, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // The name has a space before the version, and with no application name CreateProcessW splits
  // the line at spaces; the quotes keep the path whole.
  const std::wstring quoted = file.find(L' ') != std::wstring::npos ? L"\"" + file + L"\"" : file;
  // An unset signer is empty, and IsTrustedSetup then refuses every file.
  const CString signer = AfxGetApp()->GetProfileString(kUpdateSection, kUpdateSigner, L"");
  if (!IsTrustedSetup(file, std::wstring(signer))) {
    // Never run unchecked: the user is told where the file is.
    CString text = Format1(IDS_UPDATE_FAILED, quoted.c_str());
    text += L"\n\n";
    text += LoadResString(IDS_UPDATE_NOT_TRUSTED);
    ::MessageBoxW(m_hWnd, text, nullptr, MB_OK | MB_ICONEXCLAMATION);
    ::PostMessageW(m_hWnd, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  // CreateProcessW may write into its command line, so it gets a buffer that can be changed.
  std::wstring line = quoted + L" /autoupdate";
  STARTUPINFOW startup{sizeof(startup)};
  PROCESS_INFORMATION process{};
  if (::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup,
                       &process)) {
    if (CWnd* main = AfxGetApp()->m_pMainWnd) main->PostMessage(WM_CLOSE);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);  // the dialog ends without storing the check box
    return;
  }
  LastErrorMessageBox(m_hWnd, IDS_UPDATE_FAILED, quoted.c_str());
  ::PostMessageW(m_hWnd, WM_COMMAND, IDCANCEL, 0);
}

void CZ4ToolUpdDlg::PumpWaiting() {
  MSG msg;
  // At most ten messages a turn, so a busy queue cannot hold up the download.
  for (int i = 0; i < 10 && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(int(msg.wParam));
      return;
    }
    if (!PreTranslateMessage(&msg) && !::IsDialogMessageW(m_hWnd, &msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

uint64_t CZ4ToolUpdDlg::QueryContentLength(const std::wstring& address) {
  std::unique_ptr<CInternetFile> file(m_session.OpenUrl(address));
  return file ? file->ContentLength() : 0;
}

bool CZ4ToolUpdDlg::Download(const std::wstring& address, std::vector<uint8_t>& body) {
  // While this is above 0, neither OnCancel nor WM_CLOSE ends the dialog, so its window outlives
  // the pumping below.
  ++m_busy;
  HWND progress = ::GetDlgItem(m_hWnd, IDC_UPDATE_PROGRESS);
  ::SetDlgItemTextW(m_hWnd, IDC_UPDATE_PROGRESS_TEXT, Format1(IDS_UPDATE_OPENING, address.c_str()));
  bool ok = false;
  std::unique_ptr<CInternetFile> file(m_session.OpenUrl(address));
  update::CBodyAssembler assembler;
  // No Content-Length, or one above the bound: nothing is read.
  if (file && assembler.Begin(file->ContentLength())) {
    ::SendMessageW(progress, PBM_SETRANGE32, 0, LPARAM(assembler.Announced()));
    ::EnableWindow(progress, TRUE);
    uint8_t block[kBlock];
    ok = true;
    for (;;) {
      // One byte more than the room: a longer body shows itself.
      const DWORD want = DWORD(std::min<size_t>(kBlock, assembler.Room() + 1));
      DWORD read = 0;
      if (!file->Read(block, want, read)) {
        ok = false;
        break;
      }
      if (read == 0) break;
      if (!assembler.Append(block, read)) {
        ok = false;  // more than announced
        break;
      }
      ::SendMessageW(progress, PBM_SETPOS, WPARAM(assembler.Received()), 0);
      CString text;
      FormatResString(text, IDS_UPDATE_PERCENT, address.c_str(),
                      double(assembler.Received()) * 100.0 / double(assembler.Announced()));
      ::SetDlgItemTextW(m_hWnd, IDC_UPDATE_PROGRESS_TEXT, text);
      if (m_cancel) {
        ok = false;
        break;
      }
      PumpWaiting();
      if (m_cancel) {
        ok = false;
        break;
      }
    }
    // A connection that ends early can also read 0 bytes, so the body counts only when the
    // announced length has arrived.
    ok = ok && assembler.Complete();
  }
  file.reset();
  ::SendMessageW(progress, PBM_SETPOS, 0, 0);
  ::SetDlgItemTextW(m_hWnd, IDC_UPDATE_PROGRESS_TEXT, L"");
  --m_busy;
  // Comes after the count is lowered, because WindowProc drops a WM_CLOSE that arrives while busy.
  if (m_cancel) ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
  if (!ok) return false;
  body = assembler.TakeBody();
  return true;
}

void CZ4ToolUpdDlg::OnCancel() {
  if (m_busy) {
    m_cancel = true;  // the download ends at its next block and closes the dialog
    return;
  }
  if (UpdateData(TRUE)) AfxGetApp()->WriteProfileInt(kUpdateSection, kUpdateAuto, m_autoUpdate);
  EndDialog(IDCANCEL);
}

BOOL CZ4ToolUpdDlg::PreTranslateMessage(MSG* msg) {
  // Escape and the close box are swallowed during a download; the Cancel button is the way to stop
  // it.
  if (m_busy && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return TRUE;
  if (m_busy && msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == SC_CLOSE) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

LRESULT CZ4ToolUpdDlg::WindowProc(UINT msg, WPARAM w, LPARAM l) {
  // Sent messages bypass PreTranslateMessage, so the close box is caught here too. Windows uses
  // the low four bits of the command itself, hence the mask.
  if (m_busy && msg == WM_SYSCOMMAND && (w & 0xFFF0) == SC_CLOSE) return 0;
  if (msg == WM_CLOSE) {
    // A cancelled download or a started setup: the dialog ends, nothing
    // is stored (only Cancel stores the check box).
    if (!m_busy) EndDialog(IDCANCEL);
    return 0;
  }
  return CDialog::WindowProc(msg, w, l);
}

namespace {
UINT __cdecl UpdateThread(LPVOID) {
  {
    // The inner block destroys the dialog before the flag says that it has ended.
    CZ4ToolUpdDlg dialog;
    dialog.DoModal();
  }
  g_dialogRuns = false;
  return 0;
}
}  // namespace

void ShowUpdateDialog() {
  std::lock_guard<std::mutex> guard(g_threadLock);
  if (g_dialogRuns.exchange(true)) return;                     // one dialog at a time
  if (g_thread) StopThreadWait(&g_thread, kThreadStopWaitMs);  // one that ended
  g_thread = StartThread(UpdateThread, nullptr);
  if (!g_thread) g_dialogRuns = false;
}

namespace {
// Goes to each top-level window of the thread, so an open message box gets it as well as the
// dialog.
BOOL CALLBACK CancelOne(HWND wnd, LPARAM) {
  // A download in progress ends at its next block and then closes.
  ::PostMessageW(wnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  return TRUE;
}
}  // namespace

bool CloseUpdateDialog(DWORD waitMs) {
  std::lock_guard<std::mutex> guard(g_threadLock);
  if (!g_thread) return true;
  const DWORD id = g_thread->m_nThreadID;
  // Asks again every 55 ms, as one cancel may only stop a download. A waitMs of 200 gives up to
  // four rounds, about 220 ms.
  for (DWORD waited = 0; g_dialogRuns.load() && waited < waitMs; waited += 55) {
    if (id) ::EnumThreadWindows(id, CancelOne, 0);
    ::Sleep(55);
  }
  // The thread pointer is kept in this case, so a later call can wait for it again.
  if (g_dialogRuns.load()) return false;  // never cut off: it may hold the heap
  StopThreadWait(&g_thread, kThreadStopWaitMs);
  return true;
}

}  // namespace z4
