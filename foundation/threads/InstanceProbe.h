#pragma once
#include <windows.h>

// The name of the server role's mutex; for it the probe also looks for the
// server's pipe (a service in another session holds no mutex visible here).
constexpr const wchar_t* kServerInstanceName = L"ZNT_Z4Tool_Server_Is_Running";
constexpr const wchar_t* kServerPipeName = L"\\\\.\\Pipe\\Z4TOOL_SERVER_PIPE";

// True when an instance of the role that uses this mutex name runs already.
// The probe never keeps the mutex.
BOOL IsInstanceRunning(LPCWSTR name);

// Reads exactly count bytes; a failed read or an end of the pipe is false.
BOOL ReadFileFull(HANDLE file, void* buffer, DWORD count);
