/*
 * Encodes and checks the trailer byte by byte, so the stored order does not depend on the
 * processor; Verify recomputes the sum that Encode stored.
 */
#include "foundation/datafile/CheckedTrailer.h"

namespace {

void PutU32(uint8_t* p, uint32_t v) {
  // Lowest byte first: 256 becomes 0, 1, 0, 0.
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

uint32_t CheckedByteSum(const uint8_t* data, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += data[i];
  return sum;
}

void EncodeCheckedTrailer(uint8_t out[kCheckedTrailerSize], uint32_t tag, const uint8_t* data,
                          uint32_t n) {
  PutU32(out, tag);
  PutU32(out + 4, n);
  PutU32(out + 8, CheckedByteSum(data, n));
}

bool VerifyCheckedTrailer(const uint8_t trailer[kCheckedTrailerSize], uint32_t tag,
                          const uint8_t* data, uint32_t n) {
  if (GetU32(trailer) != tag || GetU32(trailer + 4) != n) return false;
  if (GetU32(trailer + 8) != CheckedByteSum(data, n)) return false;
  // n < 4 is tested before the length is read. Ten data bytes must start with the value 6.
  if (tag == kCheckedTagVariable && (n < 4 || GetU32(data) != n - 4)) return false;
  return true;
}
