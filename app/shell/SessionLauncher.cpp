/*
 * Starts a command line on the desktop of a given session, under the user logged on there. The
 * CRunInSessionSwitch constructor splits the process's command line and passes it to
 * HandleRunInSessionSwitch, which returns unless the process runs as LocalSystem and carries the
 * switch. Otherwise it acts briefly as a service, lets RunCommandInSession fetch a token and start
 * the process, and ends the program. The token passes from GetSessionUserToken to
 * CreateProcessInSession, which closes it.
 */
#include "app/shell/SessionLauncher.h"

#include <shellapi.h>
#include <tlhelp32.h>
#include <userenv.h>

#include "foundation/osversion/Windows9x.h"
#include <wtsapi32.h>

#include <cwchar>
#include <cwctype>
#include <vector>

#include "app/shell/Elevation.h"
#include "foundation/texts/ProgramInfo.h"
#include "foundation/texts/Registry.h"

namespace z4 {
namespace {

// A library loaded here is not released again, because the returned pointer must stay valid for as
// long as the process runs.
template <typename Fn>
Fn Find(const wchar_t* dll, const char* name) {
  HMODULE module = GetModuleHandleW(dll);
  if (!module) module = LoadLibraryW(dll);
  if (!module) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The functions that older systems lack, found once at run time.
struct SessionFunctions {
  decltype(&WTSQueryUserToken) queryUserToken = nullptr;
  decltype(&ProcessIdToSessionId) processIdToSessionId = nullptr;
  decltype(&CreateEnvironmentBlock) createEnvironmentBlock = nullptr;
  decltype(&DestroyEnvironmentBlock) destroyEnvironmentBlock = nullptr;
  decltype(&LoadUserProfileW) loadUserProfile = nullptr;
  decltype(&UnloadUserProfile) unloadUserProfile = nullptr;
};

// The lookup runs at the first call only. A function the system lacks stays null, so test a member
// before calling it.
const SessionFunctions& Functions() {
  static const SessionFunctions f = [] {
    SessionFunctions s;
    s.queryUserToken = Find<decltype(s.queryUserToken)>(L"wtsapi32.dll", "WTSQueryUserToken");
    s.processIdToSessionId = Find<decltype(s.processIdToSessionId)>(L"KERNEL32.DLL", "ProcessIdToSessionId");
    s.createEnvironmentBlock = Find<decltype(s.createEnvironmentBlock)>(L"userenv.dll", "CreateEnvironmentBlock");
    s.destroyEnvironmentBlock = Find<decltype(s.destroyEnvironmentBlock)>(L"userenv.dll", "DestroyEnvironmentBlock");
    s.loadUserProfile = Find<decltype(s.loadUserProfile)>(L"userenv.dll", "LoadUserProfileW");
    s.unloadUserProfile = Find<decltype(s.unloadUserProfile)>(L"userenv.dll", "UnloadUserProfile");
    return s;
  }();
  return f;
}

std::wstring FileNamePart(const wchar_t* path) {
  const wchar_t* slash = wcsrchr(path, L'\\');
  return slash ? slash + 1 : path;
}

// "DOMAIN\user" of the token's user, the account name alone without domain.
std::wstring TokenUserName(HANDLE token) {
  BYTE buffer[512];
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size)) return std::wstring();
  wchar_t name[64] = {}, domain[64] = {};
  DWORD nameSize = 64, domainSize = 64;
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, name, &nameSize,
                         domain, &domainSize, &use))
    return std::wstring();
  return domain[0] ? std::wstring(domain) + L"\\" + name : std::wstring(name);
}

// The user token of the session's desktop shell, for systems without the
// terminal-services query.
HANDLE ShellProcessToken(DWORD session) {
  std::wstring name = static_cast<LPCWSTR>(RegReadString(
      HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", L"Shell"));
  if (name.empty()) name = L"explorer.exe";
  // A shell entry with arguments, such as "explorer.exe /x", is cut to "explorer.exe", since the
  // process list is searched by file name alone.
  size_t blank = name.find(L' ');
  if (blank != std::wstring::npos) name.resize(blank);
  name = FileNamePart(name.c_str());
  DWORD pid = FindProcessIdByName(name.c_str(), session);
  if (!pid) return nullptr;
  // Must come before OpenProcess: the shell belongs to another account, and this privilege opens
  // such processes.
  EnablePrivilege(L"SeDebugPrivilege");
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
  if (!process) return nullptr;
  HANDLE token = nullptr, primary = nullptr;
  if (OpenProcessToken(process, TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE | TOKEN_IMPERSONATE | TOKEN_QUERY,
                       &token)) {
    // CreateProcessAsUserW needs a primary token. If the duplication fails, primary is still null
    // and the caller sees a failure.
    DuplicateTokenEx(token, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary, &primary);
    CloseHandle(token);
  }
  CloseHandle(process);
  return primary;
}

SERVICE_STATUS_HANDLE g_launcherHandle = nullptr;
SERVICE_STATUS g_launcherStatus{};

// Every control code is answered with the stored status; only a stop request changes it first.
VOID WINAPI LauncherControl(DWORD code) {
  if (code == SERVICE_CONTROL_STOP) g_launcherStatus.dwCurrentState = SERVICE_STOPPED;
  if (g_launcherHandle) SetServiceStatus(g_launcherHandle, &g_launcherStatus);
}

VOID WINAPI LauncherServiceMain(DWORD, LPWSTR*) {
  g_launcherStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  g_launcherStatus.dwCurrentState = SERVICE_START_PENDING;
  g_launcherStatus.dwControlsAccepted = SERVICE_ACCEPT_STOP;
  g_launcherHandle = RegisterServiceCtrlHandlerW(kLauncherServiceName, LauncherControl);
  if (!g_launcherHandle) return;
  g_launcherStatus.dwCurrentState = SERVICE_RUNNING;
  SetServiceStatus(g_launcherHandle, &g_launcherStatus);
  // The service has no work of its own. Reporting the stop lets StartServiceCtrlDispatcherW
  // return, so that HandleRunInSessionSwitch can go on.
  g_launcherStatus.dwCurrentState = SERVICE_STOPPED;
  SetServiceStatus(g_launcherHandle, &g_launcherStatus);
}

}  // namespace

// The outputs are written only on success. Arguments "3", "app" and "a b" after the switch give
// session 3 and the command: app "a b".
bool ParseRunInSession(int argc, wchar_t** argv, DWORD& session, std::wstring& command) {
  if (argc < 3 || !argv || wcscmp(argv[1], kRunInSessionSwitch) != 0) return false;
  const wchar_t* digits = argv[2];
  if (!*digits) return false;
  unsigned long long value = 0;
  for (const wchar_t* p = digits; *p; ++p) {
    if (!iswdigit(*p)) return false;
    value = value * 10 + unsigned(*p - L'0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the text is:
    // 4294967295 passes, 4294967296 does not.
    if (value > 0xFFFFFFFFull) return false;
  }
  session = DWORD(value);
  command = JoinArguments(3, argc, argv);
  return true;
}

bool HandleRunInSessionSwitch(int argc, wchar_t** argv) {
  if (argc < 2 || IsWindows9x() || !IsLocalSystem()) return false;
  DWORD session = 0;
  std::wstring command;
  if (!ParseRunInSession(argc, argv, session, command)) return false;

  // Started by the service manager the dispatcher returns once the launcher
  // service has stopped; started otherwise it fails at once. Either way:
  SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(kLauncherServiceName), LauncherServiceMain},
                                  {nullptr, nullptr}};
  StartServiceCtrlDispatcherW(table);

  // The launcher service removes itself after one use.
  if (SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)) {
    if (SC_HANDLE svc = OpenServiceW(scm, kLauncherServiceName, DELETE)) {
      DeleteService(svc);
      CloseServiceHandle(svc);
    }
    CloseServiceHandle(scm);
  }
  // Does not return. The exit code is the new process's id, or 0 when none was started.
  ExitProcess(RunCommandInSession(session, command));
}

DWORD RunCommandInSession(DWORD session, const std::wstring& command) {
  HANDLE token = GetSessionUserToken(session);
  return token ? CreateProcessInSession(token, command) : 0;
}

HANDLE GetSessionUserToken(DWORD session) {
  EnablePrivilege(L"SeTcbPrivilege");
  const SessionFunctions& f = Functions();
  // The shell's token is used only where the query function is missing; a failed query, as when
  // nobody is logged on to the session, gives null.
  if (!f.queryUserToken) return ShellProcessToken(session);
  HANDLE queried = nullptr, primary = nullptr;
  if (!f.queryUserToken(session, &queried)) return nullptr;
  DuplicateTokenEx(queried, MAXIMUM_ALLOWED, nullptr, SecurityIdentification, TokenPrimary, &primary);
  CloseHandle(queried);
  return primary;
}

// Takes over the token and closes it on every path. Profile, environment and process are set up in
// that order, each needing the one before, and the first two are released in reverse. The result
// stays 0 if a step fails.
DWORD CreateProcessInSession(HANDLE token, const std::wstring& command) {
  const SessionFunctions& f = Functions();
  DWORD pid = 0;
  std::wstring user = TokenUserName(token);
  PROFILEINFOW profile{};
  profile.dwSize = sizeof(profile);
  // Points into user, which must therefore live until the profile call is done. An empty name
  // means no start at all.
  profile.lpUserName = user.empty() ? nullptr : &user[0];
  if (f.createEnvironmentBlock && f.loadUserProfile && profile.lpUserName &&
      f.loadUserProfile(token, &profile)) {
    void* environment = nullptr;
    if (f.createEnvironmentBlock(&environment, token, FALSE)) {
      EnablePrivilege(L"SeAssignPrimaryTokenPrivilege");
      EnablePrivilege(L"SeIncreaseQuotaPrivilege");
      std::vector<wchar_t> line(command.begin(), command.end());
      // CreateProcessAsUserW may write into the line. Resizing pads a short command with zeros and
      // cuts a long one, which the next statement then terminates.
      line.resize(4096, L'\0');
      line[4095] = 0;
      STARTUPINFOW si{};
      si.cb = sizeof(si);
      // The user's interactive desktop; an empty name would give a hidden
      // window station of the service.
      wchar_t desktop[] = L"winsta0\\default";
      si.lpDesktop = desktop;
      PROCESS_INFORMATION pi{};
      if (CreateProcessAsUserW(token, nullptr, line.data(), nullptr, nullptr, FALSE,
                               CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS, environment, nullptr,
                               &si, &pi)) {
        pid = pi.dwProcessId;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
      }
      if (f.destroyEnvironmentBlock) f.destroyEnvironmentBlock(environment);
    }
    if (f.unloadUserProfile) f.unloadUserProfile(token, profile.hProfile);
  }
  CloseHandle(token);
  return pid;
}

// Returns the first match other than the calling process itself. Session DWORD(-1) means any
// session, and so does a system without ProcessIdToSessionId.
DWORD FindProcessIdByName(const wchar_t* name, DWORD session) {
  if (!name || !*name) return 0;
  const SessionFunctions& f = Functions();
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  DWORD found = 0;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof(entry);
  for (BOOL ok = Process32FirstW(snap, &entry); ok && !found; ok = Process32NextW(snap, &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) continue;
    if (_wcsicmp(FileNamePart(entry.szExeFile).c_str(), name) != 0) continue;
    DWORD its = 0;
    if (session == DWORD(-1) || !f.processIdToSessionId ||
        (f.processIdToSessionId(entry.th32ProcessID, &its) && its == session))
      found = entry.th32ProcessID;
  }
  CloseHandle(snap);
  return found;
}

CRunInSessionSwitch::CRunInSessionSwitch() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return;
  // Comes back only when the switch does not apply; the program then starts as usual.
  HandleRunInSessionSwitch(argc, argv);
  LocalFree(argv);
}

}  // namespace z4
