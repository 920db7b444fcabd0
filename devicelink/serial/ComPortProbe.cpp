#include "devicelink/serial/ComPortProbe.h"

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

bool IsRs232(HANDLE h) {
  COMMCONFIG cfg = {};
  cfg.dwSize = sizeof(cfg);
  DWORD size = sizeof(cfg);
  COMMPROP prop = {};
  // Test the call's result, not the field: a failed call may still fill it.
  return (GetCommConfig(h, &cfg, &size) && cfg.dwProviderSubType == PST_RS232) ||
         (GetCommProperties(h, &prop) && prop.dwProvSubType == PST_RS232);
}

bool QueryRefused(HANDLE h) {
  COMMPROP prop = {};
  if (GetCommProperties(h, &prop)) return false;
  return GetLastError() == ERROR_ACCESS_DENIED;
}

// A port that someone holds open exists: Windows refuses the open with
// access denied, Wine with a sharing violation.
bool RunsOnWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

bool InUse(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

}  // namespace

int ProbeComPort(unsigned com) {
  wchar_t name[32];
  swprintf(name, 32, L"\\\\.\\COM%u", com);
  HANDLE h = CreateFileW(name, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return InUse(GetLastError()) ? 1 : 0;
  bool rs232 = IsRs232(h);
  bool refused = !rs232 && QueryRefused(h);
  CloseHandle(h);
  if (!rs232 && refused) {
    h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return InUse(GetLastError()) ? 1 : 0;
    rs232 = IsRs232(h);
    CloseHandle(h);
  }
  return rs232 ? 3 : 0;
}

BOOL ListComDeviceNames(uint8_t listed[100]) {
  for (int i = 0; i < 100; ++i) listed[i] = 0;
  if (GetVersion() >= 0x80000000u) return FALSE;
  std::vector<wchar_t> names(65536);
  bool read = false;
  for (int tries = 0; tries < 4 && !read; ++tries) {
    if (QueryDosDeviceW(nullptr, names.data(), DWORD(names.size()))) {
      read = true;
    } else {
      if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return FALSE;
      names.resize(names.size() * 4);
    }
  }
  if (!read) return FALSE;
  for (const wchar_t* p = names.data(); *p; p += wcslen(p) + 1) {
    size_t len = wcslen(p);
    if (len <= 3 || towupper(p[0]) != L'C' || towupper(p[1]) != L'O' || towupper(p[2]) != L'M')
      continue;
    unsigned n = 0;
    bool digits = true;
    for (size_t i = 3; i < len && digits; ++i) {
      if (p[i] < L'0' || p[i] > L'9') digits = false;
      else if (n < 1000) n = n * 10 + unsigned(p[i] - L'0');
    }
    if (digits && n >= 1 && n <= 99) listed[n] = 1;
  }
  return TRUE;
}

void ListComPorts(uint8_t flags[100]) {
  uint8_t listed[100];
  // Without a readable device list every number is probed. Wine's device
  // list leaves out the ports its prefix maps by links (they become devices
  // only when opened), so there too every number is probed.
  if (!ListComDeviceNames(listed) || RunsOnWine())
    for (int i = 1; i < 100; ++i) listed[i] = 1;
  flags[0] = 3;
  for (unsigned n = 1; n <= 99; ++n) {
    int probe = listed[n] ? ProbeComPort(n) : 0;
    flags[n] = uint8_t((probe == 3 ? 1u : 0u) | (probe > 0 ? 2u : 0u));
  }
}
