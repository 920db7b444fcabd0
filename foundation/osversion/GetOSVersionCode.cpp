/*
 * Collects facts about the running Windows from the version call, the registry and, for one
 * version, GetProductInfo, then has OsVersionCodeFrom turn them into a code. Later queries depend
 * on the platform and version found first.
 */
#include "foundation/osversion/GetOSVersionCode.h"

#include <windows.h>

namespace {

// Reads a REG_SZ of HKLM; empty when missing.
bool ReadProductTypeText(wchar_t* out, DWORD chars) {
  out[0] = 0;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  // Keeps one character back for the terminating zero, which registry strings need not have. With
  // 16 characters at most 30 bytes are read, so the zero set at the end lands at index 15 or
  // before.
  DWORD type = 0, bytes = (chars - 1) * sizeof(wchar_t);
  LONG rc = RegQueryValueExW(key, L"ProductType", nullptr, &type, reinterpret_cast<BYTE*>(out),
                             &bytes);
  RegCloseKey(key);
  out[chars - 1] = 0;
  if (rc != ERROR_SUCCESS || type != REG_SZ) {
    out[0] = 0;
    return false;
  }
  out[bytes / sizeof(wchar_t)] = 0;
  return true;
}

}  // namespace

OsVersionFacts GetOSVersionFacts() {
  OsVersionFacts f;
  OSVERSIONINFOEXW ex = {};
  ex.dwOSVersionInfoSize = sizeof(ex);
  // GetVersionExW is deprecated in the headers but is exactly what is asked here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex))) {
    f.extended = true;
  } else {
    // The size field tells Windows which structure is meant. A system that rejects the extended
    // one is asked again with the basic one, after clearing.
    ex = {};
    ex.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex))) return f;
  }
#pragma GCC diagnostic pop
  f.available = true;
  f.platformId = ex.dwPlatformId;
  f.major = ex.dwMajorVersion;
  f.minor = ex.dwMinorVersion;
  // Takes the second character, so " A" gives 'A'; an empty text gives 0.
  f.serviceLetter = ex.szCSDVersion[0] ? ex.szCSDVersion[1] : 0;
  if (f.extended) {
    f.productType = ex.wProductType;
    f.suiteMask = ex.wSuiteMask;
  }
  if (f.platformId == VER_PLATFORM_WIN32_NT && f.major == 4 && !f.extended)
    ReadProductTypeText(f.nt4ProductType, 16);
  if (f.platformId == VER_PLATFORM_WIN32_NT && f.major == 6 && f.minor == 2) {
    using GetProductInfoFn = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);
    // Looked up at run time, so the program also starts where kernel32 lacks this export.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto fn = kernel ? reinterpret_cast<GetProductInfoFn>(
                           reinterpret_cast<void*>(GetProcAddress(kernel, "GetProductInfo")))
                     : nullptr;
    DWORD type = 0;
    // Only types 1 to 28 are recorded; others leave the product fields as they were.
    if (fn && fn(6, 0, 0, 0, &type) && type >= 1 && type <= 28) {
      f.hasProductInfo = true;
      f.productInfoType = type;
    }
  }
  return f;
}

uint32_t GetOSVersionCode() { return OsVersionCodeFrom(GetOSVersionFacts()); }
