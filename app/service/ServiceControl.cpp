#include "app/service/ServiceControl.h"

#include <tlhelp32.h>

#include "app/service/InstanceProbe.h"
#include "app/service/ServerNames.h"

namespace z4 {
namespace {

std::wstring ProgramPath() {
  wchar_t path[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, path, DWORD(sizeof(path) / sizeof(path[0])));
  return path;
}

std::wstring FileNamePart(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Starts a command line with no handle inheritance and forgets it.
bool Spawn(std::wstring command) {
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  GetStartupInfoW(&si);
  si.lpReserved = nullptr;
  // The caller's window placement, but none of its standard handles: a
  // server that lives on must not hold the caller's output open (Wine hands
  // the caller's handles on unless others are named).
  si.dwFlags |= STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nullptr;
  PROCESS_INFORMATION pi{};
  command.push_back(L'\0');
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                      nullptr, nullptr, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

std::wstring ImageNameOf(DWORD pid) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return std::wstring();
  PROCESSENTRY32W e{};
  e.dwSize = sizeof(e);
  std::wstring name;
  for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e))
    if (e.th32ProcessID == pid) {
      name = FileNamePart(e.szExeFile);
      break;
    }
  CloseHandle(snap);
  return name;
}

BOOL CALLBACK CloseWindowsOf(HWND wnd, LPARAM pid) {
  DWORD owner = 0;
  GetWindowThreadProcessId(wnd, &owner);
  if (owner == DWORD(pid)) PostMessageW(wnd, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

std::wstring QuotedProgramPath() {
  std::wstring path = ProgramPath();
  return path.find(L' ') != std::wstring::npos ? L"\"" + path + L"\"" : path;
}

void StartServer() {
  std::wstring command = QuotedProgramPath();
  if (IsInstanceRunning(kServerMutex)) {
    Spawn(command + L" /START");
    return;
  }
  command += L" /SERVICE";
  if (IsWindows9x()) {
    Spawn(command);
    return;
  }
  SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!scm) return;
  SC_HANDLE svc = OpenServiceW(scm, kServiceName, SERVICE_START);
  if (!svc && GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) {
    CloseServiceHandle(scm);
    scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
    if (!scm) return;
    SC_HANDLE created = CreateServiceW(scm, kServiceName, kServiceName, SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                       SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr,
                                       L"RPCSS\0", nullptr, nullptr);
    if (created) {
      CloseServiceHandle(created);
      svc = OpenServiceW(scm, kServiceName, SERVICE_START);
    }
  }
  if (svc) {
    for (int i = 0; i < 15; ++i) {
      if (StartServiceW(svc, 0, nullptr)) break;
      if (GetLastError() == ERROR_SERVICE_ALREADY_RUNNING) break;
      Sleep(1000);
    }
    CloseServiceHandle(svc);
  }
  CloseServiceHandle(scm);
}

namespace {

bool QueryServerStatus(SERVICE_STATUS* status) {
  SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!scm) return false;
  bool ok = false;
  if (SC_HANDLE svc = OpenServiceW(scm, kServiceName, SERVICE_QUERY_STATUS)) {
    ok = QueryServiceStatus(svc, status) != FALSE;
    CloseServiceHandle(svc);
  }
  CloseServiceHandle(scm);
  return ok;
}

}  // namespace

DWORD RunningServiceProcessId() {
  SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!scm) return 0;
  DWORD pid = 0;
  if (SC_HANDLE svc = OpenServiceW(scm, kServiceName, SERVICE_QUERY_STATUS)) {
    SERVICE_STATUS_PROCESS st{};
    DWORD needed = 0;
    if (QueryServiceStatusEx(svc, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&st), sizeof(st),
                             &needed) &&
        st.dwCurrentState != SERVICE_STOPPED)
      pid = st.dwProcessId;
    CloseServiceHandle(svc);
  }
  CloseServiceHandle(scm);
  return pid;
}

bool EndServerProcess(DWORD pid, DWORD waitMs) {
  // Only the server's own process, never another program and never a GUI
  // or tray of this program that happens to share the image name.
  if (pid == 0 || pid == GetCurrentProcessId()) return false;
  if (_wcsicmp(ImageNameOf(pid).c_str(), FileNamePart(ProgramPath()).c_str()) != 0) return false;
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
  if (!process) return false;
  EnumWindows(CloseWindowsOf, LPARAM(pid));
  bool ended = WaitForSingleObject(process, waitMs) == WAIT_OBJECT_0;
  // A server ended by force exits with 1; one that stopped itself with 0.
  // A process is ended by force some time after the call: its end (and
  // with it its mutex) is waited for.
  if (!ended) ended = TerminateProcess(process, 1) && WaitForSingleObject(process, waitMs) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

void StopServer() {
  DWORD pid = RunningServiceProcessId();
  if (pid == 0) {
    // No service runs: a server started by hand answers its window message.
    if (IsInstanceRunning(kServerMutex)) TerminateByMessage(kServerMutex, kTerminateServerMessage);
    return;
  }
  if (SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)) {
    if (SC_HANDLE svc = OpenServiceW(scm, kServiceName, SERVICE_STOP)) {
      SERVICE_STATUS st{};
      ControlService(svc, SERVICE_CONTROL_STOP, &st);
      CloseServiceHandle(svc);
    }
    CloseServiceHandle(scm);
  }
  // Done when the server has ended and the service manager knows it. A
  // stop that goes on (its check point advances within its wait hint) is
  // waited for; one without progress for 15 s, or for its longer hint,
  // has hung and is ended by force.
  DWORD checkPoint = 0, quietSince = GetTickCount(), hint = 0;
  while (IsInstanceRunning(kServerMutex) || RunningServiceProcessId()) {
    SERVICE_STATUS st{};
    if (QueryServerStatus(&st) && st.dwCurrentState == SERVICE_STOP_PENDING &&
        st.dwCheckPoint != checkPoint) {
      checkPoint = st.dwCheckPoint;
      hint = st.dwWaitHint;
      quietSince = GetTickCount();
    }
    if (GetTickCount() - quietSince >= (hint > 15000 ? hint : 15000)) break;
    Sleep(250);
  }
  if (IsInstanceRunning(kServerMutex) || RunningServiceProcessId() == pid) EndServerProcess(pid, 5000);
  // The service manager notes the end a little later than the process ends.
  for (int i = 0; i < 100 && RunningServiceProcessId() == pid; ++i) Sleep(100);
}

void DeleteServerService() {
  SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!scm) return;
  if (SC_HANDLE svc = OpenServiceW(scm, kServiceName, DELETE)) {
    DeleteService(svc);
    CloseServiceHandle(svc);
  }
  CloseServiceHandle(scm);
}

int TerminateByMessage(LPCWSTR instanceName, LPCWSTR messageName) {
  if (!IsInstanceRunning(instanceName)) return 1;
  UINT message = RegisterWindowMessageW(messageName);
  PostMessageW(HWND_BROADCAST, message, 0, 0);
  // The hidden server's own window and its stop event, in case the
  // broadcast passes it by (another desktop).
  if (HWND server = FindWindowW(L"Z4ToolServerWindow", nullptr)) PostMessageW(server, message, 0, 0);
  if (HANDLE stop = OpenEventW(EVENT_MODIFY_STATE, FALSE, kServerStopEvent)) {
    SetEvent(stop);
    CloseHandle(stop);
  }
  HANDLE thread = GetCurrentThread();
  int priority = GetThreadPriority(thread);
  SetThreadPriority(thread, THREAD_PRIORITY_IDLE);
  DWORD start = GetTickCount();
  int result = -1;
  while (IsInstanceRunning(instanceName) && GetTickCount() - start < 50000) {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(int(msg.wParam));  // the caller's loop must still see it
        result = 0;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // A short sleep instead of a busy yield: the wait costs no processor.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  SetThreadPriority(thread, priority);
  if (result == 0) return 0;
  if (!IsInstanceRunning(instanceName)) return 2;
  // Read now: a server still starting when the stop was sent may have
  // published its process since.
  EndServerProcess(PublishedServerProcess(), 5000);
  return 0;
}

void PublishServerProcess() {
  HKEY key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRendezvousKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return;
  DWORD pid = GetCurrentProcessId();
  RegSetValueExW(key, kRendezvousPid, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pid), sizeof(pid));
  RegCloseKey(key);
}

void WithdrawServerProcess() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRendezvousKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS)
    return;
  DWORD pid = 0, size = sizeof(pid), type = 0;
  if (RegQueryValueExW(key, kRendezvousPid, nullptr, &type, reinterpret_cast<BYTE*>(&pid), &size) ==
          ERROR_SUCCESS &&
      pid == GetCurrentProcessId())
    RegDeleteValueW(key, kRendezvousPid);
  RegCloseKey(key);
}

DWORD PublishedServerProcess() {
  HKEY key;
  DWORD pid = 0, size = sizeof(pid), type = 0;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRendezvousKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return 0;
  if (RegQueryValueExW(key, kRendezvousPid, nullptr, &type, reinterpret_cast<BYTE*>(&pid), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD)
    pid = 0;
  RegCloseKey(key);
  return pid;
}

}  // namespace z4
