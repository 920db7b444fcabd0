#pragma once
// A 32-bit millisecond counter carried into 64 bits: the last 64-bit value
// and the counter's new reading give the new 64-bit value. A reading below
// the low half of the last value means the counter wrapped once.
#include <cstdint>

constexpr uint64_t ExtendTick(uint64_t last, uint32_t now) {
  const uint64_t high = last & 0xFFFFFFFF00000000ull;
  const uint64_t wrapped = now < uint32_t(last) ? 0x100000000ull : 0;
  return high + wrapped + now;
}
