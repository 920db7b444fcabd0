// Surveillance records as list lines, with and without groups.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "devicelink/protocol/ComError.h"
#include "protolog/surveillance/WatchLines.h"
#include "tests/protolog/surveillance/WatchRecs.h"
#include "resources/ids/surveillance.h"

using namespace watchrec;
using namespace watchlines;

namespace {

// An id missing from this map and one with an empty text, like 21033, both come back as an empty
// string; the alarm column then shows the bare number, as 46 and 33 do below.
const std::map<unsigned, std::wstring> kTexts = {
    {64118, L"Time"},
    {IDS_WATCH_COL_INVENTORY, L"Inventory number"},
    {64133, L"Message"},
    {64119, L"Group"},
    {64120, L"Part"},
    {64238, L"Seam"},
    {64121, L"Prog."},
    {64122, L"Alarm message"},
    {61625, L"%Y/%m/%d %H:%M:%S"},
    {64106, L"Surveillance started on [%03d.%d]"},
    {64110, L"%s deleted Surveillance LOG"},
    {64111, L"Values recorded group %d part %d"},
    {61508, L"Alarm condition occured"},
    {61605, L"Welding seam started"},
    {21041, L"NOMINAL VALUES MANUALLY CHANGED"},
    {21010, L"OUT OF GAS"},
    {21033, L""},
};

LineContext Context(bool groups) {
  LineContext c;
  c.useGroups = groups;
  c.texts = [](unsigned id) {
    auto it = kTexts.find(id);
    return it == kTexts.end() ? std::wstring() : it->second;
  };
  return c;
}

// 2024/03/05 06:07:08 UTC.
constexpr uint64_t kTime = 133540924280000000ull;

// The default name ends in two blanks while the expected lines hold it without them, so the cases
// that use it also check the trimming.
WATCHREC Rec(uint8_t flags, uint32_t message, uint8_t group, uint8_t part, uint16_t code,
             const char* name = "Robot 7  ") {
  return watchtest::Rec(name, flags, message, group, part, code, kTime);
}

// The bar goes in only once the string has content, so the first column must not be empty: an
// empty one followed by "a" gives "a". Later empty columns keep their bar.
std::wstring Join(const std::vector<std::wstring>& cols) {
  std::wstring s;
  for (const auto& c : cols) s += (s.empty() ? L"" : L"|") + c;
  return s;
}

}  // namespace

// Without groups a single Seam column stands in for Group and Part, so seven columns become six.
TEST(WatchLines, HeaderWithAndWithoutGroups) {
  EXPECT_EQ(Join(HeaderColumns(Context(true))),
            L"Time|Inventory number|Message|Group|Part|Prog.|Alarm message");
  EXPECT_EQ(Join(HeaderColumns(Context(false))), L"Time|Inventory number|Message|Seam|Prog.|Alarm message");
}

// Without groups, group and part fold into one number, group * 31 + part: 2 and 5 give 67, 1 and 3
// give 34, and the address 21.1 gives 652. Text messages that print both then show group 0 and the
// folded number as part.
TEST(WatchLines, RecordsAsLines) {
  const std::wstring t = L"2024/03/05 06:07:08";
  // The last character of a marked line is its style, 10 for red and 6 for blue; records with
  // kHasData expect one more, 11 and 7. A plain event line has no mark and ends in its blank last
  // column.
  const std::wstring red(1, wchar_t(10)), blue(1, wchar_t(6));
  const std::wstring trouble = Z4ComErrorText(3);
  // An event's code holds the program index in its low three bits and a number above them: 0x148 |
  // 2 is 41 * 8 + 2. The program column shows the index plus one, so 3 gives 4, but it stays blank
  // for index 0 and for the nominal values line.
  struct Case {
    const char* name;
    WATCHREC r;
    std::wstring groups, seams;
  } cases[] = {
      {"values of group 2 part 5", Rec(kText | kHasData | kCounted, 64111, 2, 5, 0),
       t + L"|Robot 7|Values recorded group 2 part 5| | | |" + L" " + wchar_t(7),
       t + L"|Robot 7|Values recorded group 0 part 67| | |" + L" " + wchar_t(7)},
      {"surveillance started on node 21 channel 1", Rec(kText, 64106, 21, 1, 0),
       t + L"|Robot 7|Surveillance started on [021.1]| | | | " + blue,
       t + L"|Robot 7|Surveillance started on [000.652]| | | " + blue},
      {"text message with a device error", Rec(kText, 64106, 21, 1, 3),
       t + L"|Robot 7|Surveillance started on [021.1]| | | |" + trouble + red,
       t + L"|Robot 7|Surveillance started on [000.652]| | |" + trouble + red},
      {"log cleared", Rec(kText, 64110, 0, 0, 0, "jdoe"),
       t + L"| |jdoe deleted Surveillance LOG| | | | " + red,
       t + L"| |jdoe deleted Surveillance LOG| | | " + red},
      {"alarm out of gas", Rec(kAlarmCertain, 61508, 2, 5, 0x0002),
       t + L"|Robot 7|Alarm condition occured|2|5| |10 = OUT OF GAS" + red,
       t + L"|Robot 7|Alarm condition occured|67| |10 = OUT OF GAS" + red},
      {"alarm not certain", Rec(0, 61508, 2, 5, 0x8002),
       t + L"|Robot 7|Alarm condition occured|2|5| |[?]10 = OUT OF GAS[?]" + red,
       t + L"|Robot 7|Alarm condition occured|67| |[?]10 = OUT OF GAS[?]" + red},
      {"alarm with values, part 0, number without text",
       Rec(kAlarmCertain | kHasData | kCounted, 61508, 1, 0, 0x0021),
       t + L"|Robot 7|Alarm condition occured| | | |33" + wchar_t(11),
       t + L"|Robot 7|Alarm condition occured| | |33" + wchar_t(11)},
      {"event, program index 0", Rec(kEvent, 61605, 1, 3, 0), t + L"|Robot 7|Welding seam started|1|3| | ",
       t + L"|Robot 7|Welding seam started|34| | "},
      {"event, program index 3", Rec(kEvent, 61605, 1, 3, 3), t + L"|Robot 7|Welding seam started|1|3|4| ",
       t + L"|Robot 7|Welding seam started|34|4| "},
      {"nominal values changed", Rec(kEvent, 21041, 1, 3, 0x148 | 2),
       t + L"|Robot 7|NOMINAL VALUES MANUALLY CHANGED|1|3| |41 = NOMINAL VALUES MANUALLY CHANGED" + red,
       t + L"|Robot 7|NOMINAL VALUES MANUALLY CHANGED|34| |41 = NOMINAL VALUES MANUALLY CHANGED" + red},
      {"empty record", Rec(0, 0, 0, 0, 0), t + L"|Robot 7|| | | |46" + red, t + L"|Robot 7|| | |46" + red},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool groups : {true, false}) {
      std::wstring line = Line(c.r, Context(groups));
      // Only the separators change here; the mark at the end stays in the comparison, so a wrong
      // colour fails the case too.
      for (auto& ch : line)
        if (ch == L'\t') ch = L'|';
      EXPECT_EQ(line, groups ? c.groups : c.seams) << groups;
      // Blank fields hold a space instead of dropping out, which keeps the columns in step with
      // the header.
      EXPECT_EQ(Columns(c.r, Context(groups)).size(), groups ? 7u : 6u);
    }
  }
  WATCHREC none = Rec(kAlarmCertain, 61508, 1, 2, 2);
  // The high half is 1, yet time, message and alarm text all turn into question marks. The name is
  // still shown and the red mark stays.
  none.time = 0x0000000100000000ull;  // low half 0
  EXPECT_EQ(Join(Columns(none, Context(true))), L" ? |Robot 7| ? | | | | ? " + red);
  EXPECT_EQ(Join(Columns(none, Context(false))), L" ? |Robot 7| ? | | | ? " + red);
}

// Numbers are used up in the order of the %d fields, while %s takes the separate text. Width 5
// pads -12 to five characters, the unknown %q is copied as it stands, and a %d with no number left
// prints 0.
TEST(WatchLines, FormatText) {
  EXPECT_EQ(FormatText(L"[%03d.%d] %d%% done", {7, 1, 40}), L"[007.1] 40% done");
  EXPECT_EQ(FormatText(L"%s said %5d and %q", {-12}, L"x"), L"x said   -12 and %q");
  EXPECT_EQ(FormatText(L"%d %d", {}), L"0 0");
}
