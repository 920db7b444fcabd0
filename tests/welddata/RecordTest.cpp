/*
 * Exercises the record helpers on raw bytes: process markers, text lines, versions, packed dates,
 * device strings, gas entries and the stamps of paired blocks. A test fills a buffer at fixed
 * offsets, calls one helper and compares the bytes or the returned value. Several tests reuse one
 * buffer across calls, so a later expectation depends on what earlier calls left behind. Fill
 * bytes such as 0xAA, 7 and 0x22 make it visible when a helper writes where it must not.
 */
#include <gtest/gtest.h>

#include "tests/welddata/RecordFixtures.h"
#include "welddata/record/RecordOps.h"

// For process 3 a single marker in byte 39 decides: 0x80 gives process 7 and 0x10 gives 6, while
// both together cancel out and are cleared (0x91 becomes 0x01). For 6 and 7 the process wins and
// the marker is rewritten, so 7 with 0x11 ends as 0x81. Processes 0 and 11 keep both bits.
TEST(WeldRecord, RecordKindCheckFollowsTheTigMarkers) {
  struct Case { int process; uint8_t b39; int wantProcess; uint8_t want39; };
  const Case cases[] = {
      {3, 0x80, 7, 0x80}, {3, 0x10, 6, 0x10}, {3, 0x91, 3, 0x01}, {3, 0x00, 3, 0x00},
      {7, 0x11, 7, 0x81}, {6, 0x81, 6, 0x11}, {0, 0x90, 0, 0x90}, {11, 0x90, 11, 0x90},
  };
  for (const Case& c : cases) {
    Rec r(c.process);
    r[39] = c.b39;
    SyncRecordType(r.b);
    EXPECT_EQ(r[14], c.wantProcess) << c.process << "/" << int(c.b39);
    EXPECT_EQ(r[39], c.want39) << c.process << "/" << int(c.b39);
  }
}

TEST(WeldRecord, TextLinesAreExactlyTwentyBytes) {
  // The extra byte is a guard: the third line fills bytes 236 to 255, so a terminating zero
  // written after it would land on byte 256.
  uint8_t buffer[257];
  memset(buffer, 0xAA, sizeof buffer);
  Rec r(0);
  r[15] = 1;
  r[11] = 12;
  r.Text(136, "SG2", 8).Text(128, "CO2", 8);
  memcpy(buffer, r.b, 256);
  buffer[256] = 0x5A;
  // The last line's number fits (B * 4 + G) * 31 + T for the three arguments: (1 * 4 + 2) * 31 + 5
  // = 191 here, and 31 + 2 = 33 for 0, 1, 2 below.
  ASSERT_TRUE(BuildTextLines(buffer, 1, 2, 5, false));
  EXPECT_EQ(std::string((char*)buffer + 196, 20), "I-Puls    CV        ");
  EXPECT_EQ(std::string((char*)buffer + 216, 20), "SG2       1.2 mm    ");
  EXPECT_EQ(std::string((char*)buffer + 236, 20), "CO2       N:0191    ");
  EXPECT_EQ(buffer[256], 0x5A);  // nothing past the record

  ASSERT_TRUE(BuildTextLines(buffer, 0, 3, 7, true));
  EXPECT_EQ(std::string((char*)buffer + 236, 20), "CO2       G 03  T 07");
  // A nonzero first argument adds the B part, and G shrinks to one digit so the text still fits
  // its twenty bytes.
  ASSERT_TRUE(BuildTextLines(buffer, 2, 3, 7, true));
  EXPECT_EQ(std::string((char*)buffer + 236, 20), "CO2       B02 G3 T07");
  ASSERT_TRUE(BuildTextLines(buffer, 0, 1, 2, false));
  EXPECT_EQ(std::string((char*)buffer + 236, 20), "CO2       N:033     ");
  // With diameter 0 the size is left blank, and the blanks must also overwrite the "1.2 mm" of the
  // earlier calls.
  buffer[11] = 0;
  ASSERT_TRUE(BuildTextLines(buffer, 0, 1, 2, false));
  EXPECT_EQ(std::string((char*)buffer + 216, 20), "SG2                 ");
}

TEST(WeldRecord, TextLinesKeepOtherDataAndUseTigNames) {
  Rec r(3);
  r.Text(0, "W-Ce", 8).Text(112, "Argon", 8);
  // With these two options set, bytes 216 to 255 hold something other than text, so the call
  // succeeds but leaves them alone.
  r[123] = k123DoublePulse | k123Laser;
  memset(r.b + 216, 7, 40);
  ASSERT_TRUE(BuildTextLines(r.b, 0, 0, 1, true));
  for (int i = 216; i < 256; ++i) ASSERT_EQ(r[i], 7) << i;
  r[123] = 0;
  ASSERT_TRUE(BuildTextLines(r.b, 0, 0, 1, true));
  EXPECT_EQ(r.Str(196, 20), "TIG-DC    Timer     ");
  EXPECT_EQ(r.Str(216, 9), "W-Ce     ");
  EXPECT_EQ(r.Str(236, 9), "Argon    ");
  Rec bad(11);
  EXPECT_FALSE(BuildTextLines(bad.b, 0, 0, 1, true));
}

TEST(WeldRecord, VersionsParseAndFormat) {
  EXPECT_EQ(ParseVersion("1.2.7.x", 7), 1270u);
  EXPECT_EQ(ParseVersion("1.2.7.3--", 9), 1273u);
  EXPECT_EQ(ParseVersion("1.2.7.", 6), 1270u);
  EXPECT_EQ(ParseVersion("12.7.3", 6), 0u);
  EXPECT_EQ(ParseVersion("1.2", 3), 0u);
  EXPECT_EQ(FormatVersion(1273), "1.2.7.3");
  EXPECT_EQ(NormalizeVersionNumber(21273), 1273u);
  EXPECT_EQ(FormatVersionText(0), L"unknown");
  EXPECT_EQ(FormatVersionText(250), L"Z4g 2.50");
  EXPECT_EQ(FormatVersionText(1273), L"Z4Tool 1.2.7.3");
}

TEST(WeldRecord, PackedDatesAndTimes) {
  EXPECT_EQ(FormatPackedDate(PackedDateTime::Make(2024, 3, 9, 7, 5).value), L"2024/03/09");
  EXPECT_EQ(FormatPackedTime(PackedDateTime::Make(2024, 3, 9, 7, 5).value), L"07:05");
  EXPECT_EQ(FormatPackedDate(PackedDateTime::Make(2024, 13, 9, 7, 5).value), L"-");
  EXPECT_EQ(FormatPackedDate(PackedDateTime::Make(1899, 3, 9, 7, 5).value), L"-");
  EXPECT_EQ(FormatPackedDate(PackedDateTime::Make(2024, 3, 0, 7, 5).value), L"-");
  EXPECT_EQ(FormatPackedTime(PackedDateTime::Make(2024, 3, 9, 24, 0).value), L"-");
  EXPECT_EQ(FormatPackedTime(0), L"-");
  const char who[] = "Bob      ";
  // The name field is nine bytes padded with blanks, which must not appear before the semicolon.
  EXPECT_EQ(FormatDataStamp(who, 9, PackedDateTime::Make(2024, 3, 9, 7, 5).value, 1273),
            L"Bob; 2024/03/09, 07:05; Z4Tool 1.2.7.3");
}

TEST(WeldRecord, DeviceTexts) {
  char blanks[20];
  memset(blanks, ' ', 20);
  EXPECT_EQ(DeviceStringToText(blanks, 20), L"");
  EXPECT_EQ(DeviceStringToText("AB\0CD", 5), L"AB");
  std::string longText(300, 'x');
  EXPECT_EQ(DeviceStringToTextA(longText.data(), 300).size(), 255u);
  // Each byte 0xE9 becomes the one character U+00E9, and the trailing blanks are dropped.
  EXPECT_EQ(DeviceStringToText("\xE9t\xE9  ", 5), L"\u00e9t\u00e9");
}

TEST(WeldRecord, GasEntryOfPartsAndTig) {
  Rec r(0);
  r[166] = 2;
  GasEntry gas = {{'A', 'r', '+', 'C', 'O', '2', ' ', ' '}, 7};
  ASSERT_TRUE(SetGasBlock(r.b, gas));
  EXPECT_EQ(r[0], 7);
  // Starts at a position other than the expected 4, so the first call has to change it.
  EXPECT_EQ(r[166], 4);
  EXPECT_EQ(r.Str(128, 8), "Ar+CO2  ");
  gas.code = 9;  // not in the code list: position unchanged
  ASSERT_TRUE(SetGasBlock(r.b, gas));
  EXPECT_EQ(r[0], 9);
  EXPECT_EQ(r[166], 4);
  gas.code = 251;
  EXPECT_FALSE(SetGasBlock(r.b, gas));
  EXPECT_EQ(r[0], 9);

  Rec tig(6);
  // Process 6 keeps the gas name at 112 and stores no code. Code 251, refused for process 0 above,
  // is therefore accepted here and reads back as 0xFF.
  gas.code = 251;
  ASSERT_TRUE(SetGasBlock(tig.b, gas));
  EXPECT_EQ(tig.Str(112, 8), "Ar+CO2  ");
  EXPECT_EQ(tig[0], 0);
  GasEntry back{};
  ASSERT_TRUE(GetGasBlock(tig.b, back));
  EXPECT_EQ(back.code, 0xFF);
  Rec none(12);
  EXPECT_FALSE(GetGasBlock(none.b, back));
  EXPECT_FALSE(SetGasBlock(none.b, gas));
}

namespace {
// Neither fill value is a digit or a blank marker, so each case sets just the bytes that steer it
// to its branch.
struct Blocks {
  uint8_t first[256], second[256];
  Blocks() {
    memset(first, 0x11, 256);
    memset(second, 0x22, 256);
  }
  std::string Stamp(int offset) const { return std::string((const char*)second + offset, 10); }
};
}  // namespace

// "9Ar" at byte 21 marks a gas table. Without it in the first block the version comes from that
// block's digits; with it, the second block's table and stamp decide.
TEST(WeldRecord, DataVersionStampBranches) {
  {  // a blank block changes nothing
    Blocks b;
    memset(b.second, 0xFF, 8);
    EXPECT_EQ(StampDataVersion(b.first, b.second), 0u);
    EXPECT_EQ(b.second[236], 0x22);
    memset(b.second, 0, 8);
    EXPECT_EQ(StampDataVersion(b.first, b.second), 0u);
  }
  {  // no gas table, no version digits in the first block
    Blocks b;
    EXPECT_EQ(StampDataVersion(b.first, b.second), 100u);
    EXPECT_EQ(std::string((char*)b.second + 236, 7), "0.1.0.0");
    EXPECT_EQ(0, memcmp(b.second + 236, b.second + 246, 10));
  }
  {  // no gas table, version digits at 170-173
    Blocks b;
    memcpy(b.first + 170, "2.34", 4);
    EXPECT_EQ(StampDataVersion(b.first, b.second), 234u);
    EXPECT_EQ(std::string((char*)b.second + 246, 7), "0.2.3.4");
  }
  {  // the default gas table already present: 1250 whatever the old stamp
    Blocks b;
    memcpy(b.first + 21, "9Ar", 3);
    memcpy(b.second + 8, &BuiltinGasBlock(), 80);
    memcpy(b.second + 236, "9.9.9.9--", 9);
    EXPECT_EQ(StampDataVersion(b.first, b.second), 1250u);
    // The stamp is ten bytes including its final zero, so the length is passed explicitly;
    // otherwise the string would end at the zero.
    EXPECT_EQ(b.Stamp(236), std::string("1.2.5.0--\0", 10));
    EXPECT_EQ(b.Stamp(246), b.Stamp(236));
  }
  {  // a changed gas table with a stamp of its own
    // The stamp at 246 supplies the returned 1280, while the one at 236 is rewritten as 1.2.7.3.
    Blocks b;
    memcpy(b.first + 21, "9Ar", 3);
    memcpy(b.second + 21, "9Ar", 3);
    memcpy(b.second + 246, "1.2.8.0--", 9);
    EXPECT_EQ(StampDataVersion(b.first, b.second), 1280u);
    EXPECT_EQ(b.Stamp(236), std::string("1.2.7.3--\0", 10));
  }
  {  // a changed gas table without a stamp
    Blocks b;
    memcpy(b.first + 21, "9Ar", 3);
    memcpy(b.second + 21, "9Ar", 3);
    EXPECT_EQ(StampDataVersion(b.first, b.second), 1273u);
    EXPECT_EQ(b.Stamp(246), std::string("1.2.7.3--\0", 10));
  }
  {  // otherwise 1271
    Blocks b;
    memcpy(b.first + 21, "9Ar", 3);
    EXPECT_EQ(StampDataVersion(b.first, b.second), 1271u);
    EXPECT_EQ(b.Stamp(246), std::string("1.2.7.1--\0", 10));
  }
}

// The ids are no fixed offset from the process: 3 and 10 lie seven apart, their ids three. Values
// outside the table, including negative ones, fall back to 60401.
TEST(WeldRecord, ProcessNames) {
  EXPECT_EQ(GetProcessNameId(3), 60408u);
  EXPECT_EQ(GetProcessNameId(10), 60411u);
  EXPECT_EQ(GetProcessNameId(11), 60401u);
  EXPECT_EQ(GetProcessNameId(-1), 60401u);
}
