/*
 * Asks GetVersion afresh on every call and keeps no state.
 */
#include "foundation/osversion/Windows9x.h"

#include <windows.h>

bool IsWindows9x() {
  return (GetVersion() & 0x80000000u) != 0;
}
