#pragma once
// The address of "/BACKUP": "IPv4[:Port[.ComPort]]" (defaults 5551 and 1).
#include <cstdint>

namespace z4 {

struct BackupAddress {
  uint32_t ipv4 = 0;  // network byte order
  uint16_t port = 5551;
  uint8_t com = 1;
};

// False for anything that is not a dotted IPv4 address (or "localhost",
// 127.0.0.1) with an optional port (1-65535) and COM number (1-255).
bool ParseBackupAddress(const wchar_t* text, BackupAddress& out);

}  // namespace z4
