// A program with one import that Windows XP lacks (GetTickCount64), for the
// test of tools/check-imports.
#include <windows.h>

int wmain() {
  return GetTickCount64() == 0 ? 1 : 0;
}
