#pragma once
#include <windows.h>

namespace z4 {

// The Windows 9x family (the version word's high bit).
bool IsWindows9x();
// TRUE when an instance of the role using this name runs already. For the
// server on NT, a process owning the server pipe counts as well. The probe
// keeps nothing open.
BOOL IsInstanceRunning(LPCWSTR name);

}  // namespace z4
