/*
 * Converts texts and times into the forms automation clients take: BSTRs, wide strings and DATE
 * values.
 */
#include "protolog/automation/objects/AutomationTexts.h"

#include <Z4Logs.h>

namespace z4::automation {

const com::TypeLibId kZ4LogsTypeLib = {LIBID_Z4LOGSINTERFACELib, 1, 0};

HRESULT ReturnText(const std::wstring& text, BSTR* out, bool nullWhenEmpty) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (text.empty() && nullWhenEmpty) return S_OK;
  *out = SysAllocStringLen(text.data(), UINT(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

std::wstring AnsiToWide(const std::string& text) {
  if (text.empty()) return {};
  // The first call measures, the second fills. The length is passed explicitly, so n counts no
  // terminator; when measuring fails, the result is empty.
  const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

bool FileTimeToDate(uint64_t fileTime, DATE& out) {
  FILETIME ft;
  ft.dwLowDateTime = DWORD(fileTime);
  ft.dwHighDateTime = DWORD(fileTime >> 32);
  SYSTEMTIME st;
  // The first step must succeed, or st holds nothing to convert.
  return FileTimeToSystemTime(&ft, &st) && SystemTimeToVariantTime(&st, &out);
}

}  // namespace z4::automation
