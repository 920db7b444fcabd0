// Protocol 2 frames, the recogniser and the event translation.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/protocol/BlockFraming.h"
#include "devicelink/protocol/ComError.h"
#include "devicelink/protocol/Pro2Frame.h"
#include "devicelink/protocol/Pro2Messages.h"

namespace {

// Holds the device protocol to hand-built frames, from the requests sent out to the messages made
// from what comes back. This helper puts the payload right behind the code, leaves the rest zero
// and seals the frame, so a test can spoil a single byte of a good one. The recogniser judges a
// growing prefix, the assembler applies it byte by byte to a stream, and the translator turns
// finished events into messages while updating the device image.
std::vector<uint8_t> Frame(const char* code, size_t len, std::vector<uint8_t> payload = {}) {
  std::vector<uint8_t> f(len, 0);
  std::memcpy(f.data(), code, std::strlen(code));
  for (size_t i = 0; i < payload.size(); ++i) f[std::strlen(code) + i] = payload[i];
  SealPro2Frame(f.data(), len);
  return f;
}

TEST(Pro2Frames, RequestBytes) {
  uint8_t f[12];
  BuildPru2Request(f);
  // The sum covers the nine bytes before it and goes low byte first: 0x50 + 0x52 + 0x55 + 0x32 =
  // 0x129, sent as 0x29, 0x01. The closing 0x3B is ';'.
  const uint8_t want[12] = {0x50, 0x52, 0x55, 0x32, 0, 0, 0, 0, 0, 0x29, 0x01, 0x3B};
  EXPECT_EQ(std::memcmp(f, want, 12), 0);
  BuildLogOnRequest(f);
  EXPECT_EQ(std::memcmp(f, "PRL2ON\0\x1C\0", 9), 0);
  // Bit 7 of the block number tells the two requests apart: here 0x85 goes out as 5 with the bit
  // cleared, while the PRS2 request below turns 0x21 into 0xA1.
  BuildPre2Request(f, 2, 0x85);
  EXPECT_EQ(f[4], 2);
  EXPECT_EQ(f[5], 5);
  uint8_t data[256] = {1, 2, 3};
  uint8_t w[265];
  BuildPrs2Request(w, 1, 0x21, data);
  EXPECT_EQ(w[5], 0xA1);
  // Code, group, block and 256 data bytes make 262, so the sum starts at offset 262 and ';' ends
  // the 265-byte frame.
  EXPECT_EQ(GetU16(w + 262), Sum16(w, 262));
  EXPECT_EQ(w[264], ';');
}

TEST(Pro2Recognizer, PrefixesAndCompletion) {
  auto pru = Frame("PRU2", 12, {1, 2, 3, 4});
  auto pre = Frame("PRE2", 265, {0, 24});
  auto prt = Frame("PRT2", 265);
  auto ev = Frame("L", 12, {0x23, 0, 2, 0, 9, 0, 0, 0});
  auto pri = Frame("P\x01", 12, {1, 2, 3, 4});
  // Here count is how much of the frame has arrived, so one frame serves several rows. A 12-byte
  // frame has its sum at offsets 9 and 10 and ';' at 11. A wrong code is refused at the first byte
  // that rules it out, without waiting for the sum.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t count;
    Pro2Recognition want;
  } cases[] = {
      {"nothing", pru, 0, PRO2_MORE},
      {"P alone", pru, 1, PRO2_MORE},
      {"PR", pru, 2, PRO2_MORE},
      {"PRU", pru, 3, PRO2_MORE},
      {"PRU2 begun", pru, 4, PRO2_ANSWER_BEGUN},
      {"payload done", pru, 9, PRO2_ANSWER_BEGUN},
      {"low sum byte", pru, 10, PRO2_MORE},
      {"both sum bytes", pru, 11, PRO2_ANSWER_BEGUN},
      {"complete answer", pru, 12, PRO2_ANSWER},
      {"P 1 answer", pri, 12, PRO2_ANSWER},
      {"long answer begun", pre, 100, PRO2_ANSWER_BEGUN},
      {"long answer", pre, 265, PRO2_ANSWER},
      {"event begun", ev, 3, PRO2_EVENT_BEGUN},
      {"event", ev, 12, PRO2_EVENT},
      {"PRT2 event", prt, 265, PRO2_EVENT},
      {"PRX2 invalid", Frame("PRX2", 12), 4, PRO2_INVALID},
      {"PRU3 invalid", Frame("PRU3", 12), 4, PRO2_INVALID},
      {"P 3 invalid", Frame("P\x03", 12), 2, PRO2_INVALID},
      {"Q invalid", Frame("Q", 12), 1, PRO2_INVALID},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RecognizeFrame(c.bytes.data(), c.count, 0), c.want) << c.name;

  auto bad = pru;
  // The low sum byte is judged as soon as it arrives, so ten bytes are enough to refuse the frame.
  bad[9] ^= 1;
  EXPECT_EQ(RecognizeFrame(bad.data(), 10, 0), PRO2_INVALID);
  bad = pru;
  bad[11] = ':';
  EXPECT_EQ(RecognizeFrame(bad.data(), 12, 0), PRO2_INVALID);
}

// Firmware 122 and 123 send some sums off: accepted only in their way.
TEST(Pro2Recognizer, FirmwareSumQuirk) {
  // The proper sum is 0x138; the one built below is 0x133 + 2 = 0x135. The last payload byte must
  // not be 2, or both sums would be equal and the test would show nothing.
  auto f = Frame("PRU2", 12, {1, 2, 3, 4, 5});
  // The machine's sum: without the last payload byte, plus 2.
  uint16_t off = uint16_t(Sum16(f.data(), 8) + 2);
  PutU16(&f[9], off);
  EXPECT_EQ(RecognizeFrame(f.data(), 12, 123), PRO2_ANSWER);
  EXPECT_EQ(RecognizeFrame(f.data(), 12, 122), PRO2_ANSWER);
  EXPECT_EQ(RecognizeFrame(f.data(), 12, 124), PRO2_INVALID);
  EXPECT_EQ(RecognizeFrame(f.data(), 12, 0), PRO2_INVALID);
  auto t = Frame("PRT2", 265, {9});
  PutU16(&t[262], uint16_t(Sum16(t.data(), 261) + 2));
  EXPECT_EQ(RecognizeFrame(t.data(), 265, 123), PRO2_INVALID);  // never for PRT2
}

TEST(Pro2Assembler, DropsStrayBytesAndPassesEvents) {
  std::vector<uint8_t> stream = {0x11, 0x22};  // two stray bytes first
  auto pru = Frame("PRU2", 12, {0x10, 0, 0, 0});
  auto ev = Frame("L", 12, {0x23, 0, 2, 0});
  stream.insert(stream.end(), ev.begin(), ev.end());
  stream.push_back('P');  // a torn frame start
  stream.insert(stream.end(), pru.begin(), pru.end());
  CPro2FrameAssembler a;
  std::vector<std::pair<Pro2Recognition, std::vector<uint8_t>>> got;
  for (uint8_t b : stream) {
    Pro2Recognition r = a.Push(b, 0);
    if (r == PRO2_ANSWER || r == PRO2_EVENT) got.push_back({r, a.Frame()});
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, PRO2_EVENT);
  EXPECT_EQ(got[0].second, ev);
  EXPECT_EQ(got[1].first, PRO2_ANSWER);
  EXPECT_EQ(got[1].second, pru);
  // The two leading bytes and the torn 'P'. The 'P' after it cannot continue that frame but starts
  // the real one, so it has to be kept.
  EXPECT_EQ(a.Dropped(), 3u);
  EXPECT_EQ(a.Pending(), 0u);
}

TEST(Pro2Answers, Checks) {
  auto prs = [](uint8_t g, uint8_t b, std::vector<uint8_t> tail) {
    std::vector<uint8_t> p = {g, b};
    p.insert(p.end(), tail.begin(), tail.end());
    return Frame("PRS2", 12, p);
  };
  // The three bytes behind group and block decide: "BOK" is success, otherwise the last of them
  // carries the error code, and an unlisted one such as 9 counts as an invalid return.
  struct Case {
    std::vector<uint8_t> answer;
    uint8_t error;
  } cases[] = {
      {prs(1, 0xA1, {'B', 'O', 'K'}), Z4_ERR_NONE},
      {prs(1, 0xA1, {0, 0, 1}), Z4_ERR_CHECKSUM},
      {prs(1, 0xA1, {0, 0, 3}), Z4_ERR_NOT_SUPPORTED},
      {prs(1, 0xA1, {0, 0, 5}), Z4_ERR_LOGGING},
      {prs(1, 0xA1, {0, 0, 9}), Z4_ERR_INVALID_RETURN},
      {prs(2, 0xA1, {'B', 'O', 'K'}), Z4_ERR_INVALID_RETURN},  // wrong group
      {prs(1, 0xA2, {'B', 'O', 'K'}), Z4_ERR_INVALID_RETURN},  // wrong block
  };
  for (const Case& c : cases) EXPECT_EQ(CheckPrs2Answer(c.answer.data(), 1, 0xA1), c.error);
  auto pre = Frame("PRE2", 265, {3, 0x22});
  EXPECT_EQ(CheckPre2Answer(pre.data(), 3, 0x22), Z4_ERR_NONE);
  EXPECT_EQ(CheckPre2Answer(pre.data(), 2, 0x22), Z4_ERR_INVALID_RETURN);

  // One decimal digit a byte, highest first: 0, 4, 0, 7, 1 reads as 04071.
  auto pri1 = Frame("P\x01", 12, {0, 4, 0, 7, 1});
  EXPECT_EQ(Pro2MachineNumber(pri1.data()), 4071u);
  // Which byte counts depends on the firmware: at 124 the 1 at frame offset 7 is enough, at 123 it
  // is not. The older frame below has its 2 at offset 8, which counts at 100 but not at 130.
  auto pri2 = Frame("P\x02", 12, {0, 0, 0, 0, 0, 1, 0});
  EXPECT_TRUE(Pro2CanLog(pri2.data(), 124));
  EXPECT_FALSE(Pro2CanLog(pri2.data(), 123));
  auto pri2old = Frame("P\x02", 12, {0, 0, 0, 0, 0, 0, 2});
  EXPECT_TRUE(Pro2CanLog(pri2old.data(), 100));
  EXPECT_FALSE(Pro2CanLog(pri2old.data(), 130));
  EXPECT_TRUE(IsLogOnAnswer(Frame("PRL2LOGON", 12).data()));
  EXPECT_FALSE(IsLogOnAnswer(Frame("PRL2LOGOF", 12).data()));
  EXPECT_TRUE(IsLogOffAnswer(Frame("PRL2LOGOF", 12).data()));
}

// Each Run makes a new translator, so only the image and the collected messages last from one
// frame to the next.
struct Translated {
  CDeviceImage image;
  std::vector<Pro2Message> out;
  void Run(std::vector<uint8_t> f) {
    CPro2EventTranslator t(image, 1000);
    t.Process(f.data(), f.size(), 777, out);
  }
};

TEST(Pro2Events, Translation) {
  // 'L' type 2 for part 3 of group 1: the part block, then the event.
  {
    Translated t;
    // A group has 32 blocks of 256 bytes, so part 3 of group 1 starts at 35 * 256 = 8960. The
    // event packs the same pair into one byte, part in the low five bits and group above: 0x23.
    t.image.Bytes()[(3 + 32) * 256] = 0xAB;
    t.Run(Frame("L", 12, {uint8_t(3 | 1 << 5), 0, 2, 0, 10, 0, 0, 0}));
    ASSERT_EQ(t.out.size(), 2u);
    EXPECT_EQ(t.out[0].size(), kPro2MsgPartLength);
    EXPECT_EQ(t.out[0][0], 't');
    EXPECT_EQ(t.out[0][1], 1);
    EXPECT_EQ(t.out[0][2], 3);
    EXPECT_EQ(t.out[0][3], 0xAB);
    EXPECT_EQ(t.out[1][0], 'l');
    // The event's 10 seconds are added to the translator's base of 1000 and counted in 100 ns
    // units: 10,100,000,000, whose low 32 bits are 1,510,065,408.
    EXPECT_EQ(GetU32(&t.out[1][5]), uint32_t((1010ull * 10000000ull) & 0xFFFFFFFF));
    EXPECT_EQ(t.image.Ident()[82], 3);
    EXPECT_EQ(t.image.Ident()[115], 1);
  }
  // An empty kinds list means that the frame is consumed without a message. The F filter compares
  // the whole byte: 0x04 is dropped, yet 0x84 raises an alarm.
  struct Case {
    const char* name;
    std::vector<uint8_t> frame;
    std::vector<uint8_t> kinds;
  } cases[] = {
      {"L type 5 data 2: nothing", Frame("L", 12, {1, 0, 5, 2}), {}},
      {"L type 7: part only", Frame("L", 12, {1, 0, 7, 0}), {}},
      {"L type 6 ')': nothing", Frame("L", 12, {1, 0, 6, ')'}), {}},
      {"L type 6 other", Frame("L", 12, {1, 0, 6, 1}), {'l'}},
      {"L type 1 group 5: no part block", Frame("L", 12, {uint8_t(2 | 5 << 5), 0, 1, 0}), {'l'}},
      {"F filtered", Frame("F", 12, {1, 0, 0, 0x04}), {}},
      {"F alarm", Frame("F", 12, {1, 0, 0, 0x05}), {'a'}},
      {"F alarm, bit 7", Frame("F", 12, {1, 0, 0, 0x84}), {'a'}},
      {"M", Frame("M", 12, {1, 2, 3, 4, 0x28, 0, 0, 2}), {'m'}},
      {"PRT2 unchanged", Frame("PRT2", 265), {'P'}},
  };
  for (const Case& c : cases) {
    Translated t;
    t.Run(c.frame);
    std::vector<uint8_t> kinds;
    for (auto& m : t.out) kinds.push_back(m[0]);
    EXPECT_EQ(kinds, c.kinds) << c.name;
  }
  Translated m;
  m.Run(Frame("M", 12, {1, 2, 3, 4, 0x28, 0, 0, 2}));
  EXPECT_EQ(m.image.Ident()[82], 5);
  EXPECT_EQ(m.image.Ident()[115], 2);
}

TEST(Pro2Messages, NameAndStatus) {
  CDeviceImage image;
  auto blank = MakeNameMessage(image, 12, 99);
  ASSERT_EQ(blank.size(), kPro2MsgNameLength);
  EXPECT_EQ(blank[1], 0);
  image.Ident()[118] = 1;
  image.Ident()[183] = 152;
  // The name field is 30 characters padded with blanks, which the message must cut off. With its
  // terminator it can fill bytes 1 to 31, so the next value starts at 32.
  std::memset(image.Bytes() + 129, ' ', 30);
  std::memcpy(image.Bytes() + 129, "Cell 4", 6);
  auto n = MakeNameMessage(image, 4071, 99);
  EXPECT_STREQ(reinterpret_cast<const char*>(&n[1]), "Cell 4");
  // 500 more than the 152 stored in Ident byte 183.
  EXPECT_EQ(GetU16(&n[32]), 652);
  EXPECT_EQ(GetU32(&n[34]), 4071u);
  EXPECT_EQ(MakeStatusMessage(11, 50, 1).size(), kPro2MsgStatusLength);
  // Progress stays below 100 until the end.
  for (unsigned present : {0u, 1u, 31u, 124u}) EXPECT_LT(ImageProgress(present, present), 100u);
}

}  // namespace
