/*
 * Sizes, allocates and copies variable-length measurement records and builds the idle state
 * message. Both size functions count at least one sample, so an empty record still has room for
 * its all-zero end sample.
 */
#include "devicelink/protocol/PollMessages.h"

#include <cstdlib>
#include <cstring>

size_t MeasureRecordSize(uint32_t count) {
  return kMeasureRecordHead + sizeof(Z4MESSWERT) * (count ? size_t(count) : 1);
}

size_t MeasureValuesSize(uint32_t count) {
  return kMeasureValuesHead + sizeof(Z4MESSWERT) * (count ? size_t(count) : 1);
}

MeasureRecord* NewMeasureRecord(uint32_t count) {
  auto* r = static_cast<MeasureRecord*>(std::calloc(1, MeasureRecordSize(count)));
  if (r) r->count = count;
  return r;
}

void FreeMeasureRecord(MeasureRecord* record) {
  std::free(record);
}

size_t CopyMeasureValues(const MeasureRecord& record, uint8_t* out, size_t outSize) {
  if (!out || outSize < MeasureValuesSize(0)) return 0;
  // With outSize 284 the room is (284 - 260) / 8 = 3, so a record of 10 samples is cut to 3 and
  // 284 bytes are returned.
  const size_t room = (outSize - kMeasureValuesHead) / sizeof(Z4MESSWERT);
  const uint32_t count = record.count < room ? record.count : uint32_t(room);
  const size_t size = MeasureValuesSize(count);
  std::memcpy(out, record.record, sizeof(record.record));
  std::memcpy(out + sizeof(record.record), &count, 4);
  if (count)
    std::memcpy(out + kMeasureValuesHead, record.samples, sizeof(Z4MESSWERT) * size_t(count));
  else
    std::memset(out + kMeasureValuesHead, 0, sizeof(Z4MESSWERT));
  return size;
}

PRO2POLLMSG IdlePollMessage(uint64_t now) {
  PRO2POLLMSG m = {};
  m.kind = kPollNothingNew;
  m.time = now;
  return m;
}
