// The PLC options dialog's limits per memory area and the texts of the
// bytes a test fetched.
#include "protolog/dialogs/PlcLimits.h"

#include <gtest/gtest.h>

using namespace plclimits;

namespace {

// The expected upper limits and digit counts of one area; the lower limits are the same for all
// the cases, 0 for the start and 1 for the length, and are checked in the loop.
struct AreaCase {
  int area;
  int startHigh, startDigits, lengthHigh, lengthDigits;
};

TEST(PlcLimits, EachAreaHasItsRanges) {
  const AreaCase cases[] = {
      {0, 2047, 4, 2047, 4}, {1, 255, 3, 255, 3},   {2, 127, 3, 127, 3},
      {3, 127, 3, 127, 3},   {4, 255, 3, 255, 3},   {5, 255, 3, 1, 1},
      {6, 255, 3, 1, 1},     {7, 2047, 4, 2047, 4}, {-1, 2047, 4, 2047, 4},  // any other: the data block's
  };
  for (const AreaCase& c : cases) {
    SCOPED_TRACE(c.area);
    EXPECT_EQ(StartRange(c.area).low, 0);
    EXPECT_EQ(StartRange(c.area).high, c.startHigh);
    EXPECT_EQ(StartRange(c.area).digits, c.startDigits);
    EXPECT_EQ(LengthRange(c.area).low, 1);
    EXPECT_EQ(LengthRange(c.area).high, c.lengthHigh);
    EXPECT_EQ(LengthRange(c.area).digits, c.lengthDigits);
    // Area -1 gets the ranges of area 0 but no block number, so the two must not be treated as the
    // same.
    EXPECT_EQ(HasDbNumber(c.area), c.area == 0);
  }
  EXPECT_EQ(DbRange().low, 1);
  EXPECT_EQ(DbRange().high, 255);
  EXPECT_EQ(DbRange().digits, 4);
}

TEST(PlcLimits, TypedNumbersAreClamped) {
  EXPECT_EQ(Clamp(ParseNumber(L"300"), StartRange(2)), 127);
  EXPECT_EQ(Clamp(ParseNumber(L""), LengthRange(0)), 1);
  EXPECT_EQ(Clamp(ParseNumber(L"-5"), StartRange(0)), 0);
  // The number does not fit in 32 bits; it must still end at the upper limit 255 and not wrap to
  // some smaller value.
  EXPECT_EQ(Clamp(ParseNumber(L"99999999999"), DbRange()), 255);
  EXPECT_EQ(ParseNumber(L" 42x"), 42);
}

TEST(PlcLimits, FetchedBytesAsHexDecimalAndText) {
  // 0x7E is the last printable ASCII character and stays "~", while 0x01 and 0x7F become dots;
  // 0x20 stays a space.
  const uint8_t bytes[] = {0x41, 0x42, 0x01, 0x7E, 0x7F, 0x20};
  DataTexts t = FormatData(bytes, 3);
  EXPECT_EQ(t.hex, L"41 42 01 ");
  EXPECT_EQ(t.dec, L"065 066 001 ");
  EXPECT_EQ(t.ascii, L"AB.");
  t = FormatData(bytes + 3, 3);
  EXPECT_EQ(t.hex, L"7e 7f 20 ");
  EXPECT_EQ(t.ascii, L"~. ");
  // A length of 0 gives three empty texts, without a trailing blank.
  t = FormatData(bytes, 0);
  EXPECT_TRUE(t.hex.empty() && t.dec.empty() && t.ascii.empty());
}

}  // namespace
