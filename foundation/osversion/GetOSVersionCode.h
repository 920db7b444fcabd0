#pragma once
#include <cstdint>

#include "foundation/osversion/OsVersionCode.h"

// The code of the running Windows, computed on every call.
uint32_t GetOSVersionCode();
// The facts it is computed from (for diagnostics and tests).
OsVersionFacts GetOSVersionFacts();
