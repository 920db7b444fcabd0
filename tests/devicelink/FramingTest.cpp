// Block framings of the handshake, USB and Orbit ports.
#include <cstring>

#include <gtest/gtest.h>

#include "devicelink/protocol/BlockFraming.h"
#include "devicelink/protocol/ComError.h"

namespace {

// Checks the framing code on byte arrays, with no port open. The tables pin down how an answer
// byte and a port type give an error, a repeat and a trailer, and how a device address becomes a
// command code. The frame tests build a request, make up a matching answer, then spoil one part at
// a time to reach each error. The ident tests run a block through the changes made after a read
// and before a write, and the last two tests cover the error texts.
TEST(HandshakeAnswers, ErrorTable) {
  // The port type matters as well as the answer: 0x17 means NO_Z4_AMP on types 1 and 2 but
  // NO_BOOSTER on type 3, and it brings a trailer on types 2 and 3 but not on type 1. A value
  // outside the known answers, here 0x42, counts as an invalid return and is not repeated.
  struct Case {
    uint8_t answer;
    uint32_t type;
    uint8_t error;
    bool repeats;
    bool trailer;
  } cases[] = {
      {0x15, 2, Z4_ERR_NOT_SUPPORTED, true, true},
      {0x15, 1, Z4_ERR_NOT_SUPPORTED, true, false},
      {0x16, 2, Z4_ERR_INVALID_RETURN, true, false},
      {0x17, 1, Z4_ERR_NO_Z4_AMP, false, false},
      {0x17, 2, Z4_ERR_NO_Z4_AMP, false, true},
      {0x17, 3, Z4_ERR_NO_BOOSTER, false, true},
      {0x18, 3, Z4_ERR_NOT_POWERED, false, true},
      {0x19, 2, Z4_ERR_TIMEOUT, true, true},
      {0x1A, 3, Z4_ERR_TIMEOUT, true, true},
      {0x1B, 1, Z4_ERR_TIMEOUT, true, false},
      {0x1C, 2, Z4_ERR_INVALID_RETURN, true, false},
      {0x1D, 2, Z4_ERR_INVALID_RETURN, true, false},
      {0x1E, 2, Z4_ERR_CHECKSUM, true, false},
      {0x1F, 2, Z4_ERR_INVALID_RETURN, false, false},
      {0x20, 2, Z4_ERR_LOGGING, false, false},
      {0x42, 2, Z4_ERR_INVALID_RETURN, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.answer) << " type " << c.type);
    EXPECT_EQ(HandshakeAnswerError(c.type, c.answer), c.error);
    EXPECT_EQ(AnswerRepeats(c.answer), c.repeats);
    EXPECT_EQ(AnswerHasTrailer(c.type, c.answer), c.trailer);
  }
}

TEST(HandshakeWakeup, PairsByPortType) {
  // Types 1 and 2 expect 0x06 then 0x0A, type 3 expects 0x06 then 0x6E. A second byte that belongs
  // to the other kind fails with a nonzero secondAnswer: 15 when type 3 gets 0x0A, 8 when type 2
  // gets 0x6E.
  struct Case {
    uint32_t type;
    uint8_t first, second;
    bool ok;
    uint8_t error, secondAnswer;
  } cases[] = {
      {1, 0x06, 0x0A, true, 0, 0},
      {2, 0x06, 0x0A, true, 0, 0},
      {3, 0x06, 0x6E, true, 0, 0},
      {3, 0x06, 0x0A, false, Z4_ERR_NO_BOOSTER, 15},
      {2, 0x06, 0x6E, false, Z4_ERR_NO_Z4_AMP, 8},
      {1, 0x1F, 0, false, Z4_ERR_BATTERY_LOW, 0},
      {3, 0x33, 0, false, Z4_ERR_NO_BOOSTER, 0},
      {2, 0x33, 0, false, Z4_ERR_NO_Z4_AMP, 0},
      {2, 0x06, 0x44, false, Z4_ERR_NO_Z4_AMP, 0},
  };
  for (const Case& c : cases) {
    WakeupCheck w = CheckWakeup(c.type, c.first, true, c.second);
    EXPECT_EQ(w.result == WakeupResult::Ok, c.ok) << int(c.first) << " " << int(c.second);
    // The error fields are compared for failed wakeups alone.
    if (!c.ok) {
      EXPECT_EQ(w.error, c.error);
      EXPECT_EQ(w.secondAnswer, c.secondAnswer);
    }
  }
}

TEST(Type7, CommandAndSum) {
  uint8_t cmd[4];
  BuildType7Command(24, false, cmd);
  EXPECT_EQ(cmd[3], 24);
  BuildType7Command(24, true, cmd);
  // 0x98 is block 24 (0x18) with bit 7 set, which marks a write.
  EXPECT_EQ(cmd[3], 0x98);
  // The OR is 0 just when the three bytes before the block number are all 0.
  EXPECT_EQ(cmd[0] | cmd[1] | cmd[2], 0);
  uint8_t answer[257];
  for (int i = 0; i < 256; ++i) answer[i] = uint8_t(i * 7);
  answer[256] = Sum8(answer, 256);
  EXPECT_EQ(CheckBlockWithSum8(answer), Z4_ERR_NONE);
  answer[256] ^= 1;
  EXPECT_EQ(CheckBlockWithSum8(answer), Z4_ERR_CHECKSUM);
}

TEST(Type4, PageCodes) {
  // For blocks 24 and 26 the code is ((1268 + node) * 2 + channel bit) * 3 + block: node 0,
  // channel 0x80, block 24 gives 2536 * 3 + 24 = 7632 = 0x1DD0. In the last group row, node 2 and
  // channel 0x81 add 20, which is 4 * (2 * 2 + 1). A channel below 0x80 makes a raw page, node +
  // channel * 256, and the block number then plays no part.
  struct Case {
    uint8_t node, channel, block, group;
    uint16_t code;
  } cases[] = {
      {0, 0x80, 24, 0, 0x1DD0},
      {0, 0x81, 24, 0, ((1268 * 2 + 1) * 3 + 24)},
      {7, 0x80, 26, 0, ((1275 * 2) * 3 + 26)},
      {0, 0x80, 0, 0, 0x8000},
      {3, 0x81, 1, 0, 0x8000},
      {1, 0x80, 9, 0, (2 + 959) * 8 + 9},
      {0, 0x80, 0x21, 2, (2 + 63) * 32 + 0x21},
      {2, 0x81, 0x3F, 3, ((3 + 63 + 20) * 32 + 0x3F)},
      {0, 0x80, 16, 0, 0x8009},
      {8, 0x80, 24, 0, 0x8010},
      {0, 0x82, 24, 0, 0x8010},
      {5, 0x03, 0x77, 0, 5 + 3 * 256},  // a raw page
      {255, 0x1F, 0, 0, 255 + 31 * 256},
      {0, 0x20, 0, 0, 0x8010},          // raw page 8192: beyond the device
  };
  for (const Case& c : cases) {
    Z4_DEV_ADDR a = MakeDevAddr(2, c.node, c.channel, c.group, c.block, 1000);
    EXPECT_EQ(BlockCommandCode(a, c.group), c.code)
        << int(c.node) << "/" << std::hex << int(c.channel) << "/" << int(c.block);
  }
}

TEST(Type4, FramesAndAnswers) {
  uint8_t req[265];
  // Without data the frame is just the four letters and the code, high byte first.
  ASSERT_EQ(BuildType4Frame(0x1DD0, nullptr, req), 6u);
  EXPECT_EQ(std::memcmp(req, "VORK\x1D\xD0", 6), 0);
  uint8_t answer[259];
  for (int i = 0; i < 256; ++i) answer[i] = uint8_t(255 - i);
  // The sum of the answer carries on from the sum of the six request bytes, which ties the answer
  // to the request it belongs to.
  PutU16(answer + 256, Sum16(answer, 256, Sum16(req, 6)));
  answer[258] = 7;
  EXPECT_EQ(CheckType4ReadAnswer(req, answer), Z4_ERR_NONE);
  answer[258] = 6;
  // The sum is still right here, so the closing byte is checked on its own and must be 7.
  EXPECT_EQ(CheckType4ReadAnswer(req, answer), Z4_ERR_INVALID_RETURN);
  // The good closing byte is put back so that the damaged data is the one thing wrong.
  answer[258] = 7;
  answer[10] ^= 0x40;
  EXPECT_EQ(CheckType4ReadAnswer(req, answer), Z4_ERR_CHECKSUM);

  uint8_t data[256];
  std::memset(data, 0xA5, 256);
  uint8_t frame[265];
  // 265 is 6 bytes of header, 256 of data, 2 of sum and 1 closing byte.
  ASSERT_EQ(BuildType4Frame(0x9DCF, data, frame), 265u);
  EXPECT_EQ(GetU16(frame + 262), Sum16(frame, 262));
  EXPECT_EQ(frame[264], 7);
  // The answer to a write repeats the frame's own sum and adds a status byte, which must equal the
  // one the caller expects.
  uint8_t ok[3] = {frame[262], frame[263], 0x06};
  EXPECT_EQ(CheckType4WriteAnswer(frame, ok, 0x06), Z4_ERR_NONE);
  EXPECT_EQ(CheckType4WriteAnswer(frame, ok, 0x00), Z4_ERR_INVALID_RETURN);
  uint8_t bad[3] = {uint8_t(frame[262] + 1), frame[263], 0x06};
  EXPECT_EQ(CheckType4WriteAnswer(frame, bad, 0x06), Z4_ERR_CHECKSUM);
}

// A block 24 read and its write back leave the device's clocks as they were.
TEST(Type4, IdentClockRoundTrip) {
  uint8_t probe[256] = {};
  PutU32(probe + 64, 100000);
  // Index 3 is node * 2 + channel bit, so 1 * 2 + 1. The offset is the value at 64 less this one:
  // 100000 - 40000 = 60000.
  PutU32(probe + 4 * 3, 40000);  // node 1, channel 1
  uint32_t d = OrbitClockOffset(probe, 1, 0x81);
  EXPECT_EQ(d, 60000u);
  uint8_t b[256] = {};
  b[118] = 2;
  PutU32(b + 184, 5000);
  PutU32(b + 188, 7000);
  uint8_t device[256];
  // This copy keeps the clocks as the device sent them, for comparison after the way back.
  std::memcpy(device, b, 256);
  CompleteOrbitIdentBlock(b, 3, d);
  EXPECT_EQ(b[183], 0xFF);
  EXPECT_EQ(b[128], 'A');
  EXPECT_EQ(b[192], 3);
  // Completing the block adds the offset: 5000 + 60000 = 65000.
  EXPECT_EQ(GetU32(b + 184), 65000u);
  // The preparation takes the same offset off again, so it must get the d that was used for the
  // read.
  PrepareOrbitIdentWrite(b, d);
  EXPECT_EQ(GetU32(b + 184), GetU32(device + 184));
  EXPECT_EQ(GetU32(b + 188), GetU32(device + 188));
  // A model byte out of range clears the clocks first.
  uint8_t c[256] = {};
  c[118] = 9;
  PutU32(c + 184, 123);
  CompleteOrbitIdentBlock(c, 0, d);
  // The 123 is dropped, so the clock is 0 plus the offset.
  EXPECT_EQ(GetU32(c + 184), d);
}

TEST(Type7, IdentAdjustment) {
  uint8_t b[256] = {};
  b[183] = 140;
  b[128] = 'B';
  b[150] = 0x06;
  b[192] = 2;
  AdjustType7IdentBlock(b);
  EXPECT_EQ(b[150], 0x06);  // kind 'B' keeps the 16-bank flag
  EXPECT_EQ(b[192], 0);     // no pages: group 0
  b[128] = '7';
  b[118] = 1;
  // The first call set this byte to 0, so it needs a value again before the second.
  b[192] = 2;
  AdjustType7IdentBlock(b);
  // 0x06 loses bit 1 and becomes 0x04, as this kind does not keep the flag.
  EXPECT_EQ(b[150], 0x04);
  EXPECT_EQ(b[192], 2);
}

TEST(ComErrors, Texts) {
  EXPECT_STREQ(Z4ComErrorText(0), L"No Error");
  EXPECT_STREQ(Z4ComErrorText(21), L"Transaction aborted because logging is in progress");
  EXPECT_STREQ(Z4ComErrorText(12), L"Battery low Error");
  // A number past the table falls back to the text of error 10.
  EXPECT_STREQ(Z4ComErrorText(200), Z4ComErrorText(10));
}

// A language's texts replace the first ones; the rest keep theirs, and a
// text handed out before stays readable after the next change.
TEST(ComErrors, TextsOfALanguage) {
  const wchar_t* before = Z4ComErrorText(1);
  // The texts fill the table from error 0 up, so two of them replace errors 0 and 1 and leave 12
  // alone.
  SetZ4ComErrorTexts({L"Kein Fehler", L"Zeit abgelaufen"});
  const wchar_t* german = Z4ComErrorText(1);
  EXPECT_STREQ(Z4ComErrorText(0), L"Kein Fehler");
  EXPECT_STREQ(german, L"Zeit abgelaufen");
  EXPECT_STREQ(Z4ComErrorText(12), L"Battery low Error");
  // An empty list brings the first texts back.
  SetZ4ComErrorTexts({});
  EXPECT_STREQ(Z4ComErrorText(1), before);
  EXPECT_STREQ(german, L"Zeit abgelaufen");
}

}  // namespace
