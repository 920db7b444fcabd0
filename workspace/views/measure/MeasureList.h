#pragma once
// Walking and cutting measure lists, the part position of a record, the
// record list's line texts and times as text. Plain code over bytes: every
// record is checked against the list's byte size before it is read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace measure {

constexpr size_t kListHead = 34;
constexpr size_t kRecordHead = 270;
constexpr size_t kRecordCountOffset = 266;
constexpr size_t kRecordPartRecord = 10;

// Bytes of a record of n samples (one empty sample slot when n is 0).
inline size_t RecordBytes(uint32_t n) {
  return kRecordHead + 8 * size_t(n ? n : 1);
}
uint32_t RecordSampleCount(const uint8_t* record);

// Record n of a list of size bytes, or null when n is at or beyond the count
// or the list ends before the record does.
const uint8_t* GetRecord(const uint8_t* list, size_t size, uint32_t n);
// True when the list holds its head and every counted record.
bool ListValid(const uint8_t* list, size_t size);

// Removes samples first .. end - 1 of record n from the list. False (nothing
// changed) unless first < end <= its count. A record left without samples
// keeps its empty sample slot, so the records after it stay where the walk
// finds them.
bool CutSamples(std::vector<uint8_t>& list, uint32_t n, uint32_t first, uint32_t end);

struct PartPosition {
  int bank = 0, group = 0, part = 0;  // group: group + 4 x bank when bank is 0
};
PartPosition GetMeasureRecordPart(const uint8_t* record);

// Broken-down time of a FILETIME (100 ns since 1601), also before 1970.
struct CivilTime {
  int year, month, day, hour, minute, second;
};
CivilTime CivilFromFileTime(uint64_t filetime);
// Formats %Y %m %d %H %M %S (and %%) of a time; other text is copied.
std::wstring FormatTime(const std::wstring& format, const CivilTime& t);

// "%-40.40s | Group:%02d Teil:%02d" with the time text; with groups shown
// group + 4 x bank and part, otherwise 0 and the seam number.
std::wstring RecordLineText(const std::wstring& format, const std::wstring& time, const PartPosition& p,
                            bool useGroups);

}  // namespace measure
