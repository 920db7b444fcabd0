// The client header needs winsock2.h ahead of windows.h.
#include <winsock2.h>

#include "protolog/browser/Pro2LogBrowser.h"

#include <commctrl.h>
#include <shellapi.h>

#include <vector>

#include "devicelink/client/Z4ToolClient.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/profile/Profile.h"
#include "foundation/profile/ProfileKeys.h"
#include "foundation/texts/ProgramInfo.h"
#include "foundation/texts/Texts.h"
#include "foundation/ui/Placement.h"
#include "protolog/lines/LogHeaderLabels.h"
#include "protolog/logwnd/ProgramLogTexts.h"
#include "protolog/records/Pro2LogFile.h"
#include "resources/ids/logbrowser.h"
#include "resources/ids/logtexts.h"
#include "welddata/object/WeldSettings.h"

// Previews log files inside the system's open dialog, which stays up until it is cancelled.
// CPro2LogBrowser reacts to the dialog's notifications: a change of file name reads the header,
// then fills either the labels and preview or the answer text, and a change of folder is stored
// for the next start. COpenFileDlg subclasses the surrounding frame and handles its timers and
// commands, calling back into the browser. After OnInitDone the first timer restores the placement
// and starts the second, which retries SelectInitialFile until it is done. Language and group
// display changes are stored first, then the program is started again.
IMPLEMENT_DYNAMIC(COpenFileDlg, CWnd)
IMPLEMENT_DYNAMIC(CPro2LogBrowser, CFileDialog)

namespace {

constexpr wchar_t kBrowserPath[] = L"Pro2LogBrowserPath";
constexpr wchar_t kPlacementEntry[] = L"LogBrowserPos";
constexpr UINT kFirstLanguage = 33001, kLastLanguage = 33100;
// The system dialog's controls the browser does without: read-only box,
// Open (Enter in the name box shows the file named) and Help.
constexpr int kHiddenControls[] = {1040, IDOK, 1038};
constexpr int kShellView = 1121;

bool IsFile(const CString& path) {
  // An empty path, a missing file and a folder all give false.
  const DWORD a = ::GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

CString FolderOf(const CString& path) {
  const int slash = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
  // For C:\logs\a.log the last slash is at 7, so this gives C:\logs and NameOf gives a.log.
  return slash > 0 ? path.Left(slash) : CString();
}
CString NameOf(const CString& path) {
  const int slash = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
  // Without a slash ReverseFind gives -1, so Mid(0) returns the whole text.
  return path.Mid(slash + 1);
}

// The header of a log file, short headers padded with zeros: 0, else the
// text that says why the file shows nothing (it cannot be read, or it starts
// with no log file magic).
UINT ReadHeader(const CString& path, PRO2LOGHEADER& header) {
  // Sharing write and delete access lets a log be opened while another process still writes it.
  HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return IDS_PLOG_BROWSER_UNREADABLE;
  std::vector<uint8_t> image(kHeaderPlcLogSize, 0);
  DWORD read = 0;
  const BOOL ok = ::ReadFile(file, image.data(), DWORD(image.size()), &read, nullptr);
  ::CloseHandle(file);
  if (!ok) return IDS_PLOG_BROWSER_UNREADABLE;
  // At least 8 bytes must really come from the file before the header size is derived from them.
  // What follows may be padding, since the parser is given the size of the header and not the
  // count read.
  if (read < 8) return IDS_PLOG_BROWSER_NOT_A_LOG;
  const size_t size = Pro2LogHeaderSize(reinterpret_cast<const char*>(image.data()));
  size_t used = 0;
  return size && ParsePro2LogHeader(image.data(), size, header, used) ? 0 : IDS_PLOG_BROWSER_NOT_A_LOG;
}

struct ClassSearch {
  LPCWSTR name;
  HWND found;
};

BOOL CALLBACK MatchClass(HWND wnd, LPARAM l) {
  auto* s = reinterpret_cast<ClassSearch*>(l);
  wchar_t name[64];
  // The comparison ignores case. FALSE ends the enumeration, so the first match is the one kept.
  if (::GetClassNameW(wnd, name, 64) && ::lstrcmpiW(name, s->name) == 0) {
    s->found = wnd;
    return FALSE;
  }
  return TRUE;
}

// The child window of a class, anywhere below a window.
HWND FindDescendant(HWND parent, LPCWSTR className) {
  ClassSearch search{className, nullptr};
  ::EnumChildWindows(parent, MatchClass, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK SendOn(HWND child, LPARAM l) {
  // EnumChildWindows visits nested children too, and TRUE keeps it going. SendMessageW returns
  // only after the child has handled the message, so the MSG can live on the caller's stack.
  const MSG* m = reinterpret_cast<const MSG*>(l);
  ::SendMessageW(child, m->message, m->wParam, m->lParam);
  return TRUE;
}

int FindListItem(HWND list, const CString& text) {
  LVFINDINFOW find{};
  // Searches from the first item for one whose whole text matches; -1 means there is none.
  find.flags = LVFI_STRING;
  find.psz = text;
  return int(::SendMessageW(list, LVM_FINDITEMW, WPARAM(-1), reinterpret_cast<LPARAM>(&find)));
}

}  // namespace

// --- the browser

CPro2LogBrowser::CPro2LogBrowser(const LogBrowserHost& host, LPCWSTR file)
    : CFileDialog(
          TRUE, nullptr, nullptr,
          OFN_HIDEREADONLY | OFN_ENABLETEMPLATE | OFN_LONGNAMES | OFN_DONTADDTORECENT | OFN_ENABLESIZING,
          LoadResString(IDS_PLOG_BROWSER_FILTER)),
      m_host(host),
      m_frame(this) {
  m_ofn.FlagsEx = OFN_EX_NOPLACESBAR;
  SetTemplate(IDD_LOG_BROWSER);
  m_title = LoadResString(IDS_PLOG_BROWSER_TITLE);
  // The start path comes from the file argument if there is one, else from the stored folder, else
  // from the program folder.
  if (m_host.profile) m_startPath = m_host.profile->GetString(z4::profile::kPaths, kBrowserPath, L"").c_str();
  if (file && *file) {
    m_startPath = file;
    // Only an existing file turns preselection on; a folder just becomes the initial folder.
    if (IsFile(m_startPath)) {
      m_initialFile = m_startPath;
      ::lstrcpynW(m_ofn.lpstrFile, m_initialFile, int(kMaxPath));
      m_preselect = true;
    }
  }
  // A file named at the start that is of none of the log types is listed
  // with all files (the last type).
  if (m_preselect && TypeOfName(m_initialFile.GetString()) == 0 && TypeCount() > 0)
    m_ofn.nFilterIndex = DWORD(TypeCount());
  if (m_startPath.IsEmpty()) m_startPath = z4::ProgramFolder().c_str();
  SetInitialFolder(m_preselect ? FolderOf(m_startPath) : m_startPath);
}

CPro2LogBrowser::~CPro2LogBrowser() {
  // The icons are loaded without LR_SHARED, so they belong to this object and must be destroyed
  // here.
  if (m_smallIcon) ::DestroyIcon(m_smallIcon);
  if (m_bigIcon) ::DestroyIcon(m_bigIcon);
}

INT_PTR CPro2LogBrowser::DoModal() {
  // The focus is noted before the dialog takes it; the window may be gone by the time the dialog
  // ends, hence the IsWindow test.
  HWND focus = ::GetFocus();
  const INT_PTR result = CFileDialog::DoModal();
  if (focus && ::IsWindow(focus)) ::SetFocus(focus);
  return result;
}

void CPro2LogBrowser::OnInitDone() {
  HWND frame = GetFrame();
  // The frame must be subclassed before the timers below are set, because COpenFileDlg::WindowProc
  // is what handles them.
  m_frame.SubclassWindow(frame);
  for (int id : kHiddenControls) HideControl(id);

  // The preview takes the placeholder's place.
  HWND area = ::GetDlgItem(m_hWnd, IDC_LOG_BROWSER_PREVIEW_AREA);
  RECT r{};
  if (area) {
    ::GetWindowRect(area, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    ::DestroyWindow(area);
  }
  // The rectangle was taken in the template's client coordinates before the placeholder was
  // destroyed. Without a placeholder it stays empty and the preview starts with no size.
  m_preview.CreateList(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, r, this, IDC_LOG_BROWSER_PREVIEW);
  RECT client, preview;
  ::GetClientRect(frame, &client);
  ::GetWindowRect(m_preview.m_hWnd, &preview);
  ::MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&preview), 2);
  // Both margins are measured once in the frame's client coordinates and kept for every later
  // resize. A client width of 800 with the preview ending at 790 gives a right margin of 10.
  m_rightMargin = client.right - preview.right;
  m_bottomMargin = client.bottom - preview.bottom;

  HINSTANCE module = ::GetModuleHandleW(nullptr);
  m_bigIcon = HICON(::LoadImageW(module, MAKEINTRESOURCEW(1000), IMAGE_ICON, 32, 32, 0));
  m_smallIcon = HICON(::LoadImageW(module, MAKEINTRESOURCEW(1001), IMAGE_ICON, 16, 16, 0));
  if (m_bigIcon) ::SendMessageW(frame, WM_SETICON, ICON_BIG, LPARAM(m_bigIcon));
  if (m_smallIcon) ::SendMessageW(frame, WM_SETICON, ICON_SMALL, LPARAM(m_smallIcon));

  // A window of its own: no parent, no owner.
  ::SetParent(frame, nullptr);
  ::SetWindowLongPtrW(frame, GWLP_HWNDPARENT, 0);
  ::SetTimer(frame, COpenFileDlg::kPlacementTimer, 1, nullptr);
  ::SetTimer(frame, COpenFileDlg::kReconnectTimer, 1000, nullptr);
}

void CPro2LogBrowser::OnTemplateSize(int, int) {
  // Size messages can arrive before OnInitDone has created the preview and measured the margins.
  if (!m_preview.m_hWnd) return;
  HWND frame = GetFrame();
  RECT client, preview;
  ::GetClientRect(frame, &client);
  ::GetWindowRect(m_preview.m_hWnd, &preview);
  ::MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&preview), 2);
  // The top left corner stays put and only the size follows the frame: a client width of 1000, a
  // margin of 10 and a left edge at 10 give 980. A frame too small for the margins gives a
  // negative value, which is raised to 0 below.
  const int width = client.right - m_rightMargin - preview.left;
  const int height = client.bottom - m_bottomMargin - preview.top;
  ::SetWindowPos(m_preview.m_hWnd, nullptr, 0, 0, std::max(width, 0), std::max(height, 0),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (HWND answer = ::GetDlgItem(m_hWnd, IDC_LOG_BROWSER_ANSWER)) {
    RECT a;
    ::GetWindowRect(answer, &a);
    ::SetWindowPos(answer, nullptr, 0, 0, std::max(width, 0), a.bottom - a.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

bool CPro2LogBrowser::SelectInitialFile() {
  if (!m_preselect) return true;
  HWND frame = GetFrame();
  // The shell view and its list by their ids, else by their classes (the
  // ids are the system's own and not the same everywhere).
  HWND view = ::GetDlgItem(frame, kShellView);
  if (!view) view = FindDescendant(frame, L"SHELLDLL_DefView");
  HWND list = view ? ::GetDlgItem(view, 1) : nullptr;
  if (view && !list) list = FindDescendant(view, WC_LISTVIEWW);
  // A list that is missing or still empty counts as one try. The first 99 tries return false so
  // that the timer asks again; the hundredth ends preselection.
  if (!list || ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) <= 0) {
    // Give up after a bound: the file list may never show the file.
    if (++m_tries < kPreselectTries) return false;
    m_preselect = false;
    return true;
  }
  const CString name = NameOf(m_initialFile);
  int item = FindListItem(list, name);
  // The list may show names without their extension, so a.b.log is looked for again as a.b. A name
  // whose only dot comes first is not shortened, as that would leave an empty text.
  if (item < 0 && name.ReverseFind(L'.') > 0) item = FindListItem(list, name.Left(name.ReverseFind(L'.')));
  if (item >= 0) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(list, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&state));
    ::SendMessageW(list, LVM_ENSUREVISIBLE, item, FALSE);
    ::SetFocus(list);
  }
  // Preselection ends here even when no item matched, so a filled list is searched only once.
  m_preselect = false;
  return true;
}

void CPro2LogBrowser::SetLabel(int id, const std::wstring& text) {
  ::SetDlgItemTextW(m_hWnd, id, text.c_str());
}

void CPro2LogBrowser::ClearShown() {
  // Emptying m_shown also lets the same file load again when it is next selected, since
  // OnFileNameChange skips the file named there.
  m_shown.Empty();
  m_preview.Reset();
  for (int id : {IDC_LOG_BROWSER_DEVICE, IDC_LOG_BROWSER_FIRMWARE, IDC_LOG_BROWSER_VERSION,
                 IDC_LOG_BROWSER_COM, IDC_LOG_BROWSER_DATE})
    SetLabel(id, L"");
}

void CPro2LogBrowser::ShowAnswer(const CString& path, UINT id) {
  CString text;
  if (id) {
    const CString format = LoadResFormat(id);
    // A text resource that cannot be loaded leaves the answer empty, and the preview then stays
    // visible.
    if (!format.IsEmpty()) text.Format(format, NameOf(path).GetString());
  }
  m_answer = text;
  SetLabel(IDC_LOG_BROWSER_ANSWER, text.GetString());
  // The answer and the preview share one place, so showing one hides the other.
  const bool answered = !text.IsEmpty();
  if (HWND answer = ::GetDlgItem(m_hWnd, IDC_LOG_BROWSER_ANSWER))
    ::ShowWindow(answer, answered ? SW_SHOW : SW_HIDE);
  if (m_preview.m_hWnd) ::ShowWindow(m_preview.m_hWnd, answered ? SW_HIDE : SW_SHOW);
}

BOOL CPro2LogBrowser::OnFileNameOK() {
  OnFileNameChange();
  // TRUE is the refusal that keeps the dialog open.
  return TRUE;
}

void CPro2LogBrowser::OnFileNameChange() {
  const CString path = GetPathName();
  const bool exists = IsFile(path);
  // A repeated notification for the file on show must not load it again; paths are compared
  // without regard to case.
  if (exists && path.CompareNoCase(m_shown) == 0) return;
  PRO2LOGHEADER header;
  // A name that is no existing file gives no reason either: the answer is hidden and the preview
  // is left empty.
  const UINT why = exists ? ReadHeader(path, header) : 0;
  ShowAnswer(path, why);
  if (exists && !why) {
    // Set only once the header has been parsed, so a refused file is read afresh each time it is
    // named and can show as soon as it is valid.
    m_shown = path;
    m_preview.LoadFile(path);
    const z4::protolog::LogHeaderLabels labels = z4::protolog::HeaderLabels(CProgramLogTexts::Get(), header);
    SetLabel(IDC_LOG_BROWSER_DEVICE, labels.deviceName);
    SetLabel(IDC_LOG_BROWSER_FIRMWARE, labels.firmware);
    SetLabel(IDC_LOG_BROWSER_VERSION, labels.version);
    SetLabel(IDC_LOG_BROWSER_COM, labels.com);
    SetLabel(IDC_LOG_BROWSER_DATE, labels.partTime);
    return;
  }
  // Reached for a refused file or no file: what was shown before must not stay beside the new
  // answer.
  if (!m_shown.IsEmpty()) ClearShown();
}

void CPro2LogBrowser::OnFolderChange() {
  CString folder = GetFolderPath();
  if (folder.IsEmpty()) {
    // The dialog may give no folder path; the current directory of the process then stands in for
    // it.
    wchar_t current[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, current);
    folder = current;
  }
  if (m_host.profile && !folder.IsEmpty())
    m_host.profile->WriteString(z4::profile::kPaths, kBrowserPath, folder);
}

// --- the frame

// The items of the context menu, updated when it opens. The commands
// themselves are taken in WindowProc; these entries keep the update pass
// from greying items it finds no handler for.
BEGIN_MESSAGE_MAP(COpenFileDlg, CWnd)
ON_UPDATE_COMMAND_UI_RANGE(kFirstLanguage, kLastLanguage, OnUpdateLanguage)
ON_UPDATE_COMMAND_UI(ID_LOG_BROWSER_GROUPS, OnUpdateGroupDisplay)
ON_UPDATE_COMMAND_UI(ID_LOG_BROWSER_SEAMS, OnUpdateSeamDisplay)
END_MESSAGE_MAP()

void COpenFileDlg::OnUpdateLanguage(CCmdUI* ui) {
  // Without a host callback the language items are greyed.
  if (m_browser->Host().updateLanguage)
    m_browser->Host().updateLanguage(ui);
  else
    ui->Enable(FALSE);
}

void COpenFileDlg::OnUpdateGroupDisplay(CCmdUI* ui) {
  ui->Enable(TRUE);
  // Groups and seams are two views of one setting, so exactly one of the two items is checked.
  ui->SetCheck(WeldSettings().UseGroups() ? 1 : 0);
}

void COpenFileDlg::OnUpdateSeamDisplay(CCmdUI* ui) {
  ui->Enable(TRUE);
  ui->SetCheck(WeldSettings().UseGroups() ? 0 : 1);
}

COpenFileDlg::~COpenFileDlg() {
  // While the window still exists it gets its former window procedure back, so no message reaches
  // a destroyed object.
  if (m_hWnd) UnsubclassWindow();
}

LRESULT COpenFileDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  static const UINT settingsChange = ::RegisterWindowMessageW(L"WM_Z4TOOLSETINGCHANGE");
  switch (msg) {
    case WM_TIMER:
      // Timers repeat until they are killed, so this one is killed at its first tick. It starts
      // preselection, which therefore follows the restored placement.
      if (wParam == kPlacementTimer) {
        ::KillTimer(m_hWnd, kPlacementTimer);
        ::SetTimer(m_hWnd, kPreselectTimer, 1, nullptr);
        RestoreWindowPlacement(this, z4::profile::kSetup, kPlacementEntry);
        return 0;
      }
      if (wParam == kPreselectTimer) {
        ::KillTimer(m_hWnd, kPreselectTimer);
        // A try that finds no filled list is repeated after 100 ms, which bounds the wait at about
        // 10 s. Once selection is done, the file name is read explicitly so that the panel matches
        // it.
        if (!m_browser->SelectInitialFile())
          ::SetTimer(m_hWnd, kPreselectTimer, 100, nullptr);
        else
          m_browser->OnFileNameChange();
        return 0;
      }
      if (wParam == kReconnectTimer) {
        // Connect waits for the server's handshake; without a server it
        // fails at once and is tried again at the next tick.
        CZ4ToolClient* client = CZ4ToolClient::Global();
        if (client && !client->IsLinked()) client->Connect();
        return 0;
      }
      break;
    case WM_CONTEXTMENU:
      // The casts to short keep the sign of coordinates on a monitor left of or above the primary
      // one: 0xFFF6 becomes -10. The keyboard sends -1, -1, which ShowContextMenu replaces by the
      // cursor position.
      ShowContextMenu(CPoint(short(LOWORD(lParam)), short(HIWORD(lParam))));
      return 0;
    case WM_DESTROY:
      // Saved while the window still exists, under the entry that the placement timer reads.
      SaveWindowPlacement(this, z4::profile::kSetup, kPlacementEntry);
      break;
    case WM_COMMAND: {
      const UINT id = LOWORD(wParam);
      if (id >= kFirstLanguage && id <= kLastLanguage) {
        // The command is consumed even when the host takes no languages or the language is
        // unchanged; only a real change restarts the program.
        if (m_browser->Host().selectLanguage && m_browser->Host().selectLanguage(id)) RestartProgram();
        return 0;
      }
      if (id == ID_LOG_BROWSER_GROUPS || id == ID_LOG_BROWSER_SEAMS) {
        SetGroupDisplay(id == ID_LOG_BROWSER_GROUPS);
        return 0;
      }
      break;
    }
    default:
      // The number is known only at run time, so it cannot be a case label. A failed registration
      // gives 0, which must not match WM_NULL.
      if (msg == settingsChange && settingsChange) {
        const MSG message{m_hWnd, msg, wParam, lParam, 0, {}};
        ::EnumChildWindows(m_hWnd, SendOn, reinterpret_cast<LPARAM>(&message));
        return 1;
      }
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

void COpenFileDlg::ShowContextMenu(CPoint at) {
  HMENU menu = LoadResMenu(IDR_LOG_BROWSER_MENU);
  if (!menu) return;
  HMENU popup = ::GetSubMenu(menu, 0);
  // The language popup is the first submenu of the context popup. Its template items are removed
  // only when the host can supply others.
  if (HMENU languages = ::GetSubMenu(popup, 0); languages && m_browser->Host().buildLanguageMenu) {
    while (::GetMenuItemCount(languages) > 0) ::DeleteMenu(languages, 0, MF_BYPOSITION);
    m_browser->Host().buildLanguageMenu(languages);
  }
  // The check marks come from the update pass when the popup opens.
  if (at.x == -1 && at.y == -1) ::GetCursorPos(&at);
  ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
  ::DestroyMenu(menu);
}

void COpenFileDlg::SetGroupDisplay(bool groups) {
  // The display already chosen: nothing to do.
  if (groups == WeldSettings().UseGroups() || !m_browser->Host().profile) return;
  // Stored before the restart, so the new value is in the profile by the time the new process
  // starts.
  m_browser->Host().profile->WriteInt(z4::profile::kSetup, z4::profile::kUseGroups, groups ? 1 : 0);
  RestartProgram();
}

// The cancel is only posted, so this dialog closes after the function has returned and the new
// process has been launched.
void COpenFileDlg::RestartProgram() {
  ::PostMessageW(m_hWnd, WM_COMMAND, IDCANCEL, 0);
  // The program file, then every argument of this process, each quoted
  // when it holds blanks.
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  CString arguments;
  // Starts at 1 because argument 0 is the program itself, which GetOwnCommandLine supplies. If the
  // command line cannot be split, the program starts without arguments.
  for (int i = 1; argv && i < argc; ++i) {
    CString arg = argv[i];
    if (arg.Find(L' ') >= 0) arg = L"\"" + arg + L"\"";
    if (!arguments.IsEmpty()) arguments += L" ";
    arguments += arg;
  }
  if (argv) ::LocalFree(argv);
  CString line = GetOwnCommandLine(arguments.IsEmpty() ? nullptr : arguments.GetString());
  STARTUPINFOW si{};
  ::GetStartupInfoW(&si);
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so it needs a writable buffer and not a
  // constant text.
  if (::CreateProcessW(nullptr, line.GetBuffer(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                       nullptr, &si, &pi)) {
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
  }
  line.ReleaseBuffer();
}
