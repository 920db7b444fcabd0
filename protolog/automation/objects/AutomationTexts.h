#pragma once
// Texts and times as the automation objects hand them to clients.
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "foundation/com/TypeInfoCache.h"

namespace z4::automation {

// Z4LOGSINTERFACELib 1.0.
extern const com::TypeLibId kZ4LogsTypeLib;

// A copy of text as a new BSTR in *out; NULL for an empty text when
// nullWhenEmpty. E_POINTER for no out, E_OUTOFMEMORY when it cannot be made.
HRESULT ReturnText(const std::wstring& text, BSTR* out, bool nullWhenEmpty);
// Narrow text in the thread's ANSI code page.
std::wstring AnsiToWide(const std::string& text);
inline std::wstring AsciiToWide(const std::string& text) {
  return {text.begin(), text.end()};
}
inline std::wstring BstrText(BSTR text) {
  return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

// A FILETIME (UTC, not converted) as an automation date; false when it does
// not convert.
bool FileTimeToDate(uint64_t fileTime, DATE& out);

}  // namespace z4::automation
