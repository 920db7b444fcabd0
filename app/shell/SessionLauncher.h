#pragma once
// The session launcher: a LocalSystem copy of the program started with
// "/Z4TRunInSession" <session> <command...> starts the command in the
// desktop session of the user logged on to that session, with the user's
// token, environment and profile, and ends with the new process id as its
// exit code. Handled by a global object before the application object
// exists; nothing in this program creates the launcher service.
#include <windows.h>

#include <string>

namespace z4 {

inline constexpr wchar_t kRunInSessionSwitch[] = L"/Z4TRunInSession";
inline constexpr wchar_t kLauncherServiceName[] = L"Z4TRunAsSessionUser";

// Reads the launcher's command line (argument 0 is the program): the session
// number and the command, each argument quoted when it holds blanks, joined
// by one blank, at most 4096 characters. False when the line is not one of
// the launcher's (too few arguments, another switch, no session number).
bool ParseRunInSession(int argc, wchar_t** argv, DWORD& session, std::wstring& command);

// Acts only for a LocalSystem process with the launcher's switch: runs the
// command in the session and ends the process. Otherwise returns false.
bool HandleRunInSessionSwitch(int argc, wchar_t** argv);

DWORD RunCommandInSession(DWORD session, const std::wstring& command);
// The primary token of the session's user, 0 when there is none.
HANDLE GetSessionUserToken(DWORD session);
// Starts the command with the token on the user's interactive desktop; the
// new process id or 0. Always closes the token.
DWORD CreateProcessInSession(HANDLE token, const std::wstring& command);
// The first process other than the caller whose file name is name (any
// case), in the session unless session is (DWORD)-1; 0 when there is none.
DWORD FindProcessIdByName(const wchar_t* name, DWORD session);

// The global object that runs the check at construction.
struct CRunInSessionSwitch {
  CRunInSessionSwitch();
};

}  // namespace z4
