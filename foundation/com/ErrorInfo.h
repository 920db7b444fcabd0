#pragma once
// Extended error information for automation clients: a description, the
// ProgID of the class as source (none when the class has no ProgID),
// GUID_NULL, no help file. Returns hr for "return ReportError(...)".
#include <windows.h>

namespace z4::com {

HRESULT ReportError(const CLSID& clsid, const wchar_t* description, HRESULT hr);

}  // namespace z4::com
