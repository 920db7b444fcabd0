/*
 * Builds commands and judges answers for the block framings, working only on bytes the caller
 * passes in and doing no I/O. Type 7 uses an 8-bit sum, types 1 to 3 are judged by single answer
 * bytes, and type 4 turns an address into a page code, wraps it in a frame and checks the reply
 * with a 16-bit sum. The Orbit clock offset is added to a block after a read and taken off again
 * before a write.
 */
#include "devicelink/protocol/BlockFraming.h"

#include <cstring>

#include "devicelink/protocol/ComError.h"

// Lowest byte first: 78 56 34 12 gives 0x12345678. The top byte is widened to unsigned before its
// shift, which would otherwise reach the sign bit of an int.
uint32_t GetU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

uint8_t Sum8(const void* data, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint8_t s = 0;
  for (size_t i = 0; i < count; ++i) s = uint8_t(s + p[i]);
  return s;
}

// Passing an earlier result as start continues one sum over separate buffers; it wraps at 65536.
uint16_t Sum16(const void* data, size_t count, uint16_t start) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint16_t s = start;
  for (size_t i = 0; i < count; ++i) s = uint16_t(s + p[i]);
  return s;
}

void BuildType7Command(uint8_t block, bool write, uint8_t out[4]) {
  out[0] = out[1] = out[2] = 0;
  // Block 24 is sent as 0x18 for a read and 0x98 for a write.
  out[3] = write ? uint8_t(block | kBlockWriteBit) : uint8_t(block & 0x7F);
}

uint8_t CheckBlockWithSum8(const uint8_t answer[257]) {
  return Sum8(answer, 256) == answer[256] ? Z4_ERR_NONE : Z4_ERR_CHECKSUM;
}

void AdjustType7IdentBlock(uint8_t b[256]) {
  // b[128] counts only from b[183] = 130 up. With 100 there, kind is 54, which neither list below
  // names: b[192] is cleared if b[118] is 0, and bit 1 of b[150] is cleared.
  uint32_t kind = b[183] >= 130 ? b[128] : 54;
  if (kind != 49 && kind != 56 && b[118] == 0) b[192] = 0;
  if (kind != 57 && kind != 121 && kind != 66) b[150] &= uint8_t(~0x02);
}

// The first byte must be the acknowledge; the second then tells the device: 0x0A fits every port
// type but the network one, 0x6E only that one. The opposite answer is an error whose code is also
// handed back as secondAnswer.
WakeupCheck CheckWakeup(uint32_t portType, uint8_t first, bool hasSecond, uint8_t second) {
  const bool network = portType == Z4_PORT_NETWORK;
  const uint8_t wrongDevice = network ? Z4_ERR_NO_BOOSTER : Z4_ERR_NO_Z4_AMP;
  auto wrongFirst = [&](uint8_t b) -> WakeupCheck {
    if (b == 0x1F) return {WakeupResult::Error, Z4_ERR_BATTERY_LOW, 0};
    return {WakeupResult::Error, wrongDevice, 0};
  };
  if (first != kAck) return wrongFirst(first);
  if (!hasSecond) return {WakeupResult::Error, Z4_ERR_TIMEOUT, 0};
  if (second == 0x0A) {
    if (network) return {WakeupResult::Error, Z4_ERR_NO_BOOSTER, Z4_ERR_NO_BOOSTER};
    return {WakeupResult::Ok, 0, 0};
  }
  if (second == 0x6E) {
    if (!network) return {WakeupResult::Error, Z4_ERR_NO_Z4_AMP, Z4_ERR_NO_Z4_AMP};
    return {WakeupResult::Ok, 0, 0};
  }
  return wrongFirst(second);
}

bool AnswerHasTrailer(uint32_t portType, uint8_t a) {
  if (portType != Z4_PORT_SINGLE && portType != Z4_PORT_NETWORK) return false;
  return a == 0x15 || a == 0x17 || a == 0x18 || a == 0x19 || a == 0x1A || a == 0x1B;
}

// Overlaps only partly with AnswerHasTrailer: 0x17 and 0x18 carry a trailer but are final, while
// 0x16 repeats without one.
bool AnswerRepeats(uint8_t a) { return a == 0x15 || a == 0x16 || (a >= 0x19 && a <= 0x1E); }

uint8_t HandshakeAnswerError(uint32_t portType, uint8_t a) {
  switch (a) {
    case 0x15: return Z4_ERR_NOT_SUPPORTED;
    case 0x16: case 0x1C: case 0x1D: case 0x1F: return Z4_ERR_INVALID_RETURN;
    case 0x17: return portType == Z4_PORT_NETWORK ? Z4_ERR_NO_BOOSTER : Z4_ERR_NO_Z4_AMP;
    case 0x18: return Z4_ERR_NOT_POWERED;
    case 0x19: case 0x1A: case 0x1B: return Z4_ERR_TIMEOUT;
    case 0x1E: return Z4_ERR_CHECKSUM;
    case 0x20: return Z4_ERR_LOGGING;
    default: return Z4_ERR_INVALID_RETURN;
  }
}

uint16_t BlockCommandCode(const Z4_DEV_ADDR& a, uint8_t g) {
  const unsigned n = a.node, c = a.channel, b = a.block & 0x7F;
  // k numbers the channels through all nodes: node 2, channel 1 is 5. For groups 0 to 3 the
  // formulas below give separate page ranges: blocks 32-63 use 2048-4095, blocks 24-26 use
  // 7632-7679 and blocks 8-15 use 7680-7807.
  const unsigned k = 2 * n + (c & 1);
  if (!(c & 0x80)) {
    // With bit 7 of the channel clear the block number plays no part: node 5, channel 2 gives page
    // 517.
    unsigned raw = n + 256 * (c & 0x7F);
    if (raw < 8192) return uint16_t(raw);
    return 0x8010;
  }
  if (n >= 8 || (c & 0x7F) >= 2) return 0x8010;
  if (b == 0 || b == 1) return kType4ZeroBlock;
  if (b >= 24 && b <= 26) return uint16_t(((n + 1268) * 2 + (c & 1)) * 3 + b);
  if (b >= 8 && b <= 15) return uint16_t((k + 959) * 8 + b);
  if (b >= 32 && b <= 63) return uint16_t(((g + 63 + 4 * k) * 32 + b) & 0xFFFF);
  return 0x8009;
}

size_t BuildType4Frame(uint16_t code, const uint8_t* data, uint8_t* out) {
  std::memcpy(out, "VORK", 4);
  out[4] = uint8_t(code >> 8);
  out[5] = uint8_t(code);
  if (!data) return kType4RequestLength;
  std::memcpy(out + 6, data, 256);
  // Covers the tag, the page code and the data. The sum is stored low byte first, unlike the code
  // at 4 and 5.
  PutU16(out + 262, Sum16(out, 262));
  out[264] = kType4Status;
  return kType4FrameLength;
}

uint8_t CheckType4ReadAnswer(const uint8_t request[6], const uint8_t answer[259]) {
  // The sum starts with the request's own six bytes, so the page asked for is part of what is
  // checked.
  uint16_t sum = Sum16(answer, 256, Sum16(request, 6));
  if (GetU16(answer + 256) != sum) return Z4_ERR_CHECKSUM;
  if (answer[258] != kType4Status) return Z4_ERR_INVALID_RETURN;
  return Z4_ERR_NONE;
}

uint8_t CheckType4WriteAnswer(const uint8_t frame[265], const uint8_t answer[3], uint8_t lastByte) {
  if (answer[0] != frame[262] || answer[1] != frame[263]) return Z4_ERR_CHECKSUM;
  if (answer[2] != lastByte) return Z4_ERR_INVALID_RETURN;
  return Z4_ERR_NONE;
}

uint32_t OrbitClockOffset(const uint8_t probe[256], uint8_t node, uint8_t channel) {
  // Node 1, channel 1 gives k = 3, a slot at byte 12; with 1000 at byte 64 and 940 in the slot the
  // offset is 60. Unsigned wrap-around is harmless, as the offset is added and subtracted modulo
  // 2^32.
  unsigned k = 2u * node + (channel & 1u);
  if (4 * k + 4 > 256) return 0;  // beyond the probe block: no offset
  return GetU32(probe + 64) - GetU32(probe + 4 * k);
}

void CompleteOrbitIdentBlock(uint8_t b[256], uint8_t selectedGroup, uint32_t d) {
  // Must run before b[118] is set to 3 below, which would hide that the two values have to start
  // from 0.
  if (b[118] == 0 || b[118] > 3) {
    PutU32(b + 184, 0);
    PutU32(b + 188, 0);
  }
  b[82] = 0;
  b[115] = 0;
  b[118] = 3;
  b[183] = 0xFF;
  b[128] = 'A';
  b[193] = 0;
  b[192] = selectedGroup;
  PutU32(b + 184, GetU32(b + 184) + d);
  PutU32(b + 188, GetU32(b + 188) + d);
}

void PrepareOrbitIdentWrite(uint8_t b[256], uint32_t d) {
  // A block from CompleteOrbitIdentBlock has 0xFF here, so its offset is taken off; a block with 0
  // is left as it is.
  if (b[183] == 0) return;
  PutU32(b + 184, GetU32(b + 184) - d);
  PutU32(b + 188, GetU32(b + 188) - d);
}
