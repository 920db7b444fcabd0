// The activity protocol's index format.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/logfile/TextIndex.h"

// Checks the index stored beside a text: its line starts are found, packed into little-endian
// words and compared with the text again. The covered length comes first, the offsets begin at
// byte 8, four bytes each. Each sample takes the whole round trip, then its index is damaged in
// several ways that the match has to refuse. The last part pins the line count for bare sizes and
// the byte order.
TEST(TextIndex, LineStartsAndMatching) {
  struct Case {
    std::string data;
    // A closing line end opens no further line, so "a\r\n" has one start while "x\ny" has two.
    std::vector<uint32_t> starts;
  } cases[] = {
      {"", {}},
      {"a\r\n", {0}},
      {"a\r\nbc\r\n", {0, 3}},
      {"a\r\n\r\nb\n", {0, 3, 5}},
      {"no end", {0}},
      {"x\ny", {0, 2}},
  };
  for (const Case& c : cases) {
    const uint8_t* d = reinterpret_cast<const uint8_t*>(c.data.data());
    EXPECT_EQ(TextLineStarts(d, c.data.size()), c.starts) << c.data;
    std::vector<uint8_t> index = EncodeTextIndex(uint32_t(c.data.size()), c.starts);
    EXPECT_EQ(TextIndexLineCount(index.size()), c.starts.size());
    EXPECT_TRUE(TextIndexMatches(index.data(), index.size(), d, c.data.size()));
    // Wrong covered length, a cut index and a bad offset are all refused.
    std::vector<uint8_t> wrong = index;
    PutLe32(wrong.data(), uint32_t(c.data.size() + 1));
    EXPECT_FALSE(TextIndexMatches(wrong.data(), wrong.size(), d, c.data.size()));
    EXPECT_FALSE(TextIndexMatches(index.data(), 7, d, c.data.size()));
    if (!c.starts.empty()) {
      wrong = index;
      // The first line starts at 0, so 1 cannot be right for any sample.
      PutLe32(wrong.data() + 8, 1);
      EXPECT_FALSE(TextIndexMatches(wrong.data(), wrong.size(), d, c.data.size()));
      EXPECT_FALSE(TextIndexMatches(index.data(), index.size() - 4, d, c.data.size()));
    }
  }
  EXPECT_EQ(TextIndexLineCount(0), 0u);
  EXPECT_EQ(TextIndexLineCount(8), 0u);
  EXPECT_EQ(TextIndexLineCount(20), 3u);
  uint8_t word[4];
  PutLe32(word, 0x12345678);
  EXPECT_EQ(word[0], 0x78);
  EXPECT_EQ(GetLe32(word), 0x12345678u);
}
