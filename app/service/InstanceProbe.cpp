#include "app/service/InstanceProbe.h"

#include <cwchar>

#include "app/service/ServerNames.h"

namespace z4 {

bool IsWindows9x() { return (GetVersion() & 0x80000000u) != 0; }

BOOL IsInstanceRunning(LPCWSTR name) {
  if (!IsWindows9x() && wcscmp(name, kServerMutex) == 0) {
    HANDLE pipe = CreateNamedPipeW(kServerPipe, PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return TRUE;
    CloseHandle(pipe);
  }
  HANDLE m = CreateMutexW(nullptr, TRUE, name);
  if (!m) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD error = GetLastError();
  CloseHandle(m);
  return error == ERROR_ALREADY_EXISTS;
}

}  // namespace z4
