// The byte-level rules of the line lists and the status bar: line marks,
// drawn columns, the paging range, the time-stamped store and the flash and
// info timing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/lists/LineText.h"
#include "foundation/lists/TimedLines.h"
#include "foundation/statusbar/FlashLogic.h"

namespace {

using namespace z4::lists;
using z4::statusbar::FlashState;
using z4::statusbar::InfoState;

// The value of the last character is read as a set of flag bits. 0x0C is 4 and 8, so the line is
// blue and red at once, and its colour 0xC000FF is the two single colours ORed together. A TAB is
// 9, that is 8 and 1, which gives red and clickable.
TEST(LineMarks, TrailingControlCharacterIsTheMark) {
  struct Case { std::wstring line; unsigned flags; bool coloured; unsigned colour; } cases[] = {
      {L"plain", 0, false, 0},
      {L"", 0, false, 0},
      {L"click\x01", kLineClickable, false, 0},
      {L"bold\x02", kLineBold, false, 0},
      {L"blue\x04", kLineBlue, true, 0xC00000},
      {L"red\x08", kLineRed, true, 0x0000FF},
      {L"green\x10", kLineGreen, true, 0x00C000},
      {L"blue+red\x0C", kLineBlue | kLineRed, true, 0xC000FF},
      // An entry that ends with a TAB counts as clickable and red.
      {L"a\tb\t", kLineClickable | kLineRed, true, 0x0000FF},
      {L"not at end\x08x", 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.line.size());
    EXPECT_EQ(LineFlags(c.line), c.flags);
    // The odd start value makes a LineColour that returns true without writing its output fail the
    // comparison below.
    unsigned colour = 0xDEAD;
    EXPECT_EQ(LineColour(LineFlags(c.line), &colour), c.coloured);
    if (c.coloured) EXPECT_EQ(colour, c.colour);
  }
}

TEST(LineMarks, DrawnColumnsHideTheMarkAndFoldOverflow) {
  using V = std::vector<std::wstring>;
  EXPECT_EQ(DisplayColumns(L"a\tb\tc", 16), (V{L"a", L"b", L"c"}));
  EXPECT_EQ(DisplayColumns(L"a\tb\x08", 16), (V{L"a", L"b"}));
  // The final TAB is taken as the mark, so it does not open an empty third column.
  EXPECT_EQ(DisplayColumns(L"a\tb\t", 16), (V{L"a", L"b"}));
  EXPECT_EQ(DisplayColumns(L"", 16), (V{L""}));
  // An empty column in the middle keeps its place; dropping it would move "c" under the wrong
  // heading.
  EXPECT_EQ(DisplayColumns(L"a\t\tc", 16), (V{L"a", L"", L"c"}));
  // More columns than measured: the rest shares the last one.
  EXPECT_EQ(DisplayColumns(L"1\t2\t3\t4", 2), (V{L"1", L"2 3 4"}));
}

// The first line is pos / lineHeight. The count is the page height in lines, rounded up, plus two,
// then cut to the lines left. At 161 pixels that is 11 + 2 = 13; at position 1599840 the first
// line is 99990 and only 10 remain.
TEST(Paging, VisibleRangeIsThePagePlusTwoWithinTheList) {
  struct Case { int pos, lineHeight, page, lines, first, count; } cases[] = {
      {0, 16, 160, 100000, 0, 12},
      {0, 16, 161, 100000, 0, 13},         // a partly visible line counts
      {1600000 - 160, 16, 160, 100000, 99990, 10},  // the end: no lines past it
      {32, 16, 160, 5, 2, 3},
      {0, 16, 160, 0, 0, 0},
      {0, 16, 0, 10, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pos << "/" << c.lines);
    LineRange r = VisibleRange(c.pos, c.lineHeight, c.page, c.lines);
    EXPECT_EQ(r.first, c.first);
    EXPECT_EQ(r.count, c.count);
  }
}

TEST(TimedLines, StampAndTrimmingKeepTheNewestLines) {
  EXPECT_EQ(TimeStamp(10, 0, 1, 750), L"10:00:01.750\t");
  EXPECT_EQ(TimeStamp(0, 5, 9, 7), L"00:05:09.007\t");

  TimedLines store;
  const std::wstring body(1000, L'x');
  size_t added = 0;
  while (added <= TimedLines::kUpperLimit) {
    std::wstring line = std::to_wstring(added) + L"\t" + body;
    // Each line starts with the number of characters appended before it, so the number in the last
    // line can be worked out again from the final total.
    added += line.size();
    store.Append(line);
  }
  EXPECT_LE(store.StoredLength(), TimedLines::kTrimTarget);
  // Whole lines are dropped from the old end. One line is 1001 characters plus the digits of its
  // number, so trimming that stops as soon as it reaches the target leaves less than 1100
  // characters of slack.
  EXPECT_GT(store.StoredLength(), TimedLines::kTrimTarget - 1100);
  std::vector<std::wstring> last;
  store.Get(store.Count() - 1, 5, &last);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].substr(0, last[0].find(L'\t')), std::to_wstring(added - last[0].size()));
  // Lengths stay counted exactly.
  std::vector<std::wstring> all;
  store.Get(0, store.Count(), &all);
  size_t sum = 0;
  for (auto& s : all) sum += s.size();
  EXPECT_EQ(sum, store.StoredLength());
  store.Clear();
  EXPECT_EQ(store.Count(), 0u);
  EXPECT_EQ(store.StoredLength(), 0u);
}

TEST(Flash, NewTextBlinksOffOnOffOnThenStaysUntilTenSeconds) {
  FlashState f;
  ASSERT_TRUE(f.Error(L"Port COM3 failed", 1000));
  EXPECT_TRUE(f.Flashing());
  EXPECT_TRUE(f.Highlight());
  std::vector<bool> seen;
  for (int step = 1; step <= 8; ++step) {
    f.Blink(1000 + step * 200);
    seen.push_back(f.Highlight());
  }
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true, true, true, true, true}));
  // Ten seconds run from the Error call at 1000. At 10999 the blinking is long over and the period
  // is not, so there is nothing to do.
  EXPECT_EQ(f.Blink(1000 + 9999), FlashState::Tick::Nothing);
  EXPECT_EQ(f.Blink(1000 + 10000), FlashState::Tick::Stop);
  EXPECT_FALSE(f.Flashing());
}

TEST(Flash, SameTextRestartsThePeriodWithoutSettingTheHighlight) {
  FlashState f;
  f.Error(L"E", 0);
  f.Blink(200);  // off
  EXPECT_FALSE(f.Highlight());
  EXPECT_FALSE(f.Error(L"E", 5000));  // already flashing: no new timer
  EXPECT_FALSE(f.Highlight());
  // Counted from the first Error the period would have ended at 10000; the second one at 5000
  // moves the end to 15000.
  EXPECT_EQ(f.Blink(14999), FlashState::Tick::Redraw);  // the blink count restarted too
  EXPECT_TRUE(f.Flashing());
  f.Error(L"Other", 15000);
  EXPECT_TRUE(f.Highlight());
  EXPECT_EQ(f.Text(), L"Other");
  EXPECT_EQ(f.Blink(25000), FlashState::Tick::Stop);
}

TEST(Info, SameTextWithinTheRepeatTimeIsShownOnce) {
  InfoState info(100000);
  std::wstring shown;
  int shows = 0;
  for (int i = 0; i < 10; ++i) {
    const unsigned now = 100000 + i * 30;  // ten within 300 ms
    if (info.ShouldShow(L"Reading block 12", shown, now)) {
      shown = L"Reading block 12";
      // The time is recorded only for a text that was shown. Refused repeats do not push it on, so
      // the check at 100334 measures 334 ms from the first showing.
      info.Shown(now);
      ++shows;
    }
  }
  EXPECT_EQ(shows, 1);
  EXPECT_FALSE(info.ShouldShow(L"READING BLOCK 12", shown, 100300));  // case ignored
  EXPECT_TRUE(info.ShouldShow(L"Reading block 13", shown, 100300));   // a different one at once
  EXPECT_TRUE(info.ShouldShow(L"Reading block 12", shown, 100334));   // the same one later
}

}  // namespace
