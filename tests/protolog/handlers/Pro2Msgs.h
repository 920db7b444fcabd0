/*
 * Builds raw byte messages for tests. Each builder returns a zero-filled vector of fixed size with
 * a type letter in byte 0 and a 64-bit time in the last eight bytes, so bytes it does not set stay
 * zero. Multi-byte values go through Put.
 */
#pragma once
// Protocol 2 messages laid out by hand, as a port in logging mode sends them.
#include <cstdint>
#include <vector>

namespace pro2test {

using Msg = std::vector<uint8_t>;

// Low byte first: 0x1234 in two bytes becomes 34 12. The caller must have sized the vector, as
// nothing is checked or grown here.
inline void Put(Msg& m, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) m[at + i] = uint8_t(v >> (8 * i));
}
inline Msg Status(uint32_t s, uint32_t info = 0, uint64_t t = 1000) {
  Msg m(17, 0);
  m[0] = 'c';
  Put(m, 1, s, 4);
  Put(m, 5, info, 4);
  Put(m, 9, t, 8);
  return m;
}
inline Msg Event(uint8_t type, uint8_t info = 0, uint8_t part = 3, uint8_t group = 1,
                 uint8_t program = 2, uint8_t bank = 0, uint64_t t = 2000) {
  Msg m(13, 0);
  m[0] = 'l';
  // Part in the low five bits, group above: part 3 in group 1 gives 0x23.
  m[1] = uint8_t(part | group << 5);
  m[2] = uint8_t(program | bank << 4);
  m[3] = type;
  m[4] = info;
  Put(m, 5, t, 8);
  return m;
}
inline Msg Alarm(uint16_t flags, uint8_t part = 3, uint8_t group = 1, uint64_t t = 3000) {
  Msg m(13, 0);
  m[0] = 'a';
  m[1] = uint8_t(part | group << 5);
  m[2] = 0x12;
  Put(m, 3, flags, 2);
  Put(m, 5, t, 8);
  return m;
}
inline Msg Sample(uint8_t part = 3, uint8_t group = 1, uint8_t value = 7, uint64_t t = 4000) {
  Msg m(17, 0);
  m[0] = 'm';
  m[1] = value;
  // The part sits above three low bits here: part 3 gives 0x19.
  m[5] = uint8_t(part << 3 | 1);
  m[8] = group;
  Put(m, 9, t, 8);
  return m;
}
inline Msg Name(const char* name, uint16_t firmware, uint32_t serial, uint64_t t = 500) {
  Msg m(46, 0);
  m[0] = 'n';
  // At most 30 characters land in bytes 1 to 30, so byte 31 stays zero and ends the text.
  for (int i = 0; name[i] && i < 30; ++i) m[1 + i] = uint8_t(name[i]);
  Put(m, 32, firmware, 2);
  Put(m, 34, serial, 4);
  Put(m, 38, t, 8);
  return m;
}
inline Msg Block(uint8_t group = 1, uint8_t part = 3, uint8_t lastSeam = 0, uint64_t t = 600) {
  Msg m(267, 0);
  m[0] = 't';
  m[1] = group;
  m[2] = part;
  // The 3 is where the block begins; it runs for 256 bytes up to the time at 259.
  m[3 + 15] = lastSeam;
  m[3 + 160] = 5;  // sample interval
  const char* name = "PART NAME";
  for (int i = 0; name[i]; ++i) m[3 + 176 + i] = uint8_t(name[i]);
  Put(m, 259, t, 8);
  return m;
}

}  // namespace pro2test
