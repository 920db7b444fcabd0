#pragma once
// The short messages a Protocol 2 poll handler keeps for the surveillance of
// a port in logging mode, and the measurement record of a seam that travels
// with them. Plain code.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// One queued message, also the 14-byte state record of a port state query.
struct PRO2POLLMSG {
  uint8_t kind;  // the state code
  uint8_t info;
  uint32_t value;  // code; for kind 27 the handler's key of its measurement record
  uint64_t time;   // FILETIME
};
static_assert(sizeof(PRO2POLLMSG) == 14);
static_assert(offsetof(PRO2POLLMSG, value) == 2);
static_assert(offsetof(PRO2POLLMSG, time) == 6);

// One measurement sample: byte 4 bits 3-7 part, bits 0-2 phase; byte 7
// bits 0-1 bank, bits 2-7 flags. An all-zero sample ends a buffer.
struct Z4MESSWERT {
  uint8_t bytes[8];
};
static_assert(sizeof(Z4MESSWERT) == 8);

// The samples of one measurement, followed by `count` samples (room for
// one, all zero, when there are none).
struct MeasureRecord {
  uint64_t time;  // FILETIME of the first sample
  uint8_t part;
  uint8_t bank;
  uint8_t record[256];  // the part's welding parameter record
  uint32_t count;
  Z4MESSWERT samples[1];
};
static_assert(offsetof(MeasureRecord, part) == 8);
static_assert(offsetof(MeasureRecord, bank) == 9);
static_assert(offsetof(MeasureRecord, record) == 10);
static_assert(offsetof(MeasureRecord, count) == 266);
static_assert(offsetof(MeasureRecord, samples) == 270);
static_assert(sizeof(MeasureRecord) == 278);
#pragma pack(pop)

enum : uint8_t {
  kPollDeviceLost = 0,
  kPollNothingNew = 12,
  kPollAlarms = 24,
  kPollAlarm = 25,
  kPollMeasureCount = 26,   // value: the sample count of the seam
  kPollMeasureValues = 27,  // value: its measurement record
};

constexpr size_t kMeasureRecordHead = offsetof(MeasureRecord, samples);
// The measurement values as a caller receives them: the record from its
// part record on (part record, count, samples).
constexpr size_t kMeasureValuesHead = kMeasureRecordHead - offsetof(MeasureRecord, record);
static_assert(kMeasureValuesHead == 260);

// Bytes of a record of `count` samples: 270 + 8 x count, 278 for none.
size_t MeasureRecordSize(uint32_t count);
// Bytes of its measurement values: 260 + 8 x count, 268 for none.
size_t MeasureValuesSize(uint32_t count);
// A zeroed record with room for `count` samples (count set); null when the
// memory is not there. Free it with FreeMeasureRecord.
MeasureRecord* NewMeasureRecord(uint32_t count);
void FreeMeasureRecord(MeasureRecord* record);

// Copies the measurement values of `record` into out: as many of its own
// samples as the buffer has room for, with the count field saying how many
// were copied. The bytes written, 0 when the buffer cannot hold the part
// record, the count and one sample.
size_t CopyMeasureValues(const MeasureRecord& record, uint8_t* out, size_t outSize);

// The state record of a port with nothing new: kind 12 at `now`.
PRO2POLLMSG IdlePollMessage(uint64_t now);
