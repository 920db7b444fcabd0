// What the update check accepts from the update site: folder addresses,
// offered versions, the order of versions and bodies against their length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/update/UpdateRules.h"

namespace {

using namespace z4::update;

// The scheme passes in either case and the text keeps its case, while trailing slashes go, even
// two of them. Refused are another scheme, a missing host, and spaces, quotes, backslashes or line
// breaks inside. Leading blanks are refused too, not trimmed.
TEST(UpdateRules, FolderAddresses) {
  struct Case {
    // A std::string lets a case hold an embedded null. With the explicit length of 13, the text
    // after the null takes part in the check; built from a plain pointer, the string would end
    // after "host".
    std::string text;
    const char* result;  // null: refused
  } cases[] = {
      {"HTTP://updates.example/z4tool", "HTTP://updates.example/z4tool"},
      {"http://127.0.0.1:8080/upd/", "http://127.0.0.1:8080/upd"},
      {"HTTPS://updates.example", "HTTPS://updates.example"},
      {"https://updates.example//", "https://updates.example"},
      {"ftp://updates.example", nullptr},
      {"HTTP:/updates.example", nullptr},
      {"HTTP://", nullptr},
      {"HTTP:///path", nullptr},
      {"HTTP://host/a b", nullptr},
      {"HTTP://host/\"x", nullptr},
      {"HTTP://host\\x", nullptr},
      {"HTTP://host\r\n", nullptr},
      {std::string("HTTP://host\0x", 13), nullptr},
      {"  HTTP://host", nullptr},
      {"", nullptr},
  };
  for (const Case& k : cases) {
    auto r = CheckFolderAddress(k.text);
    EXPECT_EQ(r.has_value(), k.result != nullptr) << k.text;
    // The guard keeps a wrong accept or refusal, already reported above, from dereferencing an
    // empty result or a null pointer.
    if (r && k.result) EXPECT_EQ(*r, k.result) << k.text;
  }
}

// Length and form are both checked, but not the number of parts: "51.2.34" passes with three
// numbers in seven bytes, while "5..2.34" has the length and fails on its empty part. A trailing
// line break makes eight bytes and is refused.
TEST(UpdateRules, OfferedVersionIsSevenBytesOfDigitsAndDots) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"5.1.2.4", true},   {"5.1.2.3\r\n", false}, {"5.1.2.3\n", false}, {"5.1.2", false},
      {"a\\..\\Z4", false}, {"5.1.2.a", false},     {"5..2.34", false},   {"51.2.34", true},
      {".1.2.34", false},  {"5.1.2.", false},      {"5.1.2.3.4", false}, {std::string("5.1\0.2.3", 7), false},
  };
  for (const Case& k : cases) EXPECT_EQ(IsVersionText(k.text), k.ok) << k.text;
}

TEST(UpdateRules, VersionsCompareNumberByNumber) {
  struct Case {
    const char* own;
    const char* offered;
    int order;
  } cases[] = {
      {"5.1.2.3", "5.1.2.3", 0},  {"5.1.2.3", "5.1.2.4", -1}, {"5.1.2.4", "5.1.2.3", 1},
      {"10.0.0.0", "9.9.9.9", 1}, {"9.9.9.9", "10.0.0.0", -1}, {"2.1.0.0", "2.1.10.0", -1},
      {"2.1", "2.1.0.0", 0},      {"2.1.0.1", "2.1", 1},
  };
  for (const Case& k : cases) {
    auto r = CompareVersions(k.own, k.offered);
    // Stops the test here if there is no result, since the next line dereferences it.
    ASSERT_TRUE(r.has_value()) << k.own << " " << k.offered;
    EXPECT_EQ(*r, k.order) << k.own << " " << k.offered;
  }
  // A bad text on either side gives no result, which a caller can tell apart from 0 for equal
  // versions.
  EXPECT_FALSE(CompareVersions("5.1.2.3", "5.1.x.3").has_value());
  EXPECT_FALSE(CompareVersions("", "5.1.2.3").has_value());
  // 99999999999 does not fit in 32 bits; it must be refused, not wrapped to some smaller number.
  EXPECT_FALSE(CompareVersions("5.1.2.99999999999", "5.1.2.3").has_value());
}

TEST(UpdateRules, BodyKeepsToItsAnnouncedLength) {
  CBodyAssembler body;
  EXPECT_FALSE(body.Begin(0));                 // no Content-Length
  EXPECT_FALSE(body.Begin(0xFFFFFFFFull));     // far above the bound
  EXPECT_FALSE(body.Begin(kMaxDownload + 1));
  EXPECT_FALSE(body.Append("x", 1));           // nothing begun
  // The bound itself is still allowed; one byte more was refused above.
  ASSERT_TRUE(body.Begin(kMaxDownload));
  // A second Begin replaces the first announcement, so the room is 10 and not kMaxDownload.
  ASSERT_TRUE(body.Begin(10));
  EXPECT_EQ(body.Room(), 10u);
  EXPECT_TRUE(body.Append("12345", 5));
  EXPECT_EQ(body.Room(), 5u);
  EXPECT_FALSE(body.Complete());
  EXPECT_FALSE(body.Append("123456", 6));      // more than announced
  // The refused piece of six left nothing behind, not even the five bytes that would have fitted,
  // so the body can still be completed.
  EXPECT_EQ(body.Received(), 5u);
  EXPECT_TRUE(body.Append("67890", 5));
  EXPECT_TRUE(body.Complete());
  EXPECT_EQ(body.Room(), 0u);
  EXPECT_FALSE(body.Append("x", 1));
  std::vector<uint8_t> bytes = body.TakeBody();
  // Ten bytes of body plus one zero byte that TakeBody puts after them, so the body can also be
  // read as text.
  ASSERT_EQ(bytes.size(), 11u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end() - 1), "1234567890");
  EXPECT_EQ(bytes.back(), 0);
  // Once the body is taken, the assembler no longer reports a complete one.
  EXPECT_FALSE(body.Complete());
}

}  // namespace
