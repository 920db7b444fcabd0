// The notice block as the server sends it, and the place of a new notice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/tray/NoticeBlock.h"

namespace {

using z4::tray::Notice;

// A block written unit by unit, as a little-endian UTF-16 writer would.
std::vector<uint8_t> Block(const std::u16string& units) {
  std::vector<uint8_t> out;
  for (char16_t c : units) {
    out.push_back(uint8_t(c & 0xFF));
    out.push_back(uint8_t(c >> 8));
  }
  return out;
}

TEST(NoticeBlock, SplitsCaptionAndTextOrDropsTheBlock) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::u16string units;
    size_t cut;  // bytes taken off the end
    bool ok;
    std::u16string caption, text;
  } cases[] = {
      {"both", u"Port 3\0Machine offline\0"s, 0, true, u"Port 3", u"Machine offline"},
      {"empty caption", u"\0Text\0"s, 0, true, u"", u"Text"},
      {"both empty", u"\0\0"s, 0, true, u"", u""},
      {"bytes after the text", u"A\0B\0junk"s, 0, true, u"A", u"B"},
      {"non-ASCII", u"W\u00e4rme\0\u00fcber\0"s, 0, true, u"W\u00e4rme", u"\u00fcber"},
      {"no text terminator", u"A\0Text"s, 0, false, u"", u""},
      {"no terminator at all", u"Caption"s, 0, false, u"", u""},
      {"terminator cut off", u"A\0B\0"s, 2, false, u"", u""},
      {"half a terminator", u"A\0B\0"s, 1, false, u"", u""},
      {"empty block", u""s, 0, false, u"", u""},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> bytes = Block(k.units);
    bytes.resize(bytes.size() - k.cut);
    Notice notice{u"old", u"old"};
    EXPECT_EQ(z4::tray::SplitNotice(bytes.data(), bytes.size(), notice), k.ok) << k.what;
    if (k.ok) {
      EXPECT_EQ(notice.caption, k.caption) << k.what;
      EXPECT_EQ(notice.text, k.text) << k.what;
    } else {
      EXPECT_EQ(notice.caption, u"old") << k.what;  // nothing half-taken
    }
  }
  // An odd address: the block need not be aligned.
  std::vector<uint8_t> bytes = Block(u"A\0B\0"s);
  bytes.insert(bytes.begin(), 0x55);
  Notice notice;
  ASSERT_TRUE(z4::tray::SplitNotice(bytes.data() + 1, bytes.size() - 1, notice));
  EXPECT_EQ(notice.text, u"B");
  EXPECT_FALSE(z4::tray::SplitNotice(nullptr, 4, notice));
}

TEST(NoticeBlock, TitleNamesTheProgramAfterTheCaption) {
  EXPECT_EQ(z4::tray::NoticeTitle(u""), u"Z4Tool Server");
  EXPECT_EQ(z4::tray::NoticeTitle(u"COM3"), u"COM3 - Z4Tool Server");
}

TEST(NoticeBlock, NoticesStackUpwardsFromTheCorner) {
  const z4::tray::Box work{0, 0, 1024, 738};
  auto first = z4::tray::PlaceNotice(work, 206, 80, nullptr, 0);
  EXPECT_EQ(first.right, 1024);
  EXPECT_EQ(first.bottom, 738);
  EXPECT_EQ(first.top, 658);
  EXPECT_EQ(first.left, 818);
  int tops[] = {first.top};
  auto second = z4::tray::PlaceNotice(work, 206, 100, tops, 1);
  EXPECT_EQ(second.bottom, first.top);
  EXPECT_EQ(second.top, first.top - 100);
  // Over several: above the lowest top, whatever their order.
  int many[] = {600, 400, 500};
  EXPECT_EQ(z4::tray::PlaceNotice(work, 206, 50, many, 3).bottom, 400);
  // A gap left by a closed notice below does not pull the new one down.
  int above[] = {800};
  EXPECT_EQ(z4::tray::PlaceNotice(work, 206, 50, above, 1).bottom, 738);
}

}  // namespace
