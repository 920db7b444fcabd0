// The poll messages and measurement records against their byte tables:
// fields placed by offset here, never through the structures.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/protocol/PollMessages.h"

namespace {

uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST(PollMessages, StateRecordBytes) {
  const uint8_t bytes[14] = {26, 0x0B, 7, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  PRO2POLLMSG m;
  std::memcpy(&m, bytes, sizeof(m));
  EXPECT_EQ(+m.kind, 26);
  EXPECT_EQ(+m.info, 0x0B);
  EXPECT_EQ(+m.value, 7u);
  EXPECT_EQ(+m.time, 0x0807060504030201ull);

  PRO2POLLMSG idle = IdlePollMessage(0x0102030405060708ull);
  uint8_t out[14];
  std::memcpy(out, &idle, 14);
  const uint8_t want[14] = {12, 0, 0, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(std::memcmp(out, want, 14), 0);
}

// A record of n samples, its bytes laid out by hand: FILETIME at 0, part 8,
// bank 9, part record 10, count 266, samples from 270.
MeasureRecord* Record(uint32_t n) {
  MeasureRecord* r = NewMeasureRecord(n);
  auto* b = reinterpret_cast<uint8_t*>(r);
  EXPECT_EQ(U32(b + 266), n);
  b[8] = 3;
  b[9] = 1;
  for (int i = 0; i < 256; ++i) b[10 + i] = uint8_t(i);
  for (uint32_t s = 0; s < n; ++s)
    for (int k = 0; k < 8; ++k) b[270 + 8 * s + k] = uint8_t(s + 1);
  return r;
}

TEST(PollMessages, MeasureValuesCopiedWithinTheRoom) {
  EXPECT_EQ(MeasureRecordSize(0), 278u);
  EXPECT_EQ(MeasureRecordSize(5), 310u);
  EXPECT_EQ(MeasureValuesSize(0), 268u);
  EXPECT_EQ(MeasureValuesSize(5), 300u);

  struct Case {
    uint32_t samples;
    size_t room;
    size_t copied;   // bytes, 0 = refused
    uint32_t count;  // the count field of the copy
  } cases[] = {
      {5, 300, 300, 5},   // exactly the room of the block
      {5, 4096, 300, 5},  // more room: only the block's own samples
      {5, 283, 276, 2},   // less room: as many whole samples as fit
      {0, 268, 268, 0},   // none: the part record, 0 and a zero sample
      {5, 267, 0, 0},     // no room for a sample
      {0, 100, 0, 0},
  };
  for (const Case& c : cases) {
    MeasureRecord* r = Record(c.samples);
    std::vector<uint8_t> out(c.room + 16, 0xEE);
    const size_t got = CopyMeasureValues(*r, out.data(), c.room);
    EXPECT_EQ(got, c.copied) << c.samples << " in " << c.room;
    if (got) {
      for (int i = 0; i < 256; ++i) ASSERT_EQ(out[i], uint8_t(i));
      EXPECT_EQ(U32(&out[256]), c.count);
      for (uint32_t s = 0; s < c.count; ++s) EXPECT_EQ(out[260 + 8 * s], uint8_t(s + 1));
      if (c.count == 0) EXPECT_EQ(std::vector<uint8_t>(&out[260], &out[268]), std::vector<uint8_t>(8, 0));
    }
    // Nothing written beyond what was reported (or beyond the room).
    const size_t end = got ? got : 0;
    for (size_t i = end; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << c.samples << " at " << i;
    FreeMeasureRecord(r);
  }
  MeasureRecord* r = Record(1);
  EXPECT_EQ(CopyMeasureValues(*r, nullptr, 1000), 0u);
  FreeMeasureRecord(r);
}

}  // namespace
