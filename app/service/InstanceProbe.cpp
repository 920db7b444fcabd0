#include "app/service/InstanceProbe.h"

namespace z4 {}  // namespace z4
