#pragma once
// The object map of the server process's automation classes.
#include <vector>

#include "app/service/ComModule.h"

namespace z4 {

std::vector<ComClassEntry> AutomationObjectMap();

}  // namespace z4
