// The threading runtime linked into the program (winpthreads) calls
// GetTickCount64 through its import slot, which would put a function of
// Windows Vista into the program's import table. The slot is given here
// instead, in an object of the program itself, so that the linker takes it
// before the system's import library: the runtime's call reaches the
// program's TickCount64, the system's function where there is one.
#include <windows.h>

#include "foundation/osversion/TickCount.h"

namespace {
ULONGLONG WINAPI RuntimeTickCount64() {
  return TickCount64();
}
}  // namespace

#if defined(__i386__)
#define Z4_IMPORT_SLOT(name, bytes) "__imp__" #name "@" #bytes
#else
#define Z4_IMPORT_SLOT(name, bytes) "__imp_" #name
#endif

extern "C" {
extern ULONGLONG(WINAPI* const runtimeTickCount64Slot)() __asm__(Z4_IMPORT_SLOT(GetTickCount64, 0));
}
ULONGLONG(WINAPI* const runtimeTickCount64Slot)() = RuntimeTickCount64;
