/*
 * Edits counted lists held as raw bytes: a head with an entry count, then the entries. Alarm
 * entries have a fixed size, so one division checks a block; measure records vary with their
 * sample count and must be walked from the first to find where the next begins. The editing
 * functions validate the incoming block or the list first and write the count into the head last,
 * so a refused call leaves the list as it was. Counts are copied with memcpy because the bytes
 * need not be aligned.
 */
#include "workspace/model/ListBlocks.h"

#include <cstring>

namespace {
// Does no size check: the block must already hold a head.
void SetCount(uint8_t* block, uint32_t count) { std::memcpy(block + offsetof(ListHead, count), &count, 4); }
}  // namespace

uint32_t ListCount(const uint8_t* block, size_t size) {
  // A null or short block gives 0, the same as an empty list, so a caller that must tell them
  // apart checks the size itself.
  if (!block || size < kAlarmHead) return 0;
  uint32_t count;
  std::memcpy(&count, block + offsetof(ListHead, count), 4);
  return count;
}

bool AlarmBlockValid(const uint8_t* block, size_t size) {
  // Dividing the room instead of multiplying the count keeps a huge count from overflowing; the
  // size test before it keeps the subtraction from wrapping. Extra bytes behind the entries are
  // accepted.
  return block && size >= kAlarmHead && ListCount(block, size) <= (size - kAlarmHead) / sizeof(AlarmListEntry);
}

bool MeasureRecordsSize(const uint8_t* list, size_t size, size_t* recordsBytes) {
  if (!list || size < kAlarmHead) return false;
  uint32_t count = ListCount(list, size);
  size_t at = kAlarmHead;
  for (uint32_t i = 0; i < count; ++i) {
    if (size - at < kMeasureHead + kMeasureSample) return false;
    uint32_t samples;
    std::memcpy(&samples, list + at + kMeasureCountOffset, 4);
    // A record without samples still takes the room of one. Two records with 0 and 3 samples
    // therefore span two heads and four samples.
    size_t room = samples ? samples : 1;
    // Keeps at no greater than size, which the unsigned subtractions of the next pass rely on.
    if (room > (size - at - kMeasureHead) / kMeasureSample) return false;
    at += kMeasureHead + room * kMeasureSample;
  }
  if (recordsBytes) *recordsBytes = at - kAlarmHead;
  return true;
}

// The block must not lie inside list, whose storage is changed while the block is still being
// read.
bool AppendAlarmBlock(std::vector<uint8_t>& list, const uint8_t* block, size_t size) {
  if (!AlarmBlockValid(block, size)) return false;
  uint32_t incoming = ListCount(block, size);
  if (list.size() < kAlarmHead) {
    list.assign(block, block + kAlarmHead);
    SetCount(list.data(), 0);
  }
  // A stored block longer than its count keeps only the counted entries.
  uint32_t count = ListCount(list.data(), list.size());
  size_t kept = (list.size() - kAlarmHead) / sizeof(AlarmListEntry);
  // A count larger than the stored bytes is cut down: with a count of 5 but room for 3, two
  // incoming entries give a new count of 5.
  if (count > kept) count = uint32_t(kept);
  list.resize(kAlarmHead + size_t(count) * sizeof(AlarmListEntry));
  list.insert(list.end(), block + kAlarmHead, block + kAlarmHead + size_t(incoming) * sizeof(AlarmListEntry));
  SetCount(list.data(), count + incoming);
  return true;
}

bool AppendMeasureList(std::vector<uint8_t>& list, const uint8_t* block, size_t size) {
  size_t incomingBytes;
  if (!MeasureRecordsSize(block, size, &incomingBytes)) return false;
  size_t oldBytes;
  // A stored list that is empty or whose records run past its end is replaced, since there is no
  // known end to append at.
  if (list.size() < kAlarmHead || ListCount(list.data(), list.size()) == 0 ||
      !MeasureRecordsSize(list.data(), list.size(), &oldBytes)) {
    list.assign(block, block + kAlarmHead + incomingBytes);
    return true;
  }
  uint32_t count = ListCount(list.data(), list.size()) + ListCount(block, size);
  // Cuts off bytes behind the counted records, or the incoming ones would not follow directly.
  list.resize(kAlarmHead + oldBytes);
  list.insert(list.end(), block + kAlarmHead, block + kAlarmHead + incomingBytes);
  SetCount(list.data(), count);
  return true;
}

namespace {
// Where counted record n of a list that holds its counted records starts,
// and its length; false when n is not counted or a record runs past size.
bool MeasureRecordSpan(const uint8_t* list, size_t size, uint32_t n, size_t* at, size_t* length) {
  size_t bytes = 0;
  // The whole list is checked first, so the walk below can read each sample count without further
  // tests.
  if (!MeasureRecordsSize(list, size, &bytes) || n >= ListCount(list, size)) return false;
  *at = kAlarmHead;
  *length = 0;
  for (uint32_t i = 0; i <= n; ++i) {
    *at += *length;
    uint32_t samples;
    std::memcpy(&samples, list + *at + kMeasureCountOffset, 4);
    *length = kMeasureHead + size_t(samples ? samples : 1) * kMeasureSample;
  }
  return true;
}
}  // namespace

bool RemoveMeasureRecord(std::vector<uint8_t>& list, uint32_t n) {
  size_t at = 0, length = 0;
  if (!MeasureRecordSpan(list.data(), list.size(), n, &at, &length)) return false;
  list.erase(list.begin() + ptrdiff_t(at), list.begin() + ptrdiff_t(at + length));
  // n was below the count, so the count is at least 1 here and cannot wrap.
  SetCount(list.data(), ListCount(list.data(), list.size()) - 1);
  return true;
}

std::vector<uint8_t> MeasureRecordAsList(const uint8_t* list, size_t size, uint32_t n) {
  size_t at = 0, length = 0;
  if (!MeasureRecordSpan(list, size, n, &at, &length)) return {};
  std::vector<uint8_t> one(list, list + kAlarmHead);
  one.insert(one.end(), list + at, list + at + length);
  SetCount(one.data(), 1);
  return one;
}

bool EmptyMeasureList(std::vector<uint8_t>& list) {
  if (list.size() < kAlarmHead) return false;
  // May shorten or lengthen the list to 312 bytes; bytes gained are zero.
  list.resize(kEmptyMeasureList);
  SetCount(list.data(), 0);
  return true;
}
