#pragma once
#include <windows.h>

#include "foundation/osversion/Windows9x.h"
#include "foundation/threads/InstanceProbe.h"

namespace z4 {

using ::IsWindows9x;
// The foundation's probe: for the server on NT a process owning the server
// pipe counts as well; the probe keeps nothing open.
using ::IsInstanceRunning;

}  // namespace z4
