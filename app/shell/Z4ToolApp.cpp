#include "app/shell/Z4ToolApp.h"

#include <shlwapi.h>

#include <cwchar>

#include "app/profile/DataPaths.h"
#include "app/profile/ProfileKeys.h"
#include "app/service/InstanceProbe.h"
#include "app/service/ServerNames.h"
#include "app/service/ServiceControl.h"
#include "app/shell/BackupAddress.h"
#include "app/shell/Elevation.h"
#include "app/shell/Messages.h"
#include "resources/ids/app.h"

namespace z4 {
namespace {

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

}  // namespace

DWORD ConvertShellVersion(DWORD major, DWORD minor) {
  if (major == 4 && minor == 70) return 0x30000;
  if (major == 4 && minor == 71) return 0x40000;
  if (major == 4 && minor == 72) return 0x40001;
  if (major < 4 || (major == 4 && minor < 70)) return 0;
  return (major << 16) | (minor & 0xFFFF);
}

CZ4ToolApp& App() {
  static CZ4ToolApp app;
  return app;
}

CZ4ToolApp::CZ4ToolApp() : fontSize_(profile_, GetTickCount()) {
  stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  settingChangeMessage_ = RegisterWindowMessageW(L"WM_Z4TOOLSETINGCHANGE");
  wchar_t measure[4] = {};
  metric_ = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, 4) > 0 && measure[0] == L'0';
  profile_.SetPath(ProfileFileName());
}

CZ4ToolApp::~CZ4ToolApp() {
  if (stopEvent_) {
    SetEvent(stopEvent_);
    CloseHandle(stopEvent_);
  }
  if (serverMutex_) CloseHandle(serverMutex_);
  if (guiMutex_) CloseHandle(guiMutex_);
}

int CZ4ToolApp::Main(int argc, wchar_t** argv) {
  if (ShellLibraryVersion() < kMinimumShellVersion) {
    ShowMessage(IDS_NEED_SHELL_LIBRARY, MB_OK | MB_ICONERROR);
    return 1;
  }
  if (InitInstance(argc, argv)) Run();
  int code = ExitInstance();
  return code;
}

BOOL CZ4ToolApp::InitInstance(int argc, wchar_t** argv) {
  separateMeasures_ = profile_.GetInt(profile::kSetup, profile::kSeparateMeasures, 1) != 0;
  metric_ = profile_.GetInt(profile::kSetup, profile::kUseMetricMeasures, metric_ ? 1 : 0) != 0;
  useGroups_ = chosenUseGroups_ = profile_.GetInt(profile::kSetup, profile::kUseGroups, 1) != 0;
  fontSize_.Load();
  settingsRead_ = true;

  bool service = false;
  for (int i = 1; i < argc; ++i) {
    const wchar_t* sw = argv[i];
    if (_wcsicmp(sw, L"/SERVICE") == 0) {
      service = true;
      continue;
    }
    static const wchar_t* const kEnding[] = {L"/BACKUP", L"/PRO2LOGON", L"/PRO2LOGOFF", L"/LOGVIEW",
                                             L"/TRAY",   L"/STOP",      L"/DELETE",     L"/RESTART",
                                             L"/START"};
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
    ShowMessage(IDS_SWITCH_NOT_AVAILABLE, MB_OK | MB_ICONERROR, sw);
    return End(3);
  }
  if (name == L"/PRO2LOGON" || name == L"/PRO2LOGOFF") {
    // Without a pipe client in this version the server cannot be asked.
    ShowMessage(name == L"/PRO2LOGON" ? IDS_LOGGING_ON_FAILED : IDS_LOGGING_OFF_FAILED,
                MB_OK | MB_ICONERROR);
    return End(1);
  }
  if (name == L"/LOGVIEW") {
    ShowMessage(IDS_SWITCH_NOT_AVAILABLE, MB_OK | MB_ICONERROR, sw);
    return End(3);
  }
  if (name == L"/TRAY") {
    if (IsWindows9x()) return TRUE;  // nothing to run: the loop ends at once
    ShowMessage(IDS_SWITCH_NOT_AVAILABLE, MB_OK | MB_ICONERROR, sw);
    return End(3);
  }
  // The switches that control the server need administrator rights.
  switch (EnsureAdminRights(argc, argv)) {
    case Elevation::kAdmin: break;
    case Elevation::kRestarted: return End(0);
    case Elevation::kRefused: return End(1);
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
    status_.dwCurrentState = SERVICE_RUNNING;
    if (IsInstanceRunning(kServerMutex)) return End(0);
    return RunHiddenServer();
  }
  SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(kServiceName), ServiceMainEntry},
                                  {nullptr, nullptr}};
  if (StartServiceCtrlDispatcherW(table)) {
    while (shutdownCounter_ != -1) {
      PumpWaitingMessages();
      Sleep(10);
    }
    return End(0);
  }
  if (GetLastError() != ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) return End(1);
  // Started by hand, not by the service manager: run in the foreground.
  if (IsInstanceRunning(kServerMutex)) {
    ShowMessage(IDS_SERVER_STILL_RUNS, MB_OK | MB_ICONERROR);
    return End(1);
  }
  foregroundServer_ = true;
  status_.dwCurrentState = SERVICE_RUNNING;
  ConsoleLine(LoadText(IDS_SERVER_FOREGROUND));
  SetConsoleCtrlHandler(ConsoleStop, TRUE);
  return RunHiddenServer();
}

BOOL CZ4ToolApp::RunHiddenServer() {
  RunServer();
  WNDCLASSW wc{};
  wc.lpfnWndProc = ServerWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Z4ToolServerWindow";
  RegisterClassW(&wc);
  // A hidden top-level window: broadcasts reach it, the user never sees it.
  serverWindow_ = CreateWindowExW(0, wc.lpszClassName, kServiceName, WS_POPUP, 0, 0, 0, 0, nullptr,
                                  nullptr, wc.hInstance, nullptr);
  g_serverWindow = serverWindow_;
  if (!serverWindow_) ConsoleLine(L"Z4Tool Server: no server window, error " + std::to_wstring(GetLastError()));
  return serverWindow_ ? TRUE : End(1);
}

BOOL CZ4ToolApp::GuiRole() {
  if (!IsInstanceRunning(kServerMutex)) {
    StartServer();
    for (int i = 0; i < 11 && !IsInstanceRunning(kServerMutex); ++i) Sleep(1000);
  }
  guiMutex_ = CreateMutexW(nullptr, FALSE, kGuiMutex);
  if (!guiMutex_ || GetLastError() == ERROR_ALREADY_EXISTS) return End(0);  // silently
  if (!IsInstanceRunning(kServerMutex)) {
    ShowMessage(IDS_SERVER_NOT_STARTED, MB_OK | MB_ICONERROR);
    return End(1);
  }
  ShowMessage(IDS_NO_MAIN_WINDOW, MB_OK | MB_ICONINFORMATION);
  return End(3);
}

int CZ4ToolApp::Run() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (msg.message == WM_QUIT) exitCode_ = int(msg.wParam);
  return exitCode_;
}

int CZ4ToolApp::ExitInstance() {
  Shutdown();
  return exitCode_;
}

int CZ4ToolApp::PumpWaitingMessages() {
  int count = 0;
  MSG msg;
  while (count < 10 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int(msg.wParam));
      return 0;
    }
    if (msg.hwnd && !IsWindow(msg.hwnd)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ++count;
  }
  return count + 1;
}

void CZ4ToolApp::ReportStatus() {
  if (statusHandle_) SetServiceStatus(statusHandle_, &status_);
}

void CZ4ToolApp::ServiceMain(DWORD, LPWSTR*) {
  status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status_.dwCurrentState = SERVICE_START_PENDING;
  status_.dwControlsAccepted = SERVICE_ACCEPT_STOP;
  statusHandle_ = RegisterServiceCtrlHandlerExW(kServiceName, ServiceCtrlHandlerEntry, nullptr);
  if (!statusHandle_) {
    Shutdown();  // the main thread waits for the shut-down to finish
    return;
  }
  ReportStatus();
  RunServer();
  status_.dwCurrentState = SERVICE_RUNNING;
  status_.dwCheckPoint = status_.dwWaitHint = 0;
  do {
    ReportStatus();
  } while (WaitForSingleObject(stopEvent_, 5000) == WAIT_TIMEOUT);
  Shutdown();
  status_.dwCurrentState = SERVICE_STOPPED;
  status_.dwCheckPoint = status_.dwWaitHint = status_.dwWin32ExitCode = 0;
  ReportStatus();
}

DWORD CZ4ToolApp::ServiceCtrlHandler(DWORD control) {
  if (control == SERVICE_CONTROL_STOP) {
    status_.dwCurrentState = SERVICE_STOP_PENDING;
    status_.dwCheckPoint = status_.dwWaitHint = status_.dwWin32ExitCode = 0;
    SetEvent(stopEvent_);
    if (serverWindow_ && IsWindow(serverWindow_)) PostMessageW(serverWindow_, WM_CLOSE, 0, 0);
  }
  ReportStatus();
  return NO_ERROR;
}

void CZ4ToolApp::RunServer() {
  serverMutex_ = CreateMutexW(nullptr, FALSE, kServerMutex);
  // A server that is no service tells its clients where it is.
  if (IsWindows9x() || foregroundServer_) PublishServerProcess();
  if (!IsWindows9x() && !foregroundServer_) module_.StartComThread();
}

void CZ4ToolApp::Shutdown() {
  if (InterlockedIncrement(&shutdownCounter_) != 1) return;
  if (!IsWindows9x()) module_.StopComThread();
  if (steps_.stopTray) steps_.stopTray();
  // The backup thread uses the pipe client: it ends before the client goes.
  if (steps_.stopAutoBackup) steps_.stopAutoBackup();
  if (steps_.destroySwitch) steps_.destroySwitch();
  if (steps_.deleteClient) steps_.deleteClient();
  if (IsWindows9x() && status_.dwCurrentState != 0) {
    RegisterAsServiceProcess(0);
    status_.dwCurrentState = SERVICE_STOPPED;
  }
  if (IsWindows9x() || foregroundServer_) WithdrawServerProcess();
  InterlockedExchange(&shutdownCounter_, -1);
}

}  // namespace z4
