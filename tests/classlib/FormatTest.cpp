// Format follows the platform class library's printf reading: "%s" in a
// wide format is wide, "%S"/"%hs" narrow, Microsoft length prefixes work.
#include <gtest/gtest.h>

#include <string>

#include "classlib/core/ClassLib.h"
#include "tests/classlib/ClassLibTestIds.h"

namespace {

// actual is a copy, so a row keeps its text when the source string is formatted again.
struct WideCase {
  const wchar_t* expected;
  CString actual;
};

// Each row formats into the same s and then yields it through the comma operator. Braced
// initializers run from left to right, so a row copies its own result before the next one
// overwrites s.
TEST(Format, WideFormatTable) {
  CString s;
  const WideCase cases[] = {
      {L"abc|5", (s.Format(L"%s|%d", L"abc", 5), s)},
      {L"abc|5", (s.Format(L"%ls|%d", L"abc", 5), s)},
      {L"narrow", (s.Format(L"%S", "narrow"), s)},
      {L"narrow", (s.Format(L"%hs", "narrow"), s)},
      {L"-9000000000", (s.Format(L"%I64d", (__int64)-9000000000LL), s)},
      {L"18446744073709551615", (s.Format(L"%I64u", ~0ULL), s)},
      {L"0A|ff|00000000BEEF", (s.Format(L"%02X|%x|%012X", 10, 255, 0xBEEF), s)},
      {L"3.14|-0.50", (s.Format(L"%.2f|%.2f", 3.14159, -0.5), s)},
      {L"[   7][7   ]", (s.Format(L"[%4d][%-4d]", 7, 7), s)},
      {L"c|%", (s.Format(L"%c|%%", L'c'), s)},
      {L"2(0x00000002): x", (s.Format(L"%d(0x%08X): %s", 2, 2, L"x"), s)},
      {L"", (s.Format(L""), s)},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.expected, c.actual.GetString());
}

TEST(Format, CStringArgumentsPassAsText) {
  CString name(L"Port 1");
  CStringA narrow("dev");
  CString s;
  // The string objects go in without a cast or GetString: %s takes the wide one and %hs the narrow
  // one.
  s.Format(L"%s/%hs/%d", name, narrow, 3);
  EXPECT_STREQ(L"Port 1/dev/3", s);
}

TEST(Format, LongOutputIsWhole) {
  std::wstring big(5000, L'x');
  CString s;
  s.Format(L"<%s>%d", big.c_str(), 42);
  // One bracket, 5000 characters, the other bracket and two digits make 5004.
  ASSERT_EQ(5004, s.GetLength());
  EXPECT_EQ(L'<', s[0]);
  EXPECT_STREQ(L">42", s.Right(3));
  // Here the field width alone makes the output long: 1499 spaces and the digit.
  s.Format(L"%1500d", 1);
  EXPECT_EQ(1500, s.GetLength());
}

TEST(Format, AppendFormatAndFormatV) {
  CString s(L"a");
  s.AppendFormat(L"-%d", 1);
  s.AppendFormat(L"-%s", L"b");
  EXPECT_STREQ(L"a-1-b", s);
  // Wraps FormatV in a variadic function, as a caller with its own argument list would.
  auto viaV = [](CString& out, LPCWSTR fmt, ...) {
    va_list args;
    va_start(args, fmt);
    out.FormatV(fmt, args);
    va_end(args);
  };
  // FormatV replaces the old text "a-1-b"; it does not append to it.
  viaV(s, L"%s=%u", L"n", 7u);
  EXPECT_STREQ(L"n=7", s);
}

// In a narrow format %s is narrow and %S is wide, the reverse of a wide format; %ls is wide in
// both.
TEST(Format, NarrowFormatReadsNarrow) {
  CStringA a;
  a.Format("%s|%S|%ls|%d|%I64X", "x", L"wide", L"w2", -1, 0x1234567890ULL);
  EXPECT_STREQ("x|wide|w2|-1|1234567890", a);
  std::string big(3000, 'y');
  a.Format("%s!", big.c_str());
  EXPECT_EQ(3001, a.GetLength());
}

TEST(Format, FormatFromStringId) {
  CString s;
  // The format text comes from the string resource with this id and is then filled like a literal
  // one.
  s.Format(IDS_CLTEST_FORMAT, L"The list", 3);
  EXPECT_STREQ(L"The list has 3 items", s);
}

}  // namespace
