#pragma once
// The surveillance log's files as bytes: the 48-byte record appended to the
// log for every reported item, the extension entry that keeps a record's
// part data and samples, and the index of u64 offsets, one per log record.
// Plain code; the Windows side (WatchFiles.h) opens the files and locks them.
#include <cstddef>
#include <cstdint>
#include <vector>

#pragma pack(push, 1)
struct WATCHREC {
  char name[31];     // device name, padded with blanks or NULs
  uint8_t flags;     // watchrec::k*
  uint64_t time;     // FILETIME (UTC); a zero half means no valid time
  uint32_t message;  // string id of the message text
  uint8_t group;     // text messages: the node of the device address
  uint8_t part;      // 0 = none; text messages: the channel
  uint16_t code;     // alarm bits, event bits or a device error number
};
#pragma pack(pop)
static_assert(sizeof(WATCHREC) == 48);
static_assert(offsetof(WATCHREC, flags) == 31);
static_assert(offsetof(WATCHREC, time) == 32);
static_assert(offsetof(WATCHREC, message) == 40);
static_assert(offsetof(WATCHREC, group) == 44);
static_assert(offsetof(WATCHREC, code) == 46);

namespace watchrec {

constexpr uint8_t kAlarmCertain = 0x01;
constexpr uint8_t kEvent = 0x02;
constexpr uint8_t kHasData = 0x04;
constexpr uint8_t kText = 0x08;
constexpr uint8_t kCounted = 0x10;  // the extension entry carries its count

constexpr size_t kRecordSize = sizeof(WATCHREC);
constexpr size_t kPartSize = 256;
constexpr size_t kSampleSize = 8;
// Record copy and part data; a counted entry then has its u32 count.
constexpr size_t kEntryHead = kRecordSize + kPartSize;
constexpr uint32_t kOldSampleCount = 256;
constexpr size_t kOldEntrySize = kEntryHead + kOldSampleCount * kSampleSize;  // 2352
constexpr uint64_t kNoEntry = ~uint64_t(0);

// Message ids of the records the program writes itself.
constexpr uint32_t kMsgLogCleared = 64110;

// A time is valid when neither half of the FILETIME is 0.
inline bool HasValidTime(const WATCHREC& r) {
  return uint32_t(r.time) != 0 && uint32_t(r.time >> 32) != 0;
}

bool SameRecord(const WATCHREC& a, const WATCHREC& b);

// The flags an append really writes: without part data, samples or a count
// of at least 1 the record has no extension; one that has gets kCounted.
void SettleDataFlags(WATCHREC& r, bool hasPart, uint32_t count, bool hasSamples);

// The extension entry of a record as written: the record, the part data
// (zeros for none), the count and count samples.
std::vector<uint8_t> EncodeWatchEntry(const WATCHREC& r, const uint8_t* part, uint32_t count,
                                      const uint8_t* samples);

}  // namespace watchrec

// Where an entry is read from: a file or bytes in memory.
class IWatchByteSource {
 public:
  virtual ~IWatchByteSource() = default;
  // True only when all n bytes were read.
  virtual bool Read(void* buffer, size_t n) = 0;
  // Bytes from the read position to the end.
  virtual uint64_t Remaining() = 0;
};

class CWatchMemorySource : public IWatchByteSource {
 public:
  CWatchMemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool Read(void* buffer, size_t n) override;
  uint64_t Remaining() override { return m_size - m_pos; }
  size_t Position() const { return m_pos; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

// One extension entry in memory.
struct WatchEntry {
  WATCHREC record{};
  uint8_t part[watchrec::kPartSize]{};
  uint32_t count = 0;            // samples kept (trailing zero samples dropped)
  std::vector<uint8_t> samples;  // count x 8 bytes
  uint64_t size = 0;             // the entry's size in the file
};

// Reads one entry in either form. The count of a counted entry must fit in
// the bytes left; a short or oversized entry fails and reads no samples.
bool ReadWatchEntry(IWatchByteSource& source, WatchEntry& entry);
