#pragma once
// Administrator rights for the switches that control the service.
#include <windows.h>

#include <string>

namespace z4 {

// The marker a restarted copy carries, so that it never restarts again.
inline constexpr wchar_t kElevatedMarker[] = L"/Z4TElevated";

BOOL IsUserAdmin(HANDLE token);
bool IsLocalSystem();

enum class Elevation { kAdmin, kRestarted, kRefused };
// kAdmin: go on. kRestarted: an elevated copy repeats the switch; this
// process ends with 0. kRefused: no rights and no way to get them (the
// message was shown); the process ends with a non-zero code.
Elevation EnsureAdminRights(int argc, wchar_t** argv);

// Seams for tests: the rights check and the elevated start.
void SetElevationSeams(BOOL (*isAdmin)(), bool (*runElevated)(const std::wstring& program,
                                                               const std::wstring& args));

// Joins arguments with blanks, quoting those that contain blanks.
std::wstring JoinArguments(int first, int argc, wchar_t** argv);

// CreateProcessW of a copy of the command line; the process id or 0.
DWORD StartProcess(const wchar_t* commandLine);

}  // namespace z4
