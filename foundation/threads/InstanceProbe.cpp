#include "foundation/threads/InstanceProbe.h"

#include <cwchar>

#include "foundation/names/ServerNames.h"
#include "foundation/osversion/Windows9x.h"

namespace {

// Asks for the pipe without making or taking an instance of it: the
// server, starting at this moment, must still get its only instance.
bool ServerPipeExists() {
  if (WaitNamedPipeW(z4::kServerPipe, 1)) return true;
  const DWORD error = GetLastError();  // a time-out or a busy instance: it exists
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_BAD_PATHNAME;
}

}  // namespace

BOOL IsInstanceRunning(LPCWSTR name) {
  if (!name) return FALSE;
  const bool ntFamily = !IsWindows9x();
  if (ntFamily && std::wcscmp(name, z4::kServerMutex) == 0 && ServerPipeExists()) return TRUE;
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
