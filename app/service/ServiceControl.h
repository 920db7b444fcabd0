#pragma once
// Installing, starting, stopping and removing the server.
#include <windows.h>

#include <string>

namespace z4 {

// The program's full path, in quotes when it contains blanks.
std::wstring QuotedProgramPath();

// Starts the server the way the platform needs: the service on NT (created
// when missing), a hidden "/SERVICE" process on Windows 9x; a second
// "/START" process when one runs already. Nothing is reported; callers watch
// IsInstanceRunning.
void StartServer();
// NT: the stop control, up to 15 s for the server to end, then the service's
// own process is ended. A server that is no service (Windows 9x, or one run
// by hand) is asked through its window message instead.
void StopServer();
// NT: removes the service; nothing when it does not exist.
void DeleteServerService();
// Ends a server that is no service through the registered message: 1 when it
// did not run, 2 when it ended, 0 when its own process had to be terminated.
int TerminateByMessage(LPCWSTR instanceName, LPCWSTR messageName);

// The process id of the running service, 0 when it does not run.
DWORD RunningServiceProcessId();

// The registry rendezvous of a server that is no service.
void PublishServerProcess();
void WithdrawServerProcess();
DWORD PublishedServerProcess();

// Posts WM_CLOSE to the process's top-level windows, waits up to waitMs,
// then terminates it unless its image is not this program's.
bool EndServerProcess(DWORD pid, DWORD waitMs);

}  // namespace z4
