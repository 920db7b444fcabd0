// CString/CStringA: conversions, pieces, searches, edits, buffers, texts.
#include <gtest/gtest.h>

#include <set>

#include "classlib/core/ClassLib.h"
#include "tests/classlib/ClassLibTestIds.h"

namespace {

// The expected bytes come from the system's own conversion, so the test does not fix a code page.
// It does need one that stores each of the five characters in a single byte.
TEST(String, NarrowWideConversionUsesAnsiCodePage) {
  // U+00FC and U+00DF exist in every Western ANSI code page (Wine: 1252).
  const wchar_t wide[] = L"Gr\u00FC\u00DFe";
  CStringA narrow(wide);
  ASSERT_EQ(5, narrow.GetLength());
  char expected[8] = {};
  WideCharToMultiByte(CP_THREAD_ACP, 0, wide, -1, expected, 8, nullptr, nullptr);
  EXPECT_STREQ(expected, narrow);
  CString back(narrow);
  EXPECT_STREQ(wide, back);
  CString fromLiteral("plain");
  EXPECT_STREQ(L"plain", fromLiteral);
  // The cast picks the wide constructor; a null pointer gives an empty string.
  CString fromNull((LPCWSTR)nullptr);
  EXPECT_TRUE(fromNull.IsEmpty());
  // The length limits how many wide characters are converted.
  CStringA partial(L"abcdef", 3);
  EXPECT_STREQ("abc", partial);
}

TEST(String, ComparisonsAndOperators) {
  CString a(L"Alpha"), b(L"alpha");
  EXPECT_NE(0, a.Compare(b));
  EXPECT_LT(a.Compare(b), 0);  // ordinal: 'A' < 'a'
  EXPECT_EQ(0, a.CompareNoCase(b));
  // Ignoring case also covers letters outside ASCII.
  EXPECT_EQ(0, CString(L"\u00C4RGER").CompareNoCase(L"\u00E4rger"));
  EXPECT_GT(CString(L"b").CompareNoCase(L"A"), 0);
  EXPECT_TRUE(a == L"Alpha");
  EXPECT_TRUE(L"Alpha" == a);
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(CString(L"ab") < CString(L"abc"));
  CString sum = a + L"-" + b + L'!';
  EXPECT_STREQ(L"Alpha-alpha!", sum);
  // The narrow literal is converted to wide as it is appended.
  sum += "narrow";
  EXPECT_STREQ(L"Alpha-alpha!narrow", sum);
  // The set orders its strings with operator<, so the smallest comes first whatever the order of
  // insertion.
  std::set<CString> ordered{L"c", L"a", L"b"};
  EXPECT_STREQ(L"a", *ordered.begin());
}

// Counts and positions out of range are clipped, not refused. Mid(-3, 2) moves the start to 0 and
// keeps the count, giving "ab". The Span calls stop at the first character outside, or inside, the
// given set.
TEST(String, PiecesClipToTheText) {
  CString s(L"abcdef");
  struct Case {
    CString got;
    const wchar_t* want;
  } cases[] = {
      {s.Left(2), L"ab"},      {s.Left(-1), L""},      {s.Left(99), L"abcdef"},
      {s.Right(2), L"ef"},     {s.Right(99), L"abcdef"}, {s.Mid(2), L"cdef"},
      {s.Mid(2, 2), L"cd"},    {s.Mid(-3, 2), L"ab"},  {s.Mid(5, 9), L"f"},
      {s.Mid(9), L""},         {s.Mid(1, -1), L""},
      {s.SpanIncluding(L"cba"), L"abc"}, {s.SpanExcluding(L"dx"), L"abc"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.want, c.got);
}

TEST(String, Searches) {
  CString s(L"a.b.c");
  EXPECT_EQ(1, s.Find(L'.'));
  // The search starts at index 2, but the result still counts from the start of the string.
  EXPECT_EQ(3, s.Find(L'.', 2));
  // A start outside the text, on either side, gives "not found" and does not throw.
  EXPECT_EQ(-1, s.Find(L'.', 99));
  EXPECT_EQ(-1, s.Find(L'.', -1));
  EXPECT_EQ(2, s.Find(L"b."));
  EXPECT_EQ(-1, s.Find(L"x"));
  EXPECT_EQ(3, s.ReverseFind(L'.'));
  EXPECT_EQ(-1, s.ReverseFind(L'x'));
  // The argument is a set: the earliest match in the text wins, so "b" at 2 comes before "c" at 4
  // although "c" is listed first.
  EXPECT_EQ(2, s.FindOneOf(L"cb"));
  EXPECT_EQ(-1, CString().Find(L'a'));
}

TEST(String, Edits) {
  CString s(L"one two two");
  EXPECT_EQ(2, s.Replace(L"two", L"2"));
  EXPECT_STREQ(L"one 2 2", s);
  // An empty search text matches nothing, so the string stays as it is.
  EXPECT_EQ(0, s.Replace(L"", L"x"));
  EXPECT_EQ(2, s.Replace(L"2", L""));
  EXPECT_STREQ(L"one  ", s);
  // Two spaces and one "o" make 3. The operands may run in either order, which is harmless because
  // neither replacement touches the other's characters.
  EXPECT_EQ(3, s.Replace(L' ', L'_') + s.Replace(L'o', L'0'));
  EXPECT_STREQ(L"0ne__", s);
  EXPECT_EQ(2, s.Remove(L'_'));
  // Insert and Delete return the new length, not a position.
  EXPECT_EQ(4, s.Insert(0, L'['));
  // A position past the end is clipped to it, so this appends.
  EXPECT_EQ(6, s.Insert(99, L"]!"));
  EXPECT_STREQ(L"[0ne]!", s);
  // Five characters are asked for but only two follow index 4; the rest of the count is ignored.
  EXPECT_EQ(4, s.Delete(4, 5));
  EXPECT_EQ(3, s.Delete(0));
  EXPECT_EQ(3, s.Delete(9));
  EXPECT_STREQ(L"0ne", s);
  // Replacing with a longer text that contains the old one.
  CString r(L"aa");
  // Inserted text is not searched again. Otherwise the replacement, which contains the old text,
  // would never finish.
  EXPECT_EQ(2, r.Replace(L"a", L"aa"));
  EXPECT_STREQ(L"aaaa", r);
}

TEST(String, TrimCaseAndCharacters) {
  CString s(L" \t x y \r\n");
  EXPECT_STREQ(L"x y", s.Trim());
  CString t(L"--x--");
  // The trim calls change the string they are called on, so each works on a copy and t stays whole
  // for the next check.
  EXPECT_STREQ(L"x--", CString(t).TrimLeft(L'-'));
  // The argument is a set of characters, not a suffix: "-+" removes the trailing dashes though no
  // plus is there.
  EXPECT_STREQ(L"--x", CString(t).TrimRight(L"-+"));
  EXPECT_STREQ(L"\u00C4BC", CString(L"\u00E4bc").MakeUpper());
  EXPECT_STREQ(L"abc", CString(L"ABC").MakeLower());
  EXPECT_STREQ(L"cba", CString(L"abc").MakeReverse());
  EXPECT_STREQ("ABC", CStringA("abc").MakeUpper());
  s = L"ab";
  s.SetAt(1, L'x');
  EXPECT_EQ(L'x', s.GetAt(1));
  EXPECT_EQ(L'a', s[0]);
  // Index 2 equals the length and is refused too, although the terminator stands there.
  for (int bad : {-1, 2}) {
    try {
      s.GetAt(bad);
      ADD_FAILURE() << bad;
    } catch (CInvalidArgException* e) {
      e->Delete();
    }
  }
}

TEST(String, TokenizeSkipsEmptyFields) {
  CString s(L";a;;b c;");
  int pos = 0;
  std::vector<CString> tokens;
  // pos becomes -1 only on the call that finds no further token, not together with the last one,
  // so testing it before the push does not lose "c". Both ";" and the space separate.
  for (CString t = s.Tokenize(L"; ", pos); pos != -1; t = s.Tokenize(L"; ", pos))
    tokens.push_back(t);
  ASSERT_EQ(3u, tokens.size());
  EXPECT_STREQ(L"a", tokens[0]);
  EXPECT_STREQ(L"b", tokens[1]);
  EXPECT_STREQ(L"c", tokens[2]);
  pos = 0;
  EXPECT_TRUE(CString(L";;").Tokenize(L";", pos).IsEmpty());
  EXPECT_EQ(-1, pos);
}

TEST(String, BufferAccess) {
  CString s(L"abc");
  wchar_t* p = s.GetBuffer(100);
  wcscpy(p, L"written by the system");
  // Without an argument the length is taken from the terminator that was written into the buffer.
  s.ReleaseBuffer();
  EXPECT_STREQ(L"written by the system", s);
  // Asking for less than the current length does not cut the text; the null written at index 3
  // does, leaving three characters.
  p = s.GetBuffer(10);
  p[3] = 0;
  s.ReleaseBuffer();
  EXPECT_EQ(3, s.GetLength());
  p = s.GetBufferSetLength(5);
  wmemcpy(p, L"12345", 5);
  // No terminator was copied, so the length is given explicitly; the fifth character is dropped.
  s.ReleaseBuffer(4);
  EXPECT_STREQ(L"1234", s);
  DWORD n = GetCurrentDirectoryW(MAX_PATH, s.GetBuffer(MAX_PATH));
  // The system call returns the number of characters without the terminator, which is the length
  // needed here.
  s.ReleaseBuffer(n);
  EXPECT_EQ((int)n, s.GetLength());
  BSTR b = CString(L"bs\u00E4").AllocSysString();
  EXPECT_EQ(3u, SysStringLen(b));
  EXPECT_STREQ(L"bs\u00E4", b);
  // AllocSysString hands over a separate copy that the caller must free.
  SysFreeString(b);
}

TEST(String, LoadStringFromTheResourceModule) {
  CString s;
  EXPECT_TRUE(s.LoadString(IDS_CLTEST_HELLO));
  EXPECT_STREQ(L"Hello", s);
  EXPECT_TRUE(s.LoadString(IDS_CLTEST_LONG));
  EXPECT_EQ(300, s.GetLength());
  EXPECT_TRUE(s.LoadString(IDS_CLTEST_UMLAUT));
  EXPECT_STREQ(L"Gr\u00FC\u00DFe", s);
  CStringA a;
  EXPECT_TRUE(a.LoadString(IDS_CLTEST_HELLO));
  EXPECT_STREQ("Hello", a);
  // A missing id returns false and also clears the text of the previous load.
  EXPECT_FALSE(s.LoadString(IDS_CLTEST_MISSING));
  EXPECT_TRUE(s.IsEmpty());
  // MAKEINTRESOURCEW puts the id into a pointer value; the constructor must recognise this and
  // load the string instead of reading from that address.
  EXPECT_STREQ(L"Hello", CString(MAKEINTRESOURCEW(IDS_CLTEST_HELLO)));

  // Another resource module (here: kernel32, which lacks the id) is used
  // until it is reset.
  AfxSetResourceHandle(GetModuleHandleW(L"kernel32.dll"));
  EXPECT_FALSE(s.LoadString(IDS_CLTEST_HELLO));
  // Null restores the program's own module. The setting does not belong to s, so leaving it
  // changed would also affect later tests that load strings.
  AfxSetResourceHandle(nullptr);
  EXPECT_EQ(GetModuleHandleW(nullptr), AfxGetResourceHandle());
  EXPECT_TRUE(s.LoadString(IDS_CLTEST_HELLO));
}

}  // namespace
