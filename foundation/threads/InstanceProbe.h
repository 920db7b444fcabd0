#pragma once
#include <windows.h>

// True when an instance of the role that uses this mutex name runs already.
// The probe never keeps the mutex. For the server's mutex (z4::kServerMutex)
// it also looks for the server's pipe: a service in another session holds no
// mutex visible here.
BOOL IsInstanceRunning(LPCWSTR name);

// Reads exactly count bytes; a failed read or an end of the pipe is false.
BOOL ReadFileFull(HANDLE file, void* buffer, DWORD count);
