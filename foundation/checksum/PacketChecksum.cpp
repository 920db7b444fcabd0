/*
 * Computes the rotating header checksum and builds the end-of-thread header with it.
 */
#include "foundation/checksum/PacketChecksum.h"

#include <cstring>

uint8_t PacketChecksum(const void* bytes, size_t count, size_t skippedIndex) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint8_t s = 1;
  for (size_t i = 0; i < count; ++i) {
    if (i == skippedIndex) continue;
    s = static_cast<uint8_t>(((s >> 1) | (s << 7)) + p[i]);
  }
  return s;
}

void BuildEndThreadHeader(uint8_t out[kPacketHeaderSize]) {
  std::memset(out, 0, kPacketHeaderSize);
  out[0] = static_cast<uint8_t>(kPacketIdEndThread & 0xFF);
  out[1] = static_cast<uint8_t>(kPacketIdEndThread >> 8);
  // Runs after the id bytes are set: 1 becomes 0x81, then 0x60, and the 24 zero bytes rotate that
  // back to 0x60.
  out[2] = PacketChecksum(out, kPacketHeaderSize, 2);
}
