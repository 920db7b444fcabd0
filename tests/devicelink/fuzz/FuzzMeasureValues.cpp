// Measurement records of any sample count copied into buffers of any size.
#include <cstring>
#include <vector>

#include "devicelink/protocol/PollMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint32_t count = (uint32_t(data[0]) | uint32_t(data[1]) << 8) % 4096;
  const size_t room = (size_t(data[2]) | size_t(data[3]) << 8) % 40000;
  MeasureRecord* r = NewMeasureRecord(count);
  if (!r) return 0;
  const size_t n = size - 4 < MeasureRecordSize(count) ? size - 4 : MeasureRecordSize(count);
  std::memcpy(r, data + 4, n);
  r->count = count;  // the record's own count, as its builder leaves it
  std::vector<uint8_t> out(room);
  const size_t got = CopyMeasureValues(*r, out.data(), room);
  if (got > room) __builtin_trap();
  FreeMeasureRecord(r);
  return 0;
}
