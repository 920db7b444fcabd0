#include "app/shell/Z4ToolApp.h"
#include "classlib/window/Wnd.h"

#include "app/shell/AccessHooks.h"

#include <shlwapi.h>

#include <commctrl.h>
#include <mmsystem.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdarg>
#include <cwchar>
#include <new>

#include "foundation/profile/DataPaths.h"
#include "foundation/texts/Texts.h"
#include "foundation/profile/ProfileKeys.h"
#include "protolog/dialogs/LogOptions.h"
#include "app/update/UpdateDlg.h"
#include "app/service/AutomationObjectMap.h"
#include "app/service/InstanceProbe.h"
#include "app/service/ServerNames.h"
#include "app/service/ServiceControl.h"
#include "app/backup/MachinePasswords.h"
#include "app/backup/AutoBackup.h"
#include "app/backup/BackupDevice.h"
#include "app/shell/BackupAddress.h"
#include "app/shell/Elevation.h"
#include "app/shell/MessagePump.h"
#include "classlib/window/MessageLoop.h"
#include "app/shell/Messages.h"
#include "app/shell/ServerObjects.h"
#include "app/shell/SessionLauncher.h"
#include "app/shell/Splash.h"
#include "foundation/texts/ProgramInfo.h"
#include "foundation/waitguards/MainWindow.h"
#include "protolog/browser/Pro2LogBrowser.h"
#include "resources/ids/access.h"
#include "resources/ids/app.h"

namespace z4 {
namespace {

// How long the service manager waits for the next check point of a stop:
// each step of the shut-down reports one, and the automatic backup's end
// one every second it takes; the longest step (the switch's threads) ends
// well within this.
constexpr DWORD kStopWaitHintMs = 30000;

VOID WINAPI ServiceMainEntry(DWORD argc, LPWSTR* argv) { App().ServiceMain(argc, argv); }
DWORD WINAPI ServiceCtrlHandlerEntry(DWORD control, DWORD, LPVOID, LPVOID) {
  return App().ServiceCtrlHandler(control);
}

UINT TerminateServerMessage() {
  static UINT id = RegisterWindowMessageW(kTerminateServerMessage);
  return id;
}

LRESULT CALLBACK ServerWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == TerminateServerMessage() || msg == WM_CLOSE) {
    DestroyWindow(wnd);
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

HWND g_serverWindow = nullptr;
BOOL WINAPI ConsoleStop(DWORD) {
  if (g_serverWindow) PostMessageW(g_serverWindow, WM_CLOSE, 0, 0);
  return TRUE;
}

// A line for whoever started the process from a console (tools/run).
void ConsoleLine(const std::wstring& text) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (!err || err == INVALID_HANDLE_VALUE) return;
  std::string narrow;
  for (wchar_t c : text) narrow += (c < 128 && c != L'\n') ? char(c) : ' ';
  narrow += "\n";
  DWORD done = 0;
  WriteFile(err, narrow.data(), DWORD(narrow.size()), &done, nullptr);
}

bool WaitUntilServer(bool running, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    if ((IsInstanceRunning(kServerMutex) != FALSE) == running) return true;
    Sleep(1000);
  }
  return (IsInstanceRunning(kServerMutex) != FALSE) == running;
}

typedef DWORD(WINAPI* RegisterServiceProcessFn)(DWORD, DWORD);
void RegisterAsServiceProcess(DWORD on) {
  auto fn = reinterpret_cast<RegisterServiceProcessFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"KERNEL32.DLL"), "RegisterServiceProcess")));
  if (fn) fn(GetCurrentProcessId(), on);
}

DWORD ShellLibraryVersion() {
  HMODULE lib = LoadLibraryW(L"ShDocVW.dll");
  if (!lib) return 0;
  DWORD version = 0;
  auto get = reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void*>(GetProcAddress(lib, "DllGetVersion")));
  DLLVERSIONINFO info{};
  info.cbSize = sizeof(info);
  if (get && SUCCEEDED(get(&info))) version = ConvertShellVersion(info.dwMajorVersion, info.dwMinorVersion);
  FreeLibrary(lib);
  return version;
}

bool IsLocalSystemAccount() { return !IsWindows9x() && IsLocalSystem(); }

// True when the parent process is the service manager ("services.exe").
bool StartedByServiceManager() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return true;  // let the dispatcher decide
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  DWORD parent = 0;
  for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry))
    if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  bool manager = false;
  entry.dwSize = sizeof(entry);
  for (BOOL ok = Process32FirstW(snap, &entry); ok && parent; ok = Process32NextW(snap, &entry)) {
    if (entry.th32ProcessID != parent) continue;
    const wchar_t* name = wcsrchr(entry.szExeFile, L'\\');
    manager = _wcsicmp(name ? name + 1 : entry.szExeFile, L"services.exe") == 0;
    break;
  }
  CloseHandle(snap);
  return manager;
}

}  // namespace

DWORD ConvertShellVersion(DWORD major, DWORD minor) {
  if (major == 4 && minor == 70) return 0x30000;
  if (major == 4 && minor == 71) return 0x40000;
  if (major == 4 && minor == 72) return 0x40001;
  if (major < 4 || (major == 4 && minor < 70)) return 0;
  return (major << 16) | (minor & 0xFFFF);
}

CZ4ToolApp& App() { return *static_cast<CZ4ToolApp*>(AfxGetApp()); }

bool CommandLineWantsServer(int argc, wchar_t** argv) {
  if (argc >= 2 && wcscmp(argv[1], kRunInSessionSwitch) == 0) return false;
  static const wchar_t* const kEnding[] = {L"/BACKUP", L"/PRO2LOGON", L"/PRO2LOGOFF",
                                           L"/LOGVIEW", L"/TRAY",     L"/STOP",
                                           L"/DELETE",  L"/RESTART",  L"/START", L"/SETPASSWORD"};
  bool service = false;
  for (int i = 1; i < argc; ++i) {
    if (_wcsicmp(argv[i], L"/SERVICE") == 0) service = true;
    for (const wchar_t* known : kEnding)
      if (_wcsicmp(argv[i], known) == 0) return false;
  }
  return service;
}

CZ4ToolApp::CZ4ToolApp()
    : CWinApp(L"Z4Tool"),
      m_security(L"Z4Tool", z4::GetDataFilePath(nullptr, nullptr, L"Access.BIN").c_str()),
      m_fontSize(m_profile, timeGetTime()) {
  InstallAccessHooks();
  wndlib::SetLongOperationPump([](bool busy) {
    CZ4ToolApp* app = dynamic_cast<CZ4ToolApp*>(AfxGetApp());
    if (!app) return wndlib::DispatchWaitingMessages(10, busy);
    return busy ? app->PumpWaitingMessagesBusy() : app->PumpWaitingMessages();
  });
  AfxSetInstanceHandle(GetModuleHandleW(nullptr));
  INITCOMMONCONTROLSEX controls{sizeof(controls), 0xFFFF};  // every class of the common controls
  InitCommonControlsEx(&controls);
  m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_settingChangeMessage = RegisterWindowMessageW(L"WM_Z4TOOLSETINGCHANGE");
  // The program needs the shell functions of Internet Explorer 5.0 or later.
  if (ShellLibraryVersion() < kMinimumShellVersion) {
    ShowMessage(IDS_NEED_SHELL_LIBRARY, MB_OK | MB_ICONERROR);
    ExitProcess(1);
  }
  wchar_t measure[4] = {};
  m_metric = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, 4) > 0 && measure[0] == L'0';
  m_profile.SetPath(ProfileFileName());
  free(const_cast<LPWSTR>(m_pszProfileName));
  m_pszProfileName = _wcsdup(m_profile.Path().c_str());
}

CZ4ToolApp::~CZ4ToolApp() {
  DisconnectProgramParts();
  ::SetDefaultMaterials(nullptr);
  if (m_stopEvent) {
    SetEvent(m_stopEvent);
    CloseHandle(m_stopEvent);
  }
  if (m_serverMutex) CloseHandle(m_serverMutex);
  if (m_guiMutex) CloseHandle(m_guiMutex);
  if (m_trayMutex) CloseHandle(m_trayMutex);
}

UINT CZ4ToolApp::GetProfileInt(LPCWSTR section, LPCWSTR entry, int defaultValue) {
  return UINT(m_profile.GetInt(section, entry, defaultValue));
}

BOOL CZ4ToolApp::WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value) {
  return m_profile.WriteInt(section, entry, value);
}

CString CZ4ToolApp::GetProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue) {
  return CString(m_profile.GetString(section, entry, defaultValue).c_str());
}

BOOL CZ4ToolApp::WriteProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR value) {
  return m_profile.WriteString(section, entry, value);
}

BOOL CZ4ToolApp::GetProfileBinary(LPCWSTR section, LPCWSTR entry, LPBYTE* data, UINT* bytes) {
  return m_profile.GetBinary(section, entry, data, bytes);
}

BOOL CZ4ToolApp::WriteProfileBinary(LPCWSTR section, LPCWSTR entry, LPBYTE data, UINT bytes) {
  return m_profile.WriteBinary(section, entry, data, bytes);
}

CString CZ4ToolApp::GetDataFilePath(LPCWSTR section, LPCWSTR key, LPCWSTR defaultName) {
  return CString(z4::GetDataFilePath(section, key, defaultName).c_str());
}

void CZ4ToolApp::LoadLanguage() {
  // The server (LocalSystem on a real system) runs no code from the program
  // folder, which every user may write to: it keeps the built-in English.
  const bool allowLibraries = !m_serverRoleWanted && !IsLocalSystemAccount();
  m_language.Load(m_profile, &m_log, allowLibraries);
  free(const_cast<LPWSTR>(m_pszHelpFilePath));
  m_pszHelpFilePath = _wcsdup((ProgramFolder() + m_language.HelpFile()).c_str());
}

void CZ4ToolApp::AppendVersionToTitle(HWND window) {
  CString version = GetProductVersionText();
  if (version.IsEmpty() || !window) return;
  int length = GetWindowTextLengthW(window);
  std::wstring title(size_t(length) + 1, L'\0');
  title.resize(size_t(GetWindowTextW(window, &title[0], length + 1)));
  title += L" ";
  title += static_cast<LPCWSTR>(version);
  title += L" - Beta 19";
  SetWindowTextW(window, title.c_str());
}

namespace {

void WriteServerEvent(LPCWSTR text) {
  HANDLE source = RegisterEventSourceW(nullptr, kServiceName);
  if (!source) return;
  LPCWSTR strings[1] = {text};
  ReportEventW(source, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

}  // namespace

void CZ4ToolApp::ReportServerEvent(LPCWSTR format, ...) {
  if (m_status.dwCurrentState == 0 || !format) return;
  wchar_t text[4096];
  va_list args;
  va_start(args, format);
  _vsnwprintf(text, 4095, format, args);
  va_end(args);
  text[4095] = 0;
  WriteServerEvent(text);
}

void CZ4ToolApp::TellUnusableRights(bool server) {
  const DWORD error = m_security.UnusableFileError();
  if (!error) return;
  const std::wstring detail = std::wstring(static_cast<LPCWSTR>(m_security.StoragePath())) + L": " +
                              static_cast<LPCWSTR>(GetErrorText(error));
  const std::wstring text = FormatText(IDS_RIGHTS_FILE_UNUSABLE, detail.c_str());
  if (m_log.File().IsOpen()) m_log.LogText(L"WRN", L"%s", text.c_str());
  if (server) {
    ReportServerEvent(L"%s", text.c_str());
    if (m_foregroundServer) ConsoleLine(text);  // started by hand
  } else
    ShowMessage(IDS_RIGHTS_FILE_UNUSABLE, MB_OK | MB_ICONWARNING, detail.c_str());
}

void CZ4ToolApp::OpenActivityLog(bool server) {
  if (m_log.File().IsOpen()) return;
  // The protocol has one writer: the server keeps a file of its own beside
  // the users' one, so that neither locks the other out.
  const CString path = server ? CString(z4::ServerActivityProtocolPath().c_str())
                              : GetDataFilePath(profile::kPaths, profile::kLogFile, L"Z4Tool.Log");
  if (!m_log.Open(path)) return;
  m_log.LogText(L"INIT", L"");
  // The language was chosen before the protocol opened: its entry follows now.
  m_language.LogLoaded(m_log);
}

void CZ4ToolApp::OnViewLogFiles() {
  // A browser process of its own; this one goes on.
  StartProcess(GetOwnCommandLine(L"/LOGVIEW"));
}

BOOL CZ4ToolApp::InitInstance() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return End(1);
  BOOL result = InitInstance(argc, argv);
  LocalFree(argv);
  return result;
}

BOOL CZ4ToolApp::InitInstance(int argc, wchar_t** argv) {
  // Message boxes without an owner belong to the main window, once there is one.
  UseClassLibraryMainWindow();
  m_serverRoleWanted = CommandLineWantsServer(argc, argv);
  m_imageLists.Load();
  LoadLanguage();
  m_separateMeasures = m_profile.GetInt(profile::kSetup, profile::kSeparateMeasures, 1) != 0;
  m_metric = m_profile.GetInt(profile::kSetup, profile::kUseMetricMeasures, m_metric ? 1 : 0) != 0;
  m_useGroups = m_chosenUseGroups = m_profile.GetInt(profile::kSetup, profile::kUseGroups, 1) != 0;
  m_fontSize.Load();
  ConnectProgramParts();
  // The server, which shows nothing, writes it down once its protocol is open.
  if (!m_serverRoleWanted) TellUnusableRights(false);

  // A launcher line that the launcher declined (no LocalSystem): the
  // arguments after its switch belong to the command, not to this process.
  if (argc >= 2 && wcscmp(argv[1], kRunInSessionSwitch) == 0) argc = 1;
  bool service = false;
  for (int i = 1; i < argc; ++i) {
    const wchar_t* sw = argv[i];
    if (_wcsicmp(sw, L"/SERVICE") == 0) {
      service = true;
      continue;
    }
    static const wchar_t* const kEnding[] = {L"/BACKUP", L"/PRO2LOGON", L"/PRO2LOGOFF", L"/LOGVIEW",
                                             L"/TRAY",   L"/STOP",      L"/DELETE",     L"/RESTART",
                                             L"/START",  L"/SETPASSWORD"};
    for (const wchar_t* known : kEnding)
      if (_wcsicmp(sw, known) == 0) return HandleSwitch(known, i, argc, argv);
  }
  return service ? ServerRole() : GuiRole();
}

BOOL CZ4ToolApp::HandleSwitch(const wchar_t* sw, int index, int argc, wchar_t** argv) {
  const std::wstring name = sw;
  if (name == L"/BACKUP") {
    if (index + 1 >= argc) {
      ShowMessage(IDS_BACKUP_USAGE, MB_OK | MB_ICONERROR);
      return End(2);
    }
    BackupAddress address;
    if (!ParseBackupAddress(argv[index + 1], address)) {
      ShowMessage(IDS_BACKUP_BAD_ADDRESS, MB_OK | MB_ICONERROR, argv[index + 1]);
      return End(2);
    }
    EnsureGlobalClient();
    const UINT failure =
        BackupDeviceToFile(argv[index + 1], index + 2 < argc ? argv[index + 2] : L"", nullptr, UseGroups());
    if (failure) {
      ShowMessage(failure, MB_OK | MB_ICONERROR);
      return End(1);
    }
    return End(0);
  }
  if (name == L"/SETPASSWORD") {
    // Not elevated: a restarted process would not have the input. Writing
    // without the rights fails and says so.
    UINT message = 0;
    std::wstring passwordName;
    const int code = SetPasswordFromInput(index + 1 < argc ? argv[index + 1] : nullptr,
                                          GetStdHandle(STD_INPUT_HANDLE), &message, &passwordName);
    ShowMessage(message, code ? MB_OK | MB_ICONERROR : MB_OK | MB_ICONINFORMATION, passwordName.c_str());
    return End(code);
  }
  if (name == L"/PRO2LOGON" || name == L"/PRO2LOGOFF") {
    const bool on = name == L"/PRO2LOGON";
    if (!SwitchLoggingOnOff(on)) {
      ShowMessage(on ? IDS_LOGGING_ON_FAILED : IDS_LOGGING_OFF_FAILED, MB_OK | MB_ICONERROR);
      return End(1);
    }
    ShowMessage(on ? IDS_LOGGING_ON_DONE : IDS_LOGGING_OFF_DONE, MB_OK | MB_ICONINFORMATION);
    return End(0);
  }
  if (name == L"/LOGVIEW") {
    // The browser alone; the process ends when it closes.
    LogBrowserHost host;
    host.profile = &m_profile;
    host.buildLanguageMenu = [](HMENU popup) { App().BuildLanguageMenu(popup); };
    host.selectLanguage = [](UINT command) { return App().StoreLanguageOf(command); };
    host.updateLanguage = [](CCmdUI* ui) { App().OnUpdateLanguage(ui); };
    CPro2LogBrowser browser(host, index + 1 < argc ? argv[index + 1] : nullptr);
    browser.DoModal();
    return End(0);
  }
  if (name == L"/TRAY") return TrayRole();
  // The switches that control the server need administrator rights.
  switch (EnsureAdminRights(argc, argv)) {
    case Elevation::kAdmin: break;
    case Elevation::kRestarted: return End(0);
    case Elevation::kRefused: return End(1);
    case Elevation::kCancelled: return End(-1);
  }
  if (name == L"/STOP" || name == L"/DELETE" || name == L"/RESTART") {
    if (IsWindows9x())
      TerminateByMessage(kServerMutex, kTerminateServerMessage);
    else
      StopServer();
    if (name == L"/DELETE") DeleteServerService();
    if (name != L"/RESTART") {
      if (IsInstanceRunning(kServerMutex)) {
        ShowMessage(IDS_SERVER_STILL_RUNS, MB_OK | MB_ICONERROR);
        return End(1);
      }
      return End(0);
    }
  }
  // "/START" and the second half of "/RESTART".
  if (!WaitUntilServer(false, 15)) {
    ShowMessage(IDS_SERVER_STILL_RUNS, MB_OK | MB_ICONERROR);
    return End(1);
  }
  StartServer();
  if (!WaitUntilServer(true, 15)) {
    ShowMessage(IDS_SERVER_NOT_STARTED, MB_OK | MB_ICONERROR);
    return End(1);
  }
  return End(0);
}

BOOL CZ4ToolApp::ServerRole() {
  if (IsWindows9x()) {
    RegisterAsServiceProcess(1);
    m_status.dwCurrentState = SERVICE_RUNNING;
    if (IsInstanceRunning(kServerMutex)) return End(0);
    return RunHiddenServer();
  }
  // One server per computer: a second one never reaches the dispatcher
  // (under Wine a process that the service manager did not start may still
  // get connected to it). It may run where nobody sees a window (the
  // service's session): it says so on its console and in the event log.
  if (IsInstanceRunning(kServerMutex)) {
    const std::wstring text = LoadText(IDS_SERVER_STILL_RUNS);
    ConsoleLine(text);
    WriteServerEvent(text.c_str());
    return End(1);
  }
  SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(kServiceName), ServiceMainEntry},
                                  {nullptr, nullptr}};
  // Only a process of the service manager talks to it; Wine would connect
  // a process started otherwise to the control pipe of the last service.
  if (StartedByServiceManager() && StartServiceCtrlDispatcherW(table)) {
    while (m_shutdownCounter != -1) {
      PumpWaitingMessages();
      Sleep(10);
    }
    return End(0);
  }
  if (StartedByServiceManager() && GetLastError() != ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) return End(1);
  // Started by hand, not by the service manager: run in the foreground.
  m_foregroundServer = true;
  m_status.dwCurrentState = SERVICE_RUNNING;
  ConsoleLine(LoadText(IDS_SERVER_FOREGROUND));
  SetConsoleCtrlHandler(ConsoleStop, TRUE);
  return RunHiddenServer();
}

BOOL CZ4ToolApp::RunHiddenServer() {
  // The stop event exists before the server's mutex says that it runs: a
  // stop that comes while the server is still starting is kept (the event
  // stays set) and ends it as soon as its loop runs.
  m_serverStop = CreateEventW(nullptr, TRUE, FALSE, kServerStopEvent);
  RunServer();
  WNDCLASSW wc{};
  wc.lpfnWndProc = ServerWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Z4ToolServerWindow";
  RegisterClassW(&wc);
  // A hidden top-level window: broadcasts reach it, the user never sees it.
  m_serverWindow = CreateWindowExW(0, wc.lpszClassName, kServiceName, WS_POPUP, 0, 0, 0, 0, nullptr,
                                  nullptr, wc.hInstance, nullptr);
  g_serverWindow = m_serverWindow;
  if (!m_serverWindow) ConsoleLine(L"Z4Tool Server: no server window, error " + std::to_wstring(GetLastError()));
  return m_serverWindow ? TRUE : End(1);
}

BOOL CZ4ToolApp::GuiRole() {
  if (!IsInstanceRunning(kServerMutex)) {
    StartServer();
    for (int i = 0; i < 11 && !IsInstanceRunning(kServerMutex); ++i) Sleep(1000);
  }
  OpenActivityLog(false);
  m_guiMutex = CreateMutexW(nullptr, FALSE, kGuiMutex);
  if (!m_guiMutex || GetLastError() == ERROR_ALREADY_EXISTS) return End(0);  // silently
  bool serverRuns = false;
  {
    // The picture stays up for the rest of the start.
    CSplash splash(IDD_SPLASH);
    if (!EnsureGlobalClient()) return End(1);
    m_log.LogText(L"MSG", L"Program started");
    SetReadOnlyMode(m_profile.GetInt(profile::kMainWindow, profile::kReadOnly, 1) != 0);
    serverRuns = IsInstanceRunning(kServerMutex) != FALSE;
  }
  // Read now, so that a damaged file is reported once at start, before any
  // record is normalized with it.
  GetDefaultMaterials();
  // Without a server the user still works on pools and files; the
  // machines stay out of reach until one runs. The protocol tells why.
  if (!serverRuns) m_log.LogText(L"MSG", L"%s", LoadText(IDS_SERVER_NOT_STARTED).c_str());
  if (!CreateMainWindow()) return End(1);
  return TRUE;
}

bool CZ4ToolApp::CreateMainWindow() {
  if (CWnd* old = m_pMainWnd) {
    // Detached first, so that its end does not end the message loop.
    m_pMainWnd = nullptr;
    HWND h = old->m_hWnd;
    if (h) ::PostMessageW(h, WM_CLOSE, 0, 0);
    MSG msg;
    while (h && ::IsWindow(h)) {
      if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      } else {
        ::Sleep(1);
      }
    }
    UnloadLanguage();
    LoadLanguage();
  }
  m_pendingLanguage = m_language.Current();
  if (!m_mainWindowFactory) return false;
  m_pMainWnd = m_mainWindowFactory(m_nCmdShow);
  return m_pMainWnd != nullptr;
}

BOOL CZ4ToolApp::OnIdle(LONG count) {
  BOOL more = CWinApp::OnIdle(count);
  if (!m_pMainWnd || !::IsWindow(m_pMainWnd->m_hWnd) || !m_idleWork || m_pumping) return more;
  m_idleWork = false;
  const bool languageChosen = !m_pendingLanguage.empty() && _wcsicmp(m_pendingLanguage.c_str(), m_language.Current().c_str()) != 0;
  const bool groupingChosen = !languageChosen && m_chosenUseGroups != m_useGroups;
  if ((languageChosen || groupingChosen) && m_tray && m_pMainWnd == m_tray) {
    // The tray takes a choice at once: it is made anew in the new language.
    if (languageChosen) {
      m_language.SetCurrent(m_pendingLanguage);
      m_profile.WriteString(profile::kMainWindow, profile::kLanguage, m_pendingLanguage.c_str());
    } else {
      m_useGroups = m_chosenUseGroups;
      m_profile.WriteInt(profile::kSetup, profile::kUseGroups, m_useGroups ? 1 : 0);
    }
    m_pMainWnd = nullptr;
    StopTray();
    UnloadLanguage();
    LoadLanguage();
    StartTray();
    m_pendingLanguage = m_language.Current();
  } else if (languageChosen || groupingChosen) {
    if (ResMessageBox(m_pMainWnd->m_hWnd, IDS_RESTART_TO_APPLY, MB_YESNO | MB_ICONQUESTION) == IDYES) {
      if (languageChosen) {
        m_profile.WriteString(profile::kMainWindow, profile::kLanguage, m_pendingLanguage.c_str());
      } else {
        m_useGroups = m_chosenUseGroups;
        m_profile.WriteInt(profile::kSetup, profile::kUseGroups, m_useGroups ? 1 : 0);
      }
      if (!CreateMainWindow()) ::ExitProcess(UINT(-1));
    } else if (languageChosen) {
      m_pendingLanguage = m_language.Current();
    } else {
      m_chosenUseGroups = m_useGroups;
    }
  }
  m_idleWork = true;
  return more;
}

int CZ4ToolApp::Run() {
  // The hidden server's window is no window object of the class library.
  if (!m_serverWindow) return CWinApp::Run();
  // Besides its window message, a server that is no service answers the
  // named stop event, which reaches it whatever desktop it runs on.
  HANDLE stop = m_serverStop;
  MSG msg{};
  for (bool running = true; running;) {
    DWORD woken = MsgWaitForMultipleObjects(stop ? 1 : 0, &stop, FALSE, INFINITE, QS_ALLINPUT);
    if (stop && woken == WAIT_OBJECT_0) {
      ResetEvent(stop);
      if (IsWindow(m_serverWindow)) DestroyWindow(m_serverWindow);
    }
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        m_exitCode = int(msg.wParam);
        running = false;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (stop) CloseHandle(stop);
  m_serverStop = nullptr;
  return ExitInstance();
}

int CZ4ToolApp::ExitInstance() {
  Shutdown();
  m_gdiPlus.Shutdown();
  CWinApp::ExitInstance();
  return m_exitCode;
}

int CZ4ToolApp::PumpWaitingMessages() {
  return PumpWaiting(false);
}

int CZ4ToolApp::PumpWaitingMessagesBusy() {
  ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  return PumpWaiting(true);
}

int CZ4ToolApp::PumpWaiting(bool busy) {
  const int count =
      wndlib::DispatchWaitingMessages(10, busy, [this](MSG* msg) { return PreTranslateMessage(msg); });
  if (count == 0) return 0;
  ++m_pumping;
  for (LONG round = 0; round < 10 && OnIdle(round); ++round) {
  }
  --m_pumping;
  return count;
}

void CZ4ToolApp::ReportStatus() {
  std::lock_guard<std::mutex> hold(m_statusLock);
  if (m_statusHandle) SetServiceStatus(m_statusHandle, &m_status);
}

void CZ4ToolApp::ReportStopping() {
  std::lock_guard<std::mutex> hold(m_statusLock);
  if (m_status.dwCurrentState == SERVICE_STOPPED) return;
  // Each report is progress: the service manager waits another hint.
  m_status.dwCurrentState = SERVICE_STOP_PENDING;
  ++m_status.dwCheckPoint;
  m_status.dwWaitHint = kStopWaitHintMs;
  if (m_statusHandle) SetServiceStatus(m_statusHandle, &m_status);
}

void CZ4ToolApp::ServiceMain(DWORD, LPWSTR*) {
  m_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  m_status.dwCurrentState = SERVICE_START_PENDING;
  m_status.dwControlsAccepted = SERVICE_ACCEPT_STOP;
  m_statusHandle = RegisterServiceCtrlHandlerExW(kServiceName, ServiceCtrlHandlerEntry, nullptr);
  if (!m_statusHandle) {
    Shutdown();  // the main thread waits for the shut-down to finish
    return;
  }
  ReportStatus();
  RunServer();
  m_status.dwCurrentState = SERVICE_RUNNING;
  m_status.dwCheckPoint = m_status.dwWaitHint = 0;
  do {
    ReportStatus();
  } while (WaitForSingleObject(m_stopEvent, 5000) == WAIT_TIMEOUT);
  Shutdown();
  {
    std::lock_guard<std::mutex> hold(m_statusLock);
    m_status.dwCurrentState = SERVICE_STOPPED;
    m_status.dwCheckPoint = m_status.dwWaitHint = m_status.dwWin32ExitCode = 0;
  }
  ReportStatus();
}

DWORD CZ4ToolApp::ServiceCtrlHandler(DWORD control) {
  if (control == SERVICE_CONTROL_STOP) {
    ReportStopping();
    SetEvent(m_stopEvent);
    if (m_serverWindow && IsWindow(m_serverWindow)) PostMessageW(m_serverWindow, WM_CLOSE, 0, 0);
    return NO_ERROR;
  }
  ReportStatus();
  return NO_ERROR;
}

void CZ4ToolApp::RunServer() {
  m_serverMutex = CreateMutexW(nullptr, FALSE, kServerMutex);
  // The server's own entries (automatic backup, its start and end) go to
  // the activity protocol too.
  OpenActivityLog(true);
  TellUnusableRights(true);
  // The server's own client (the automatic backup talks through it); a
  // request to close all clients must not end this process.
  MarkServerProcess();
  // Windows 9x runs no tray process: this process's tray shows the notices.
  if (IsWindows9x()) ShowServerNotices();
  EnsureGlobalClient();
  // The switch owns the server object, the logging jobs and the listening
  // on pipes, TCP and UDP.
  int port = m_profile.GetInt(profile::kNetwork, profile::kPort, profile::kDefaultServerPort);
  if (port <= 0 || port > 65535) {
    CString text;
    FormatResString(text, IDS_BAD_SERVER_PORT, port, profile::kDefaultServerPort);
    m_log.LogText(L"WRN", L"%s", static_cast<LPCWSTR>(text));
    port = profile::kDefaultServerPort;
  }
  std::wstring addressText = m_profile.GetString(profile::kNetwork, profile::kAddress, L"");
  uint32_t address = 0;
  if (!ParseServerAddress(addressText, &address)) {
    CString text;
    FormatResString(text, IDS_BAD_SERVER_ADDRESS, addressText.c_str());
    m_log.LogText(L"WRN", L"%s", static_cast<LPCWSTR>(text));
  }
  if (!StartSwitch(static_cast<uint16_t>(port), address)) {
    CString text;
    FormatResString(text, IDS_SERVER_WITHOUT_SWITCH, port);
    m_log.LogText(L"ERR", L"%s", static_cast<LPCWSTR>(text));
    ReportServerEvent(L"%s", static_cast<LPCWSTR>(text));
  }
  // A server that is no service tells its clients where it is.
  if (IsWindows9x() || m_foregroundServer) PublishServerProcess();
  // Windows 9x runs no tray process: the server's own tray is its main
  // window, and "TERMINATE_Z4TOOL_SERVER" ends it there.
  if (IsWindows9x()) AttachTray();
  if (!IsWindows9x() && !m_foregroundServer) {
    m_module.SetObjectMap(AutomationObjectMap());
    m_module.StartComThread();
  }
  if (StartAutoBackupThread(&m_log))
    m_steps.stopAutoBackup = [] { StopAutoBackupThread([] { App().ReportStopping(); }); };
}

void CZ4ToolApp::Shutdown() {
  if (InterlockedIncrement(&m_shutdownCounter) != 1) return;
  // A service tells the service manager before each step that its stop
  // goes on (nothing when this process is no service being stopped).
  const bool stopping = ServiceState() == SERVICE_STOP_PENDING;
  auto step = [&] {
    if (stopping) ReportStopping();
  };
  if (!IsWindows9x()) m_module.StopComThread();
  step();
  if (m_steps.stopTray) m_steps.stopTray();
  ClosePro2LogOptions();  // it speaks through the pipe client
  CloseUpdateDialog();
  if (m_logWindows.showServerLogWindow) m_logWindows.showServerLogWindow(false);  // so does it
  step();
  // The backup thread uses the pipe client: it ends before the client goes.
  if (m_steps.stopAutoBackup) m_steps.stopAutoBackup();
  step();
  DestroySwitch();
  step();
  DeleteGlobalClient();
  step();
  if (IsWindows9x() && m_status.dwCurrentState != 0) {
    RegisterAsServiceProcess(0);
    m_status.dwCurrentState = SERVICE_STOPPED;
  }
  if (IsWindows9x() || m_foregroundServer) WithdrawServerProcess();
  if (m_log.File().IsOpen()) {
    m_profile.WriteInt(profile::kSetup, profile::kSeparateMeasures, m_separateMeasures ? 1 : 0);
    m_profile.WriteInt(profile::kSetup, profile::kUseMetricMeasures, m_metric ? 1 : 0);
    m_profile.WriteInt(profile::kSetup, profile::kUseGroups, m_useGroups ? 1 : 0);
    m_log.LogText(L"MSG", L"Program completed");
    m_log.LogText(L"DONE", L"");
    m_log.Close();
  }
  InterlockedExchange(&m_shutdownCounter, -1);
}

}  // namespace z4
