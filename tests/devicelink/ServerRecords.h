#pragma once
// Server records for tests of server lists, filled as a switch fills them.
#include <cstdint>
#include <cstring>

#include "devicelink/protocol/RemoteCommands.h"

namespace z4test {

// The address a.b.c.d as it lies in a record (network byte order in memory).
inline uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

inline SERVER_INFO Server(const char* name, uint32_t ipv4, uint16_t port, const char* holder = "") {
  SERVER_INFO s{};
  std::strcpy(s.version, "3.1.0");
  std::strncpy(s.computerName, name, sizeof(s.computerName) - 1);
  std::strncpy(s.holderName, holder, sizeof(s.holderName) - 1);
  s.ipv4 = ipv4;
  s.port = port;
  return s;
}

}  // namespace z4test
