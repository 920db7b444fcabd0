// Surveillance entries as bytes and the records made from watch reports.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devicelink/protocol/PortTask.h"
#include "protolog/surveillance/WatchEvents.h"
#include "protolog/surveillance/WatchRecord.h"

using namespace watchrec;

namespace {

WATCHREC Record(uint8_t flags) {
  WATCHREC r{};
  std::memcpy(r.name, "V4o Cell 3", 10);
  r.flags = flags;
  r.time = 0x01D9000012345678ull;
  r.message = 64111;
  return r;
}

// Each sample is eight bytes with one nonzero byte at position i % 8, so sample 6 has a 7 in byte
// 6; a zero test that skipped some bytes would drop real samples. Adding zerosAtEnd on the left
// avoids an unsigned underflow when it exceeds n.
std::vector<uint8_t> Samples(uint32_t n, uint32_t zerosAtEnd) {
  std::vector<uint8_t> s(size_t(n) * 8, 0);
  for (uint32_t i = 0; i + zerosAtEnd < n; ++i) s[i * 8 + (i % 8)] = uint8_t(i % 255 + 1);
  return s;
}

}  // namespace

// The count leaves out zero samples at the end, but the size still covers them as stored. A
// counted entry has 48 bytes of record, 256 of part data and 4 of count before its samples: six
// samples make 308 + 48 = 356 bytes, of which four samples are kept. The older form has 256
// samples and no count, 48 + 256 + 2048 = 2352 bytes.
TEST(WatchEntry, ReadsBothFormsAndDropsTrailingZeroSamples) {
  struct Case {
    const char* name;
    bool counted;
    uint32_t n, zeros;
    uint32_t count;
    uint64_t size;
  } cases[] = {
      {"counted", true, 5, 0, 5, 308 + 40},
      {"counted, zeros at the end", true, 6, 2, 4, 308 + 48},
      {"counted, all zero", true, 3, 3, 0, 308 + 24},
      {"older form", false, 256, 0, 256, 2352},
      {"older form, zeros at the end", false, 256, 200, 56, 2352},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WATCHREC r = Record(c.counted ? kHasData | kCounted : kHasData);
    uint8_t part[256];
    for (int i = 0; i < 256; ++i) part[i] = uint8_t(i);
    std::vector<uint8_t> s = Samples(c.n, c.zeros);
    std::vector<uint8_t> bytes;
    if (c.counted) {
      bytes = EncodeWatchEntry(r, part, c.n, s.data());
    } else {
      bytes.assign(reinterpret_cast<uint8_t*>(&r), reinterpret_cast<uint8_t*>(&r) + 48);
      bytes.insert(bytes.end(), part, part + 256);
      bytes.insert(bytes.end(), s.begin(), s.end());
    }
    bytes.push_back(0xEE);  // the next entry's first byte
    CWatchMemorySource src(bytes.data(), bytes.size());
    WatchEntry e;
    ASSERT_TRUE(ReadWatchEntry(src, e));
    EXPECT_TRUE(SameRecord(e.record, r));
    EXPECT_EQ(0, std::memcmp(e.part, part, 256));
    EXPECT_EQ(e.count, c.count);
    EXPECT_EQ(e.size, c.size);
    // The source must stop in front of the 0xEE byte even where zero samples were dropped, or the
    // next entry would be read from the wrong place.
    EXPECT_EQ(src.Position(), c.size);
    ASSERT_EQ(e.samples.size(), size_t(c.count) * 8);
    EXPECT_EQ(0, std::memcmp(e.samples.data(), s.data(), e.samples.size()));
  }
}

TEST(WatchEntry, ShortOrOversizedEntriesFail) {
  WATCHREC r = Record(kHasData | kCounted);
  std::vector<uint8_t> s = Samples(4, 0);
  // Four samples make 308 + 32 = 340 bytes. With a null part pointer the entry still has its 256
  // bytes of part data, which the offsets below depend on: the record ends at 48, the part data at
  // 304, the count at 308.
  const std::vector<uint8_t> good = EncodeWatchEntry(r, nullptr, 4, s.data());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"record cut", {good.begin(), good.begin() + 40}},
      {"part data cut", {good.begin(), good.begin() + 200}},
      {"count cut", {good.begin(), good.begin() + 306}},
      {"last sample cut", {good.begin(), good.end() - 1}},
      {"count far beyond the file", good},
      {"count that overflows 32 bits times 8", good},
      {"older form cut", std::vector<uint8_t>(2000, 0)},
  };
  // 0x20000001 * 8 is 0x100000008, which cut to 32 bits is 8: such a product would pass for one
  // sample and fit the bytes present. The cases are patched by index, so the order of the table
  // matters.
  const uint32_t huge = 0xFFFFFFFF, wraps = 0x20000001;
  std::memcpy(cases[4].bytes.data() + 304, &huge, 4);
  std::memcpy(cases[5].bytes.data() + 304, &wraps, 4);
  cases[6].bytes[31] = kHasData;  // no count: 256 samples expected, 2352 bytes
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    CWatchMemorySource src(c.bytes.data(), c.bytes.size());
    WatchEntry e;
    EXPECT_FALSE(ReadWatchEntry(src, e));
    // A failed read must not leave a partial set of samples behind.
    EXPECT_TRUE(e.samples.empty());
  }
}

// kHasData survives only if part data, samples and a nonzero count are all there, and kCounted is
// then added. If one is missing, kHasData goes and the other flags stay. Data at hand does not set
// kHasData by itself, as the last case shows.
TEST(WatchEntry, AppendFlagsFollowTheData) {
  struct Case {
    uint8_t flags;
    bool part, samples;
    uint32_t count;
    uint8_t written;
  } cases[] = {
      {kHasData | kText, true, true, 3, kHasData | kText | kCounted},
      {kHasData | kText, true, false, 3, kText},
      {kHasData | kText, true, true, 0, kText},
      {kHasData | kAlarmCertain, false, true, 3, kAlarmCertain},
      {kAlarmCertain, true, true, 3, kAlarmCertain},
  };
  for (const Case& c : cases) {
    WATCHREC r = Record(c.flags);
    SettleDataFlags(r, c.part, c.count, c.samples);
    EXPECT_EQ(r.flags, c.written) << int(c.flags) << " " << c.count;
  }
}

namespace {

// A watch report as the task thread posts it.
struct Report {
  std::vector<uint8_t> bytes;
  Report(uint8_t kind, uint8_t byte1, uint32_t value, uint16_t index, uint32_t samples = 0)
      : bytes(porttask::kHeaderSize + sizeof(WatchArea) + samples * 8, 0) {
    Z4_COM_TASK* t = reinterpret_cast<Z4_COM_TASK*>(bytes.data());
    // This error comes back as the code of the text records for kinds 0, 1, 5, 7 and 11.
    t->error = 7;
    WatchArea* a = Area();
    a->state = {kind, byte1, value, 0x01D9AAAA00000001ull};
    a->index = index;
    std::snprintf(a->names[index], 31, "Robot %u", index);
    a->sampleCount = samples;
  }
  // Points into bytes, so the result holds only as long as the vector is not resized.
  WatchArea* Area() { return reinterpret_cast<WatchArea*>(bytes.data() + porttask::kHeaderSize); }
};

}  // namespace

TEST(WatchFindings, EveryKindAsItsRecord) {
  // In the 0xC3 and 0xC4 rows byte1 packs the event in the top three bits, the program in the next
  // three and the group in the low two: 5 * 32 + 3 * 4 + 1 = 173 is event 5, program 3, group 1.
  // The part is the low five bits of kind. For events 5 and 7 the value selects between two
  // messages. Kind 26 packs its byte differently: 11 is part 2, group 3.
  struct Case {
    uint8_t kind, byte1;
    uint32_t value;
    uint8_t flags;
    uint32_t message;
    uint8_t group, part;
    uint16_t code;
  } cases[] = {
      {0, 0, 0, kText, 64105, 21, 1, 7},  // address index 43: node 21, channel 1
      {1, 0, 0, kText, 64106, 21, 1, 7},
      {5, 0, 0, kText, 64112, 21, 1, 7},
      {7, 0, 64, kText, 21204, 64, 1, 7},  // the percentage in the group field
      {11, 0, 0, kText, 21210, 21, 1, 7},
      {12, 0, 0, 0, 0, 0, 0, 0},
      {26, 2 * 4 + 3, 0, kHasData | kText, 64111, 3, 2, 0},
      {0x85, 2, 0, kAlarmCertain, 61507, 2, 5, 0x0200},
      {0xC3, 1 * 32 + 3 * 4 + 1, 0, kEvent, 61604, 1, 3, 3},
      {0xC3, 5 * 32 + 3 * 4 + 1, 0, kEvent, 61608, 1, 3, 3},
      {0xC3, 5 * 32 + 3 * 4 + 1, 1, kEvent, 61620, 1, 3, 3},
      {0xC4, 6 * 32 + 2 * 4, 33, kEvent, 61603, 0, 4, 2 | 33 << 3},
      {0xC4, 7 * 32 + 2 * 4 + 2, 0, kEvent, 21041, 2, 4, 2 | 0x148},
      {0xC4, 7 * 32 + 2 * 4 + 2, 1, kEvent, 21206, 2, 4, 2 | 0x148},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " byte1 " << int(c.byte1));
    Report rep(c.kind, c.byte1, c.value, 43);
    WatchFindings f;
    ASSERT_TRUE(ReadWatchFindings(rep.bytes.data(), rep.bytes.size(), f));
    ASSERT_EQ(f.records.size(), 1u);
    const WATCHREC& r = f.records[0];
    EXPECT_STREQ(r.name, "Robot 43");
    EXPECT_EQ(r.time, 0x01D9AAAA00000001ull);
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.group, c.group);
    EXPECT_EQ(r.part, c.part);
    EXPECT_EQ(r.code, c.code);
  }
  // These kinds are read successfully but give no record, unlike kind 12 above, whose record
  // carries just the name and time.
  for (uint8_t kind : {13, 23, 27, 0x80, 0xA0, 0xE0}) {
    Report rep(kind, 0, 0, 2);
    WatchFindings f;
    ASSERT_TRUE(ReadWatchFindings(rep.bytes.data(), rep.bytes.size(), f));
    EXPECT_TRUE(f.records.empty()) << int(kind);
  }
}

TEST(WatchFindings, OneRecordPerAlarmEntryWithItsOwnTimeAndCode) {
  Report rep(24, 0, 0, 6, 2);
  WatchArea* a = rep.Area();
  a->alarmCount = 3;
  // The second word has the alarm code in its upper half and group * 32 + part in the lower, so 3
  // * 32 + 31 = 127 is group 3, part 31.
  a->alarms[0] = {1000ull << 32 | 1, 0x0002u << 16 | (1 * 32 + 4)};
  a->alarms[1] = {1001ull << 32 | 1, 0x0080u << 16 | (2 * 32 + 9)};
  a->alarms[2] = {1002ull << 32 | 1, 0x4000u << 16 | (3 * 32 + 31)};
  WatchFindings f;
  ASSERT_TRUE(ReadWatchFindings(rep.bytes.data(), rep.bytes.size(), f));
  ASSERT_EQ(f.records.size(), 3u);
  // Only 0x0080 shares a bit with 0x80A1, so the second record alone is expected to carry
  // kHasData.
  const uint16_t codes[] = {0x0002, 0x0080, 0x4000};
  const uint8_t groups[] = {1, 2, 3}, parts[] = {4, 9, 31};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f.records[i].time, (1000ull + i) << 32 | 1);
    EXPECT_EQ(f.records[i].code, codes[i]);
    EXPECT_EQ(f.records[i].group, groups[i]);
    EXPECT_EQ(f.records[i].part, parts[i]);
    EXPECT_EQ(f.records[i].message, 61508u);
    // Codes in 0x80A1 ask for values.
    EXPECT_EQ(f.records[i].flags, codes[i] & 0x80A1 ? kAlarmCertain | kHasData : kAlarmCertain);
  }
  EXPECT_EQ(f.count, 2u);
}

TEST(WatchFindings, SampleCountBoundedByTheReport) {
  Report rep(26, 0, 0, 0, 3);
  // 0x40000000 * 8 is 0 in 32 bits, so a size check done in 32 bits would pass. The report has
  // room for three samples, and the count is cut to that while the read still succeeds.
  rep.Area()->sampleCount = 0x40000000;
  WatchFindings f;
  ASSERT_TRUE(ReadWatchFindings(rep.bytes.data(), rep.bytes.size(), f));
  EXPECT_EQ(f.count, 3u);
  // One byte less than the header and the WatchArea fails the read; the length passed in decides,
  // not the larger buffer behind it.
  EXPECT_FALSE(ReadWatchFindings(rep.bytes.data(), porttask::kHeaderSize + sizeof(WatchArea) - 1, f));
}
