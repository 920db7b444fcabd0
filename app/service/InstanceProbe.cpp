#include "app/service/InstanceProbe.h"

namespace z4 {

bool IsWindows9x() { return (GetVersion() & 0x80000000u) != 0; }

}  // namespace z4
