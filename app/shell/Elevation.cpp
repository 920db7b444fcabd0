/*
 * Finds out whether the process has administrator rights and, when it has not, starts another copy
 * that should have them. EnsureAdminRights checks first, then asks the shell for an elevated start
 * and, if that fails and a logon prompt is set, hands the entered account to RestartWithLogon. The
 * check and both kinds of start go through function pointers shared by the whole file, so
 * SetElevationSeams and SetLogonPrompt must run before the call they are meant to affect. The
 * other functions are helpers for tokens, argument lists and plain process starts.
 */
#include "app/shell/Elevation.h"

#include <shellapi.h>
#include <shlwapi.h>
#include <winnetwk.h>

#include "app/shell/Messages.h"
#include "foundation/osversion/Windows9x.h"
#include "resources/ids/app.h"

namespace z4 {
namespace {

// In the test build only, Z4TOOL_TEST_NO_ADMIN lets tests pose as a user
// without administrator rights (the Wine user always is one); it can only
// take rights away.
BOOL RealIsAdmin() {
#ifdef Z4_TEST_SEAMS
  wchar_t value[8];
  // A value too long for the buffer counts as well: the call then returns the size it needs, which
  // is also above 0.
  if (GetEnvironmentVariableW(L"Z4TOOL_TEST_NO_ADMIN", value, 8) > 0) return FALSE;
#endif
  return IsUserAdmin(nullptr);
}

// Drive letters belong to a logon session, so another account may not see a mapped drive; the UNC
// form works without it. A path that is local or cannot be resolved comes back unchanged, which
// RestartWithLogon takes as "no second form to try".
std::wstring UncPath(const std::wstring& path) {
  if (!PathIsNetworkPathW(path.c_str())) return path;
  BYTE buffer[4096 * sizeof(wchar_t)];
  DWORD size = sizeof(buffer);
  if (WNetGetUniversalNameW(path.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer, &size) == NO_ERROR)
    return reinterpret_cast<UNIVERSAL_NAME_INFOW*>(buffer)->lpUniversalName;
  return path;
}

bool RealRunElevated(const std::wstring& program, const std::wstring& args) {
  HINSTANCE r = ShellExecuteW(nullptr, L"runas", program.c_str(), args.c_str(), nullptr, SW_SHOWNORMAL);
  // ShellExecuteW reports success with a value above 32; a declined prompt gives an error code
  // below that.
  return INT_PTR(r) > 32;
}

typedef BOOL(WINAPI* CreateProcessWithLogonFn)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPCWSTR, LPWSTR, DWORD,
                                                LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);

bool RealStartWithLogon(const std::wstring& user, const std::wstring& domain, const std::wstring& password,
                        const std::wstring& commandLine) {
  // Not on every system: found at run time.
  auto start = reinterpret_cast<CreateProcessWithLogonFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ADVAPI32.DLL"), "CreateProcessWithLogonW")));
  if (!start) return false;
  // CreateProcessWithLogonW may write into the command line, so it gets a writable copy.
  std::wstring command = commandLine;
  command.push_back(L'\0');
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!start(user.c_str(), domain.c_str(), password.c_str(), LOGON_WITH_PROFILE, nullptr, &command[0],
             CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

// Without the quotes a path such as C:\My Tools\a.exe would be split at its blank when the command
// line is parsed.
std::wstring Quoted(const std::wstring& path) {
  return path.find(L' ') != std::wstring::npos ? L"\"" + path + L"\"" : path;
}

BOOL (*g_isAdmin)() = RealIsAdmin;
bool (*g_runElevated)(const std::wstring&, const std::wstring&) = RealRunElevated;
StartWithLogonFn g_startWithLogon = RealStartWithLogon;
LogonPrompt g_logonPrompt = nullptr;

}  // namespace

void SetElevationSeams(BOOL (*isAdmin)(), bool (*runElevated)(const std::wstring&, const std::wstring&),
                       StartWithLogonFn startWithLogon) {
  // Null puts the real function back, so these three pointers can be called without a test;
  // g_logonPrompt, in contrast, may be null.
  g_isAdmin = isAdmin ? isAdmin : RealIsAdmin;
  g_runElevated = runElevated ? runElevated : RealRunElevated;
  g_startWithLogon = startWithLogon ? startWithLogon : RealStartWithLogon;
}

void SetLogonPrompt(LogonPrompt prompt) { g_logonPrompt = prompt; }

Elevation RestartWithLogon(const std::wstring& user, const std::wstring& domain, const std::wstring& password,
                           const std::wstring& program, const std::wstring& args) {
  if (g_isAdmin()) return Elevation::kAdmin;  // an administrator after all
  if (g_startWithLogon(user, domain, password, Quoted(program) + L" " + args)) return Elevation::kRestarted;
  const std::wstring unc = UncPath(program);
  // Equal paths mean that a second start would only repeat the failed one, so the general message
  // follows. The message about mapped shares appears only after the UNC form has failed too.
  if (unc != program) {
    if (g_startWithLogon(user, domain, password, Quoted(unc) + L" " + args)) return Elevation::kRestarted;
    ShowMessage(IDS_NO_MAPPED_SHARE, MB_OK | MB_ICONERROR);
    return Elevation::kRefused;
  }
  ShowMessage(IDS_NEED_ADMIN_RIGHTS, MB_OK | MB_ICONERROR);
  return Elevation::kRefused;
}

// A null token means the calling thread: its own token if it can be opened, else that of the
// process. CheckTokenMembership wants an impersonation token, hence the duplicates. A failure on
// the way counts as no administrator.
BOOL IsUserAdmin(HANDLE token) {
  if (IsWindows9x()) return TRUE;
  HANDLE probe = nullptr;
  if (token) {
    if (!DuplicateToken(token, SecurityImpersonation, &probe)) return FALSE;
  } else if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_DUPLICATE, TRUE, &probe)) {
    HANDLE process = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &process)) return FALSE;
    BOOL ok = DuplicateToken(process, SecurityImpersonation, &probe);
    CloseHandle(process);
    if (!ok) return FALSE;
  }
  BOOL member = FALSE;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  if (AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                               0, 0, 0, 0, &admins)) {
    // Only an enabled group counts, so an administrator's filtered token under user account
    // control gives FALSE.
    if (!CheckTokenMembership(probe, admins, &member)) member = FALSE;
    FreeSid(admins);
  }
  CloseHandle(probe);
  return member;
}

bool IsLocalSystem() {
  if (IsWindows9x()) return true;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  // The SID lies behind the TOKEN_USER in the same buffer; a SID has at most 68 bytes, so 256 are
  // enough.
  BYTE buffer[256];
  DWORD size = 0;
  bool system = false;
  if (GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size)) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID local = nullptr;
    if (AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &local)) {
      system = EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, local) != FALSE;
      FreeSid(local);
    }
  }
  CloseHandle(token);
  return system;
}

std::wstring JoinArguments(int first, int argc, wchar_t** argv) {
  std::wstring out;
  for (int i = first; i < argc; ++i) {
    if (!out.empty()) out += L' ';
    std::wstring a = argv[i];
    out += a.find_first_of(L" \t") != std::wstring::npos ? L"\"" + a + L"\"" : a;
  }
  // With its terminator the longest result fills exactly the 4096 characters that StartProcess
  // copies.
  return out.size() > 4095 ? out.substr(0, 4095) : out;
}

Elevation EnsureAdminRights(int argc, wchar_t** argv) {
  if (g_isAdmin()) return Elevation::kAdmin;
  bool alreadyElevated = false;
  for (int i = 1; i < argc; ++i)
    if (_wcsicmp(argv[i], kElevatedMarker) == 0) alreadyElevated = true;
  if (!alreadyElevated) {
    wchar_t exe[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, exe, DWORD(sizeof(exe) / sizeof(exe[0])));
    std::wstring args = JoinArguments(1, argc, argv);
    args += args.empty() ? L"" : L" ";
    // Added after JoinArguments has cut its result, so the marker survives even a very long
    // command line. The arguments /x and "a b" become: /x "a b" /Z4TElevated.
    args += kElevatedMarker;
    if (g_runElevated(UncPath(exe), args)) return Elevation::kRestarted;
    // Declined: an administrator's logon, when a prompt can ask for one.
    if (g_logonPrompt) {
      std::wstring user, domain, password;
      if (!g_logonPrompt(user, domain, password)) return Elevation::kCancelled;
      // The plain path goes in here, because RestartWithLogon tries the UNC form itself. It also
      // shows its own message, so this branch returns without the one below.
      Elevation result = RestartWithLogon(user, domain, password, exe, args);
      // Unlike memset, SecureZeroMemory is not optimised away just before the string is destroyed.
      if (!password.empty()) SecureZeroMemory(&password[0], password.size() * sizeof(wchar_t));
      return result;
    }
  }
  // Still no administrator after a restart, or the restart was declined.
  ShowMessage(IDS_NEED_ADMIN_RIGHTS, MB_OK | MB_ICONERROR);
  return Elevation::kRefused;
}

DWORD StartProcess(const wchar_t* commandLine) {
  wchar_t copy[4096];
  // CreateProcessW may change its command line, so it works on this copy, which is cut to 4095
  // characters.
  lstrcpynW(copy, commandLine, 4096);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, copy, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                      nullptr, &si, &pi))
    return 0;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return pi.dwProcessId;
}

}  // namespace z4
