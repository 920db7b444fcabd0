// Frames of the older peer protocol: the length of every type, the checksum,
// the walk through the records of an event frame and the builders.
#include <gtest/gtest.h>

#include "server/older/OldFrame.h"

using namespace older;

namespace {

// Pins the byte layout of older protocol frames by building them and reading them back through the
// length and checksum functions. Byte 0 holds the sequence number, byte 1 the acknowledgement,
// byte 2 the request bit, byte 3 the type, and the last byte the checksum. The helpers therefore
// call FinishOldFrame last, once every other byte is set. Event frames have no fixed length, so
// they get their own builder and tests.
Frame Typed(uint8_t type, bool request, size_t length) {
  Frame f = MakeFrame(type, request ? kRequestBit : 0, length);
  FinishOldFrame(f);
  return f;
}

TEST(OldFrame, LengthOfEveryType) {
  struct Row {
    uint8_t type;
    int request, answer;
    bool sequenced;
  } rows[] = {
      {0x01, 11, 11, true},    {0x02, 5, 5, false},    {0x03, 5, 5, false},      {0x04, 5, 103, false},
      {0x05, 25, 25, false},   {0x08, 71, 7, true},    {0x09, 5, 5, false},      {0x0A, 5, 5, false},
      {0x0B, 5, 9, true},      {0x0C, 535, 535, true}, {0x0D, 71, 1457, true},   {0x0E, 17, 37, false},
      {0x0F, 1457, 71, false}, {0x10, 7, 7, true},     {0x2F, 7, 9, false},      {0x33, 9, 267, true},
      {0x4C, 265, 11, true},   {0x50, 5, 43, true},    {0x61, 5, 7, true},       {0x72, 5, 7, true},
      {0x8F, 5, 37, true},     {0xA0, 5, 69, true},    {0xB5, 1457, 1457, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.type));
    Frame q = Typed(r.type, true, size_t(r.request));
    Frame a = Typed(r.type, false, size_t(r.answer));
    EXPECT_EQ(OldFrameLength(q.data(), q.size()), r.request);
    EXPECT_EQ(OldFrameLength(a.data(), a.size()), r.answer);
    EXPECT_EQ(IsSequencedFrame(q.data()), r.sequenced);
    EXPECT_TRUE(CheckOldFrame(q.data(), q.size()));
    EXPECT_TRUE(CheckOldFrame(a.data(), a.size()));
    // One byte more or less is no frame.
    Frame longer = q;
    // The checksum is made anew over the longer frame, so only the length can be the reason for
    // the refusal.
    longer.push_back(0);
    FinishOldFrame(longer);
    EXPECT_FALSE(CheckOldFrame(longer.data(), longer.size()));
  }
  // Types without a known length give -1, even though the checksum of these frames is right.
  for (uint8_t type : {0x00, 0x06, 0x07, 0xC0, 0xFF}) {
    Frame f = Typed(type, true, 5);
    EXPECT_EQ(OldFrameLength(f.data(), f.size()), -1);
    EXPECT_FALSE(CheckOldFrame(f.data(), f.size()));
  }
}

TEST(OldFrame, ChecksumIsThreePlusTheSum) {
  Frame f = BuildAckFrame(17, kRequestBit);
  EXPECT_EQ(f, (Frame{0, 17, 0x80, 0x03, uint8_t(3 + 17 + 0x80 + 3)}));
  EXPECT_TRUE(CheckOldFrame(f.data(), f.size()));
  // Flipping this bit turns 17 into 81 and moves the sum by 64, so the stored checksum no longer
  // fits.
  f[1] ^= 0x40;
  EXPECT_FALSE(CheckOldFrame(f.data(), f.size()));
  // The sum is 645, of which the low byte 0x85 is kept.
  EXPECT_EQ(BuildInfoQueryFrame(0xFF), (Frame{0xFF, 0xFF, 0x80, 0x04, uint8_t(3 + 0xFF + 0xFF + 0x80 + 4)}));
}

// An event frame: records {length, kind, ...} and the checksum after them.
Frame Events(std::initializer_list<Frame> records) {
  Frame f = {7, 0xFF, 0x00, 0x92};
  for (const Frame& r : records) f.insert(f.end(), r.begin(), r.end());
  // Room for the checksum, which would otherwise overwrite the last record's final byte.
  f.push_back(0);
  FinishOldFrame(f);
  return f;
}

TEST(OldFrame, EventFrameLengthIsFoundByWalkingItsRecords) {
  Frame none = Events({});
  EXPECT_EQ(none.size(), 5u);
  EXPECT_EQ(OldFrameLength(none.data(), none.size()), 5);
  // A record's length byte counts itself and the kind: 4 header bytes + 6 + 10 + 1 checksum byte =
  // 21.
  Frame two = Events({{6, 'F', 1, 2, 3, 4}, {10, 'M', 1, 2, 3, 4, 5, 6, 7, 8}});
  EXPECT_EQ(OldFrameLength(two.data(), two.size()), int(two.size()));
  EXPECT_TRUE(CheckOldFrame(two.data(), two.size()));
  // A bad checksum gives 5; a zero length byte or a length past the data
  // ends the walk without reading beyond what arrived.
  Frame bad = two;
  bad.back() ^= 1;
  EXPECT_EQ(OldFrameLength(bad.data(), bad.size()), 5);
  EXPECT_FALSE(CheckOldFrame(bad.data(), bad.size()));
  // A record of length zero would never move the walk forward.
  Frame zero = {7, 0xFF, 0x00, 0x92, 0, 9, 9};
  EXPECT_EQ(OldFrameLength(zero.data(), zero.size()), 5);
  Frame past = {7, 0xFF, 0x00, 0x92, 200, 'F'};
  EXPECT_EQ(OldFrameLength(past.data(), past.size()), 5);
  // Event frames are checked on the length that arrived.
  EXPECT_FALSE(CheckOldFrame(two.data(), two.size() - 1));
}

TEST(OldFrame, BlockFramesCarryComAddressAndData) {
  uint8_t data[256];
  for (int i = 0; i < 256; ++i) data[i] = uint8_t(i);
  BlockAddress at{1, 2, 0x46, 0x21};
  Frame r = BuildReadFrame(3, at);
  // COM 3 gives type 0x32, as the low four bits hold the COM less one; COM 16 gives 0x3F below.
  // The checksum is copied from the frame itself and verified by the next check.
  EXPECT_EQ(r, (Frame{0xFF, 0, 0x80, 0x32, 1, 2, 0x46, 0x21, r[8]}));
  EXPECT_TRUE(CheckOldFrame(r.data(), r.size()));
  Frame ra = BuildReadAnswerFrame(16, at, data, 4);
  EXPECT_EQ(ra.size(), 267u);
  EXPECT_EQ(ra[3], 0x3F);
  // Data starts at byte 8, after the header and the four address bytes, so its last byte is 263.
  EXPECT_EQ(ra[8 + 255], 255);
  EXPECT_EQ(ra[264], 4);
  EXPECT_TRUE(CheckOldFrame(ra.data(), ra.size()));
  Frame w = BuildWriteFrame(1, at, data);
  EXPECT_EQ(w.size(), 265u);
  EXPECT_EQ(w[3], 0x40);
  EXPECT_TRUE(CheckOldFrame(w.data(), w.size()));
  Frame wa = BuildWriteAnswerFrame(1, at, 1);
  EXPECT_EQ(wa.size(), 11u);
  EXPECT_EQ(wa[8], 1);
  EXPECT_TRUE(CheckOldFrame(wa.data(), wa.size()));
  // The address goes out in memory order, the port low byte first: 5551 is 0x15AF, sent as AF 15.
  Frame c = BuildConnectFrame(true, 0x0100007F, 5551);
  EXPECT_EQ(c, (Frame{0xFF, 0, 0x80, 0x01, 0x7F, 0, 0, 1, 0xAF, 0x15, c[10]}));
}

TEST(OldFrame, SequenceArithmeticWraps) {
  EXPECT_EQ(SeqAdd(63, 1), 0);
  EXPECT_EQ(SeqAdd(0, -1), 63);
  // Distance runs forward from the first number to the second, modulo 64: 62, 63, 0, 1 is three
  // steps, and the reverse way takes 61.
  EXPECT_EQ(SeqDistance(62, 1), 3u);
  EXPECT_EQ(SeqDistance(1, 62), 61u);
}

}  // namespace
