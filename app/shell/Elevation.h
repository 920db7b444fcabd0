#pragma once
// Administrator rights for the switches that control the service.
#include <windows.h>

#include <string>

namespace z4 {

// The marker a restarted copy carries, so that it never restarts again.
inline constexpr wchar_t kElevatedMarker[] = L"/Z4TElevated";

BOOL IsUserAdmin(HANDLE token);
bool IsLocalSystem();

enum class Elevation { kAdmin, kRestarted, kRefused, kCancelled };
// kAdmin: go on. kRestarted: an elevated copy repeats the switch; this
// process ends with 0. kRefused: no rights and no way to get them (the
// message was shown); the process ends with a non-zero code. kCancelled:
// the user cancelled the administrator's logon; the process ends with -1.
Elevation EnsureAdminRights(int argc, wchar_t** argv);

// The administrator's logon asked for when the elevation is declined: user,
// domain and password; false when the user cancels. The logon dialog plugs
// in here; without one a declined elevation ends with its message.
using LogonPrompt = bool (*)(std::wstring& user, std::wstring& domain, std::wstring& password);
void SetLogonPrompt(LogonPrompt prompt);

// Starts the own command line (program and arguments) under the account;
// on a mapped network drive once more from the program's UNC path.
Elevation RestartWithLogon(const std::wstring& user, const std::wstring& domain,
                           const std::wstring& password, const std::wstring& program,
                           const std::wstring& args);

// Seams for tests: the rights check, the elevated start and the start under
// another account (null: the real ones).
using StartWithLogonFn = bool (*)(const std::wstring& user, const std::wstring& domain,
                                  const std::wstring& password, const std::wstring& commandLine);
void SetElevationSeams(BOOL (*isAdmin)(), bool (*runElevated)(const std::wstring& program,
                                                               const std::wstring& args),
                       StartWithLogonFn startWithLogon = nullptr);

// Joins arguments with blanks, quoting those that contain blanks.
std::wstring JoinArguments(int first, int argc, wchar_t** argv);

// CreateProcessW of a copy of the command line; the process id or 0.
DWORD StartProcess(const wchar_t* commandLine);

}  // namespace z4
