/*
 * Checks the conversions between the text of an edit field and its stored value. An EditDescriptor
 * steers them: valueFlags choose the notation and the mapping, while origin, step, lowest, range
 * and decimals supply the numbers. Tables of cases go through TextToValue and CheckChar, and
 * ValueToText is checked for the way back.
 */
#include <gtest/gtest.h>

#include "welddata/editconv/EditConvert.h"

using namespace editconv;

namespace {

// The highest value is lowest + range, not range itself: with lowest 10 and range 20, a typed 99
// ends at 30.
EditDescriptor Number(uint32_t flags, double origin = 0, double step = 1, int lowest = 0, int range = 255,
                      int decimals = 0) {
  EditDescriptor d;
  d.valueFlags = flags;
  d.origin = origin;
  d.step = step;
  d.lowest = lowest;
  d.range = range;
  d.decimals = decimals;
  // Must not be 0, since ValueToText gives an empty text for a descriptor without options.
  d.options = 0x77;
  return d;
}

}  // namespace

// A stepped value counts steps from origin and starts at lowest. For "-3" with origin -10, step 2
// and lowest 5 that is (-3 + 10) / 2 = 3 in integer division, plus 5 gives 8; "-40" would give -10
// and is held at 5.
TEST(EditConvert, TextToValueByNotationAndMapping) {
  const struct {
    EditDescriptor d;
    const char* text;
    // These set the direction. At step 4, "9" is 2.25 steps and up makes it 3, while "11" is 2.75
    // steps and down makes it 2. A plain "2.0" lies on a value already, so up moves it from 20 to
    // 21.
    bool up, down;
    int32_t value;
    // Not every loss is reported: "12.34" cut to 123 and "FF" limited to 16 leave this false,
    // while "2.3" rounded to 15 sets it.
    bool inexact;
  } cases[] = {
      // plain decimal: scaled by the decimals, not limited
      {Number(kNumber | kDecimal, 0, 1, 0, 100, 1), "12.34", false, false, 123, false},
      {Number(kNumber | kDecimal, 0, 1, 0, 100, 1), "-3", false, false, 0, false},
      {Number(kNumber | kDecimal | kSigned, 0, 1, 0, 100, 1), "-3", false, false, -30, false},
      {Number(kNumber | kDecimal, 0, 1, 0, 100, 1), "2.0", true, false, 21, true},
      // plain hexadecimal
      {Number(kNumber | kHex, 0, 1, 0, 255), "1F", false, false, 31, false},
      {Number(kNumber | kHex, 0, 1, 0, 16), "FF", false, false, 16, false},
      // stepped decimal: 0.52 s at 0.02 is 26
      {Number(kNumber | kDecimal | kStepped, 0, 0.02, 0, 250, 2), "0.52", false, false, 26, false},
      {Number(kNumber | kDecimal | kStepped, 0, 0.5, 10, 20, 1), "2.3", false, false, 15, true},
      {Number(kNumber | kDecimal | kStepped, 0, 0.5, 10, 20, 1), "-4", false, false, 10, true},
      {Number(kNumber | kDecimal | kStepped, 0, 0.5, 10, 20, 1), "99", false, false, 30, true},
      // stepped signed integer: integer division, limited
      {Number(kNumber | kStepped | kSigned, -10, 2, 5, 10), "-3", false, false, 8, false},
      {Number(kNumber | kStepped | kSigned, -10, 2, 5, 10), "-40", false, false, 5, false},
      // stepped unsigned integer: rounds, up rounds up
      {Number(kNumber | kStepped, 0, 4, 0, 50), "10", false, false, 3, true},
      {Number(kNumber | kStepped, 0, 4, 0, 50), "9", true, false, 3, true},
      {Number(kNumber | kStepped, 0, 4, 0, 50), "11", false, true, 2, true},
      // an emptied number field has no value
      {Number(kNumber | kStepped), "", false, false, -1, false},
  };
  // Each case is copied because the table is const and TextToValue can write into the descriptor
  // it gets.
  for (auto t : cases) {
    bool inexact = false;
    EXPECT_EQ(TextToValue(t.text, t.d, t.up, t.down, &inexact), t.value) << t.text;
    EXPECT_EQ(inexact, t.inexact) << t.text;
  }
  EditDescriptor text;
  text.valueFlags = 0;
  text.maxLength = 5;
  // For a text field the result is the length kept, here cut to maxLength, and the text itself
  // goes into the descriptor. The pointer for inexact may be null.
  EXPECT_EQ(TextToValue("abcdefgh", text, false, false, nullptr), 5);
  EXPECT_EQ(text.text, "abcde");
}

TEST(EditConvert, ValueToText) {
  EditDescriptor d = Number(kNumber | kDecimal | kStepped, -1.0, 0.1, 0, 20, 1);
  d.value = 10;
  EXPECT_EQ(ValueToText(d), "0.0");  // not -0.0
  // -1.0 + 15 * 0.1 = 0.5, shown with the one decimal asked for.
  d.value = 15;
  EXPECT_EQ(ValueToText(d), "0.5");
  EditDescriptor plain = Number(kNumber | kDecimal, 0, 1, 0, 100, 2);
  plain.value = 1234;
  EXPECT_EQ(ValueToText(plain), "12.34");
  EditDescriptor hex = Number(kNumber | kHex);
  hex.value = 171;
  EXPECT_EQ(ValueToText(hex), "AB");
  EditDescriptor stepped = Number(kNumber | kStepped | kSigned, -10, 2, 5, 10);
  // 5 is the lowest value and so means no steps at all, which shows the origin.
  stepped.value = 5;
  EXPECT_EQ(ValueToText(stepped), "-10");
  stepped.options = 0;
  EXPECT_EQ(ValueToText(stepped), "");
}

TEST(EditConvert, CharacterCheck) {
  EditDescriptor dec = Number(kNumber | kDecimal, 0, 1, 0, 100, 1);
  EditDescriptor sig = Number(kNumber | kDecimal | kSigned, 0, 1, 0, 100, 2);
  EditDescriptor hex = Number(kNumber | kHex);
  EditDescriptor text;
  text.valueFlags = 0;
  const struct {
    const EditDescriptor* d;
    const char* before;
    size_t at;
    char ch;
    CharCheck result;
  } cases[] = {
      {&dec, "12", 2, ',', CharCheck::TakeAsPoint},
      {&dec, "12.", 3, '5', CharCheck::Take},
      {&dec, "12.5", 4, '1', CharCheck::Refuse},  // a second decimal
      {&dec, "12.5", 4, '.', CharCheck::Refuse},
      {&dec, "12", 0, '-', CharCheck::Refuse},  // unsigned
      {&dec, "12", 2, 'x', CharCheck::Refuse},
      {&dec, "12", 2, '\b', CharCheck::Take},
      {&sig, "", 0, '-', CharCheck::Take},
      {&sig, "1", 1, '-', CharCheck::Take},   // second place
      {&sig, "12", 2, '-', CharCheck::Refuse},  // third place
      {&sig, "+", 1, '-', CharCheck::Refuse},   // never both
      {&sig, "-1", 0, '-', CharCheck::Refuse},  // only one
      {&hex, "A", 1, 'f', CharCheck::Take},
      {&hex, "A", 1, 'g', CharCheck::Refuse},
      {&hex, "A", 1, '.', CharCheck::Refuse},
      {&text, "abc", 3, '%', CharCheck::Take},
  };
  // The position goes in twice, as start and end of an empty selection, so the character is
  // inserted and replaces nothing.
  for (const auto& t : cases)
    EXPECT_EQ(CheckChar(t.before, t.at, t.at, t.ch, *t.d), t.result) << t.before << " + " << t.ch;
  // The selection is replaced: typing over the decimals is fine.
  EXPECT_EQ(CheckChar("12.5", 3, 4, '7', dec), CharCheck::Take);
}
