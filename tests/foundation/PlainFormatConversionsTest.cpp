// The conversions of a format text: a translated format is used only when
// it asks for what the program's own format asks for.
#include <gtest/gtest.h>

#include "foundation/texts/FormatConversions.h"

using z4::FormatConversions;
using z4::SameFormatConversions;

TEST(FormatConversions, NamesEachConversionInOrder) {
  struct Case {
    const wchar_t* format;
    const wchar_t* conversions;
  } cases[] = {
      {L"Seam %04d", L"d,"},
      {L"G%dP%02d", L"d,d,"},
      {L"100%% done", L""},
      {L"%-9s %ls %lu ms", L"s,ls,lu,"},
      {L"%*.*f", L"*,*,f,"},
      {L"%I64d and %.2f", L"I64d,f,"},
      {L"ends in %", L"?,"},
      {L"ends in %-0", L"?,"},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatConversions(c.format), c.conversions) << c.format;
}

TEST(FormatConversions, ATranslationMustTakeTheSameArguments) {
  EXPECT_TRUE(SameFormatConversions(L"Naht %04d", L"Seam %04d"));
  EXPECT_TRUE(SameFormatConversions(L"Gruppe %d Teil %d", L"Group %d Part %d"));
  EXPECT_FALSE(SameFormatConversions(L"Naht %s", L"Seam %04d"));        // a pointer where an int is passed
  EXPECT_FALSE(SameFormatConversions(L"Gruppe %d", L"G%dP%02d"));       // one argument fewer
  EXPECT_FALSE(SameFormatConversions(L"%d %d %d", L"G%dP%02d"));        // one more than is there
  EXPECT_FALSE(SameFormatConversions(L"Teil %d Gruppe %s", L"%s %d"));  // the order counts
}
