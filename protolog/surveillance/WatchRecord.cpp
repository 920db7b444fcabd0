/*
 * Turns a record with its part data and samples into the bytes of an extension entry, and reads
 * such bytes back. The flags decide the layout: with kCounted a count follows the part data,
 * without it the entry has a fixed 256 samples.
 */
#include "protolog/surveillance/WatchRecord.h"

#include <cstring>

namespace watchrec {

// WATCHREC is packed, so no padding bytes can spoil the comparison.
bool SameRecord(const WATCHREC& a, const WATCHREC& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void SettleDataFlags(WATCHREC& r, bool hasPart, uint32_t count, bool hasSamples) {
  if (!hasPart || !hasSamples || count < 1) r.flags &= uint8_t(~kHasData);
  if (r.flags & kHasData) r.flags |= kCounted;
}

std::vector<uint8_t> EncodeWatchEntry(const WATCHREC& r, const uint8_t* part, uint32_t count,
                                      const uint8_t* samples) {
  std::vector<uint8_t> out(kEntryHead + 4 + size_t(count) * kSampleSize, 0);
  std::memcpy(out.data(), &r, kRecordSize);
  if (part) std::memcpy(out.data() + kRecordSize, part, kPartSize);
  std::memcpy(out.data() + kEntryHead, &count, 4);
  if (samples && count) std::memcpy(out.data() + kEntryHead + 4, samples, size_t(count) * kSampleSize);
  return out;
}

}  // namespace watchrec

bool CWatchMemorySource::Read(void* buffer, size_t n) {
  // m_pos never passes m_size, so the subtraction cannot wrap, whereas m_pos + n could.
  if (n > m_size - m_pos) return false;
  std::memcpy(buffer, m_data + m_pos, n);
  m_pos += n;
  return true;
}

bool ReadWatchEntry(IWatchByteSource& source, WatchEntry& e) {
  using namespace watchrec;
  e.samples.clear();
  e.count = 0;
  if (!source.Read(&e.record, kRecordSize) || !source.Read(e.part, kPartSize)) return false;
  uint32_t count = kOldSampleCount;
  uint64_t size = kOldEntrySize;
  if (e.record.flags & kCounted) {
    if (!source.Read(&count, 4)) return false;
    // Three samples give 304 + 4 + 24 = 332 bytes.
    size = kEntryHead + 4 + uint64_t(count) * kSampleSize;
  }
  // A count from the file is believed only as far as the file reaches.
  if (uint64_t(count) * kSampleSize > source.Remaining()) return false;
  e.samples.resize(size_t(count) * kSampleSize);
  if (count && !source.Read(e.samples.data(), e.samples.size())) {
    e.samples.clear();
    return false;
  }
  // Set before the trimming below, so it stays the length in the file while count and samples
  // shrink.
  e.size = size;
  auto zero = [&](uint32_t i) {
    for (size_t b = 0; b < kSampleSize; ++b)
      if (e.samples[size_t(i) * kSampleSize + b]) return false;
    return true;
  };
  while (count && zero(count - 1)) --count;
  e.count = count;
  e.samples.resize(size_t(count) * kSampleSize);
  return true;
}
