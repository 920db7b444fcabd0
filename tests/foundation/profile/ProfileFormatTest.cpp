// The profile's byte forms: the INI document, UTF-8 and the binary letters.
#include <gtest/gtest.h>

#include "foundation/profile/IniDocument.h"
#include "foundation/profile/ProfileCodec.h"
#include "foundation/profile/Utf8.h"

using z4::IniDocument;

TEST(IniDocument, ReadsWhatThePlatformWrites) {
  IniDocument doc;
  // Mixes a byte order mark, CRLF and bare LF line ends, and blanks around key and value; none of
  // these may show up in what Find returns.
  doc.Parse("\xEF\xBB\xBF; leading comment\r\n[Setup]\r\n  Z4UseGroups = 0 \r\nLastExportPath=\"C:\\a b\"\r\n"
            "\r\n[MAIN_WINDOW]\nlanguage=Deutsch\n");
  ASSERT_NE(doc.Find("setup", "z4usegroups"), nullptr);
  EXPECT_EQ(*doc.Find("SETUP", "Z4UseGroups"), "0");
  EXPECT_EQ(*doc.Find("Setup", "LastExportPath"), "C:\\a b");  // one pair of quotes dropped
  EXPECT_EQ(*doc.Find("MAIN_WINDOW", "language"), "Deutsch");
  // The key exists, but in another section: a lookup must not cross over.
  EXPECT_EQ(doc.Find("Setup", "language"), nullptr);
  EXPECT_EQ(doc.Find("Nope", "language"), nullptr);
}

TEST(IniDocument, EditsKeepOrderCommentsAndOtherSections) {
  IniDocument doc;
  doc.Parse("[A]\r\n; keep me\r\nb=1\r\na=2\r\n\r\n[B]\r\nx=1\r\n");
  // The section name matches in any case, so the key joins [A] instead of opening a second
  // section. It goes after the last key, before the blank line that sets off [B].
  doc.Set("a", "c", "3");
  doc.Set("A", "B", "10");  // existing key, other case: replaced in place
  doc.Set("New", "k", "v");
  EXPECT_EQ(doc.KeyNames("A"), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(doc.Serialize(),
            "[A]\r\n; keep me\r\nb=10\r\na=2\r\nc=3\r\n\r\n[B]\r\nx=1\r\n\r\n[New]\r\nk=v\r\n");
  EXPECT_TRUE(doc.RemoveKey("A", "a"));
  EXPECT_FALSE(doc.RemoveKey("A", "a"));
  EXPECT_TRUE(doc.RemoveSection("b"));
  EXPECT_FALSE(doc.HasSection("B"));
  EXPECT_EQ(doc.Serialize(), "[A]\r\n; keep me\r\nb=10\r\nc=3\r\n\r\n[New]\r\nk=v\r\n");
  // Parsing the output and writing it again must change nothing, even after the removals.
  IniDocument again;
  again.Parse(doc.Serialize());
  EXPECT_EQ(again.Serialize(), doc.Serialize());
}

TEST(IniDocument, ReadsUtf16FilesAsUtf8) {
  // FF FE marks little-endian UTF-16, hence the low byte first below: U+4E2D becomes 2D 4E.
  std::string bytes("\xFF\xFE", 2);
  for (char16_t c : std::u16string(u"[S]\r\nk=\u00E4\u4E2D\r\n")) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  IniDocument doc;
  doc.Parse(bytes);
  ASSERT_NE(doc.Find("S", "k"), nullptr);
  EXPECT_EQ(*doc.Find("S", "k"), "\xC3\xA4\xE4\xB8\xAD");
}

TEST(Utf8, RoundTripsEveryPlane) {
  // One sample for each UTF-8 length from one to four bytes. The last is a surrogate pair in
  // UTF-16 and must become a single four-byte sequence, not two of three bytes.
  const std::u16string text = u"A\u00E4\u20AC\u4E2D\U0001F600";
  EXPECT_EQ(z4::Utf16ToUtf8(text), "A\xC3\xA4\xE2\x82\xAC\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(z4::Utf8ToUtf16(z4::Utf16ToUtf8(text)), text);
}

TEST(Utf8, MalformedInputBecomesReplacementCharacters) {
  // A broken sequence yields one U+FFFD as a whole, not one per byte, and the character that
  // interrupts it survives. The literal before "b" is split because b is a hex digit and would
  // extend the escape.
  struct Case { std::string in; std::u16string out; } cases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xC3", u"\uFFFD"},                 // cut sequence at the end
      {"\xC0\xAF", u"\uFFFD"},             // overlong form
      {"\xED\xA0\x80", u"\uFFFD"},         // encoded surrogate
      {"\xE4\xB8" "x", u"\uFFFDx"},
  };
  for (const Case& c : cases) EXPECT_EQ(z4::Utf8ToUtf16(c.in), c.out) << c.in;
  // Half a surrogate pair has no UTF-8 form, so U+FFFD is written.
  EXPECT_EQ(z4::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(ProfileCodec, BinaryLettersLowNibbleFirst) {
  const uint8_t byte = 0x3C;
  // Letters count from A: the low nibble 12 gives M, the high nibble 3 gives D.
  EXPECT_EQ(z4::EncodeProfileBinary(&byte, 1), "MD");
  EXPECT_EQ(z4::DecodeProfileBinary("MD"), std::vector<uint8_t>{0x3C});
  EXPECT_EQ(z4::DecodeProfileBinary("MDB"), std::vector<uint8_t>{0x3C});  // odd letter ignored
  EXPECT_TRUE(z4::DecodeProfileBinary("").empty());
  // All byte values together put every nibble in both positions.
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
  EXPECT_EQ(z4::DecodeProfileBinary(z4::EncodeProfileBinary(all.data(), all.size())), all);
}

TEST(ProfileCodec, IntegersAsThePlatformReadsThem) {
  // Leading blanks and a sign are accepted, reading stops at the first non-digit, and no digits
  // give 0. The smallest int is written as a subtraction because 2147483648 does not fit an int
  // before the minus applies.
  struct Case { const char* text; int value; } cases[] = {
      {"120", 120}, {"  -5", -5}, {"+7", 7}, {"12abc", 12}, {"abc", 0}, {"", 0},
      {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(z4::ParseProfileInt(c.text), c.value) << c.text;
}
