#pragma once
#include "foundation/paths/PathHelpers.h"

namespace z4path {
// GetFileAttributesW with critical-error boxes suppressed.
bool PathFileExists(const wchar_t* path);
}  // namespace z4path
