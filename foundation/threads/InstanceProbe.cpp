#include "foundation/threads/InstanceProbe.h"

#include <cwchar>

#include "foundation/names/ServerNames.h"
#include "foundation/osversion/Windows9x.h"

BOOL IsInstanceRunning(LPCWSTR name) {
  if (!name) return FALSE;
  const bool ntFamily = !IsWindows9x();
  if (ntFamily && std::wcscmp(name, z4::kServerMutex) == 0) {
    HANDLE pipe = CreateNamedPipeW(z4::kServerPipe, PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return TRUE;
    CloseHandle(pipe);
  }
  HANDLE mutex = CreateMutexW(nullptr, TRUE, name);
  if (!mutex) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD error = GetLastError();
  CloseHandle(mutex);
  return error == ERROR_ALREADY_EXISTS;
}

BOOL ReadFileFull(HANDLE file, void* buffer, DWORD count) {
  BYTE* p = static_cast<BYTE*>(buffer);
  DWORD total = 0;
  while (total < count) {
    DWORD got = 0;
    if (!ReadFile(file, p + total, count - total, &got, nullptr) || got == 0) return FALSE;
    total += got;
  }
  return TRUE;
}
