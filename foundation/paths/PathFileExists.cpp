/*
 * Tests existence by asking for attributes, so directories count too.
 */
#include "foundation/paths/PathFileExists.h"

#include <windows.h>

namespace z4path {

bool PathFileExists(const wchar_t* path) {
  if (!path) return false;
  UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
  DWORD attributes = GetFileAttributesW(path);
  // The error mode is process-wide, so the former one goes back.
  SetErrorMode(old);
  return attributes != INVALID_FILE_ATTRIBUTES;
}

}  // namespace z4path
