/*
 * Finds which of the COM ports 1 to 99 exist and which are RS-232. The system's device names
 * narrow the numbers first, then each one left is opened briefly and asked for its type. The
 * outcome becomes flag bits indexed by port number.
 */
#include "devicelink/server/ComProbe.h"

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "devicelink/protocol/RemoteCommands.h"

BOOL ListComDeviceNames(uint8_t listed[100]) {
  std::memset(listed, 0, 100);
  std::vector<wchar_t> names(65536);
  for (int tries = 0; tries < 4; ++tries) {
    DWORD n = QueryDosDeviceW(nullptr, names.data(), static_cast<DWORD>(names.size()));
    if (n) break;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return FALSE;
    names.assign(names.size() * 2, 0);
    // The last try fails here, after buffers of 65536, 131072, 262144 and 524288 characters.
    if (tries == 3) return FALSE;
  }
  // The names lie back to back, each ending in a null; an empty name ends the list.
  for (const wchar_t* p = names.data(); *p; p += wcslen(p) + 1) {
    size_t len = wcslen(p);
    if (len <= 3 || _wcsnicmp(p, L"COM", 3) != 0) continue;
    unsigned value = 0;
    bool digits = true;
    // Growth stops once value reaches 1000, so a long number cannot wrap into 1 to 99: COM12345
    // stays at 1234.
    for (size_t i = 3; i < len && digits; ++i) {
      if (!iswdigit(p[i])) digits = false;
      else if (value < 1000) value = value * 10 + unsigned(p[i] - L'0');
    }
    if (digits && value >= 1 && value <= 99) listed[value] = 1;
  }
  return TRUE;
}

static bool IsRs232(HANDLE h) {
  COMMCONFIG cfg = {};
  cfg.dwSize = sizeof(cfg);
  DWORD size = sizeof(cfg);
  if (GetCommConfig(h, &cfg, &size) && cfg.dwProviderSubType == PST_RS232) return true;
  COMMPROP prop = {};
  return GetCommProperties(h, &prop) && prop.dwProvSubType == PST_RS232;
}

// Returns 0 for no usable port, 1 for one that exists but denies access, 3 for RS-232.
int ProbeComPort(unsigned com) {
  wchar_t name[32];
  swprintf(name, 32, L"\\\\.\\COM%u", com);
  HANDLE h = CreateFileW(name, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED ? 1 : 0;
  bool rs232 = IsRs232(h);
  // Taken before CloseHandle, which may change the last error.
  DWORD error = GetLastError();
  CloseHandle(h);
  if (rs232) return 3;
  // Some systems (Wine) answer the configuration only on a handle opened for
  // reading and writing: ask once more that way and close at once.
  if (error != ERROR_ACCESS_DENIED) return 0;
  h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED ? 1 : 0;
  rs232 = IsRs232(h);
  CloseHandle(h);
  return rs232 ? 3 : 0;
}

void ProbeComPorts(uint8_t flags[100]) {
  std::memset(flags, 0, 100);
  flags[0] = 3;
  uint8_t listed[100];
  const bool nt = (GetVersion() & 0x80000000u) == 0;
  // Without a name list every number is probed.
  if (!nt || !ListComDeviceNames(listed)) std::memset(listed, 1, sizeof(listed));
  for (unsigned n = 1; n <= 99; ++n) {
    if (!listed[n]) continue;
    int probe = ProbeComPort(n);
    uint8_t b = flags[n] & ~(kComFlagRs232 | kComFlagExists);
    if (probe == 3) b |= kComFlagRs232;
    if (probe > 0) b |= kComFlagExists;
    flags[n] = b;
  }
}
