#pragma once
// A log source: a COM port of a server (port 0 and IPv4 0xFFFFFFFF for the
// process's own server). Also a 64-bit key. Plain code.
#include <cstdint>

#pragma pack(push, 1)
struct PRO2SOURCEID {
  uint16_t com;
  uint16_t port;
  uint32_t ipv4;  // network byte order
};
static_assert(sizeof(PRO2SOURCEID) == 8);
#pragma pack(pop)

inline uint64_t SourceKey(const PRO2SOURCEID& s) {
  return uint64_t(s.com) | uint64_t(s.port) << 16 | uint64_t(s.ipv4) << 32;
}
