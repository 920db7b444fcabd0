// Alarm blocks and measure lists: sizes checked without wrap, entries
// appended behind the counted ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "workspace/model/ListBlocks.h"

namespace {

// Checks the byte layout and the size rules of two list formats that share a 34-byte head: 30
// bytes of text, then a 32-bit count. Alarm entries are 12 bytes each, while a measure record is
// 270 bytes plus 8 per sample, so records can be found only by walking from one to the next. The
// two builders fill entries with a known byte, by which the tests see what was kept, moved or
// dropped. The alarm builder takes the count and the real number of entries apart, so that a block
// can claim more or less than it holds.
std::vector<uint8_t> Alarms(const char* name, uint32_t count, size_t entries, uint8_t fill) {
  std::vector<uint8_t> b(34 + 12 * entries, fill);
  std::memset(b.data(), ' ', 30);
  std::memcpy(b.data(), name, std::strlen(name));
  std::memcpy(b.data() + 30, &count, 4);
  return b;
}

std::vector<uint8_t> Measures(std::initializer_list<uint32_t> samples) {
  std::vector<uint8_t> b(34, ' ');
  uint32_t count = uint32_t(samples.size());
  std::memcpy(b.data() + 30, &count, 4);
  uint8_t tag = 1;
  for (uint32_t n : samples) {
    // A record without samples still has room for one, so 0 and 1 samples both give 278 bytes and
    // 2 give 286. The tag fills the whole record and the sample count then overwrites bytes 266 to
    // 269, which leaves the tag in the first and last byte.
    std::vector<uint8_t> r(270 + 8 * (n ? n : 1), tag++);
    std::memcpy(r.data() + 266, &n, 4);
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

TEST(ListBlocks, AlarmSizesAreCheckedWithoutWrap) {
  // Three entries need 34 + 36 = 70 bytes: 69 is refused, while 82 passes because spare room is
  // allowed. With the wrapped product 8 the fifth case would need only 42 of its 46 bytes and be
  // accepted.
  struct Case {
    size_t size;
    uint32_t count;
    bool valid;
  } cases[] = {{34, 0, true}, {70, 3, true}, {69, 3, false}, {33, 0, false},
               {46, 0x15555556u, false},  // 12 x count wraps to 8 in 32 bits
               {34, 0xFFFFFFFFu, false}, {82, 3, true}};
  for (const Case& c : cases) {
    // The buffer never gets shorter than the head, so the count can be written even for the case
    // that passes a size of 33.
    std::vector<uint8_t> b(c.size < 34 ? 34 : c.size, 0);
    std::memcpy(b.data() + 30, &c.count, 4);
    EXPECT_EQ(AlarmBlockValid(b.data(), c.size), c.valid) << c.size << " " << c.count;
  }
  EXPECT_FALSE(AlarmBlockValid(nullptr, 40));
}

TEST(ListBlocks, AlarmsAppendBehindTheCountedEntries) {
  std::vector<uint8_t> list;
  auto three = Alarms("Machine A", 3, 3, 0xA1);
  ASSERT_TRUE(AppendAlarmBlock(list, three.data(), three.size()));
  EXPECT_EQ(list.size(), 70u);
  EXPECT_EQ(ListCount(list.data(), list.size()), 3u);
  EXPECT_EQ(std::memcmp(list.data(), "Machine A", 9), 0);

  // A stored block with room for five entries but a count of one keeps one.
  auto stored = Alarms("Machine A", 1, 5, 0xB2);
  std::vector<uint8_t> list2(stored);
  auto two = Alarms("Machine A", 2, 2, 0xC3);
  ASSERT_TRUE(AppendAlarmBlock(list2, two.data(), two.size()));
  // The new entries go to byte 46, right behind the one counted entry, and the four uncounted ones
  // are gone: the size falls from 94 to 70.
  EXPECT_EQ(list2.size(), 34u + 3 * 12);
  EXPECT_EQ(ListCount(list2.data(), list2.size()), 3u);
  EXPECT_EQ(list2[34 + 12], 0xC3);

  // Nine entries are claimed but only one is there; the append must fail and leave the count of
  // the list as it was.
  auto bad = Alarms("X", 9, 1, 0);
  EXPECT_FALSE(AppendAlarmBlock(list2, bad.data(), bad.size()));
  EXPECT_EQ(ListCount(list2.data(), list2.size()), 3u);
}

TEST(ListBlocks, MeasureRecordsAreWalkedInsideTheSize) {
  auto m = Measures({0, 2, 1});
  size_t bytes = 0;
  ASSERT_TRUE(MeasureRecordsSize(m.data(), m.size(), &bytes));
  // The sum covers the records alone, without the 34 bytes of the head.
  EXPECT_EQ(bytes, 278u + 286u + 278u);
  EXPECT_FALSE(MeasureRecordsSize(m.data(), m.size() - 1, &bytes));
  auto huge = Measures({0});
  // Taken as 0, the wrapped product would make the record 270 bytes long, which fits into the 278
  // present.
  uint32_t n = 0x20000000;  // 8 x n wraps in 32 bits
  std::memcpy(huge.data() + 34 + 266, &n, 4);
  EXPECT_FALSE(MeasureRecordsSize(huge.data(), huge.size(), &bytes));

  std::vector<uint8_t> list;
  auto empty = Measures({});
  ASSERT_TRUE(AppendMeasureList(list, empty.data(), empty.size()));
  EXPECT_EQ(list.size(), 34u);  // taken unchanged, even with no records
  ASSERT_TRUE(AppendMeasureList(list, m.data(), m.size()));
  auto more = Measures({3});
  ASSERT_TRUE(AppendMeasureList(list, more.data(), more.size()));
  EXPECT_EQ(ListCount(list.data(), list.size()), 4u);
  // Only the record of the second list is added, 270 + 3 x 8 bytes; its head is not.
  EXPECT_EQ(list.size(), m.size() + 270 + 24);
  ASSERT_TRUE(MeasureRecordsSize(list.data(), list.size(), &bytes));
}

TEST(ListBlocks, OneMeasureRecordIsRemovedAndTheOthersMoveUp) {
  struct Case {
    uint32_t remove;
    bool removed;
    std::vector<uint8_t> tagsLeft;  // the first byte of each record left
  } cases[] = {{0, true, {2, 3}}, {1, true, {1, 3}}, {2, true, {1, 2}}, {3, false, {1, 2, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remove);
    auto m = Measures({0, 2, 1});
    m.resize(m.size() + 5, 0xEE);  // bytes behind the counted records stay
    const size_t before = m.size();
    EXPECT_EQ(RemoveMeasureRecord(m, c.remove), c.removed);
    // Record 1 is the one with two samples, hence the larger size.
    const size_t gone = !c.removed ? 0 : c.remove == 1 ? 286 : 278;
    EXPECT_EQ(m.size(), before - gone);
    EXPECT_EQ(ListCount(m.data(), m.size()), uint32_t(c.tagsLeft.size()));
    size_t at = 34;
    for (uint8_t tag : c.tagsLeft) {
      ASSERT_LT(at, m.size());
      EXPECT_EQ(m[at], tag);
      uint32_t samples;
      std::memcpy(&samples, m.data() + at + 266, 4);
      // The step must use the same minimum of one sample as the builder, or the walk would land
      // inside a record.
      at += 270 + 8 * (samples ? samples : 1);
    }
    EXPECT_EQ(m.back(), 0xEE);
  }
  // A list whose counted records run past its end is left as it is.
  auto torn = Measures({2, 2});
  torn.resize(torn.size() - 1);
  auto copy = torn;
  EXPECT_FALSE(RemoveMeasureRecord(torn, 0));
  EXPECT_EQ(torn, copy);
}

TEST(ListBlocks, OneMeasureRecordIsTakenOutAsAListOfItsOwn) {
  auto m = Measures({0, 2, 1});
  m.resize(m.size() + 5, 0xEE);
  struct Case {
    uint32_t n;
    size_t size;  // 0: none
    uint8_t tag;
  } cases[] = {{0, 34 + 278, 1}, {1, 34 + 286, 2}, {2, 34 + 278, 3}, {3, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const std::vector<uint8_t> one = MeasureRecordAsList(m.data(), m.size(), c.n);
    ASSERT_EQ(one.size(), c.size);
    if (!c.size) continue;
    EXPECT_EQ(ListCount(one.data(), one.size()), 1u);
    EXPECT_TRUE(std::equal(one.begin(), one.begin() + 30, m.begin())) << "the list's head";
    EXPECT_EQ(one[34], c.tag);
    // The last byte is still the record's tag, so neither the next record nor the 0xEE tail was
    // taken along.
    EXPECT_EQ(one.back(), c.tag);
  }
  auto torn = Measures({2, 2});
  torn.resize(torn.size() - 1);
  EXPECT_TRUE(MeasureRecordAsList(torn.data(), torn.size(), 0).empty());
}

TEST(ListBlocks, AnEmptiedMeasureListKeepsRoomForOneRecord) {
  // The third list has spaces in its count field too, which reads as 0x20202020 records; emptying
  // does not depend on a valid count. The result is 34 + 278 = 312 bytes, whether the list had to
  // shrink or grow.
  for (auto m : {Measures({0, 2, 1}), Measures({}), std::vector<uint8_t>(34, ' ')}) {
    ASSERT_TRUE(EmptyMeasureList(m));
    EXPECT_EQ(m.size(), 312u);
    EXPECT_EQ(ListCount(m.data(), m.size()), 0u);
  }
  std::vector<uint8_t> shorter(33, 0);
  EXPECT_FALSE(EmptyMeasureList(shorter));
  EXPECT_EQ(shorter.size(), 33u);
}

}  // namespace
