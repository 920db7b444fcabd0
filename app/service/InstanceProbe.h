#pragma once
#include <windows.h>

#include "foundation/threads/InstanceProbe.h"

namespace z4 {

// The Windows 9x family (the version word's high bit).
bool IsWindows9x();
// The foundation's probe: for the server on NT a process owning the server
// pipe counts as well; the probe keeps nothing open.
using ::IsInstanceRunning;

}  // namespace z4
