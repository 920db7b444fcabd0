// The texts of log lines and labels, record kind by record kind, with groups
// shown and hidden.
#include <cstring>

#include <gtest/gtest.h>

#include "protolog/lines/LogHeaderLabels.h"
#include "protolog/lines/LogLines.h"
#include "tests/protolog/lines/FakeTexts.h"

using namespace z4::protolog;

namespace {

// Both 32-bit halves of the time are nonzero, since a live line with a zero half turns into
// placeholders. Group 5 and part 3 are seam 158 when groups are hidden. Port 4 differs from the 1
// in the live sources, so a line shows which of the two it took.
PRO2LOGREC Rec(uint8_t kind, uint8_t code = 0, uint8_t info = 0, uint8_t program = 2) {
  PRO2LOGREC r{};
  r.time = 0x01DC000012345678ull;
  r.kind = kind;
  r.groupBank = 5;
  r.part = 3;
  r.program = program;
  r.code = code;
  r.info = info;
  r.com = 4;
  return r;
}

const CFakeTexts kTexts;
// The expected time column with its tab, so the tables below list only what follows it.
const std::wstring kT = L"T" + std::to_wstring(0x01DC000012345678ull) + L"\t";

}  // namespace

// Hiding groups replaces the Group and Part columns with one Seam column: a file line goes from
// six columns to five, a live line from nine to eight.
TEST(FileLogLines, Headers) {
  EXPECT_EQ(FileLogHeader(kTexts, true), L"Time\tMessage\tGroup\tPart\tProg.\tDetails");
  EXPECT_EQ(FileLogHeader(kTexts, false), L"Time\tMessage\tSeam\tProg.\tDetails");
  EXPECT_EQ(LiveLogHeader(kTexts, true),
            L"Time\tInventory number\tIP address\tCOM Port\tMessage\tGroup\tPart\tProg.\tDetails");
  EXPECT_EQ(LiveLogHeader(kTexts, false),
            L"Time\tInventory number\tIP address\tCOM Port\tMessage\tSeam\tProg.\tDetails");
}

// Each record is checked in both displays. The last character of a line is its mark: \x05 for
// values, \x06 for states, a line feed for alarms and unknown kinds, a blank for the other kinds.
TEST(FileLogLines, EveryKind) {
  PRO2MEASUREBLOCK block{};
  block.count = 100;
  // Only the low byte counts: 5/50 s is 100 ms, and 100 samples make 10.00 s. The 3 in the high
  // byte must not change that.
  block.flags = 0x0305;  // the low byte: samples every 5/50 s
  // The part name starts at offset 176 of the part record; the zeroed block ends it after eight
  // characters.
  std::memcpy(block.record + 176, "PART ONE", 8);
  struct Case {
    PRO2LOGREC record;
    const PRO2MEASUREBLOCK* block;
    std::wstring groups, seams;
  } cases[] = {
      {Rec(1), &block, L"Values recorded\t5\t3\t\t\"PART ONE\" (100 Measuring values * 100 ms = 10.00 s)\x05",
       L"Values recorded\t158\t\t\"PART ONE\" (100 Measuring values * 100 ms = 10.00 s)\x05"},
      {Rec(2), nullptr, L"Welding seam started\t5\t3\t2\t ", L"Welding seam started\t158\t2\t "},
      {Rec(3), nullptr, L"Welding process is running\t5\t3\t2\t ", L"Welding process is running\t158\t2\t "},
      {Rec(4), nullptr, L"Program change\t5\t3\t2\t ", L"Program change\t158\t2\t "},
      {Rec(5), nullptr, L"End of the welding seam\t5\t3\t2\t ", L"End of the welding seam\t158\t2\t "},
      {Rec(6, 10), nullptr, L"Z4 displays alarm message\t5\t3\t2\t10 = OUT OF GAS\n",
       L"Z4 displays alarm message\t158\t2\t10 = OUT OF GAS\n"},
      // No program 0, and no text for a number the table lacks.
      {Rec(6, 55, 0, 0), nullptr, L"Z4 displays alarm message\t5\t3\t\t55\n",
       L"Z4 displays alarm message\t158\t\t55\n"},
      // The manual change of nominal values never shows a program.
      {Rec(7, 41), nullptr, L"Alarm message\t5\t3\t\t41 = NOMINAL VALUES MANUALLY CHANGED\n",
       L"Alarm message\t158\t\t41 = NOMINAL VALUES MANUALLY CHANGED\n"},
      {Rec(7, 10), nullptr, L"Alarm message\t5\t3\t2\t10 = OUT OF GAS\n",
       L"Alarm message\t158\t2\t10 = OUT OF GAS\n"},
      {Rec(8, 201), nullptr, L"Z4 communication has been established\t\t\t\t\x06",
       L"Z4 communication has been established\t\t\t\x06"},
      {Rec(8, 204, 40), nullptr, L"Synchronising with V4o: 40% done\t\t\t\t\x06",
       L"Synchronising with V4o: 40% done\t\t\t\x06"},
      {Rec(99), nullptr, L" ? \t ? \t ? \t ? \t ? \n", L" ? \t ? \t ? \t ? \n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileLogLine(kTexts, true, c.record, c.block), kT + c.groups) << int(c.record.kind);
    EXPECT_EQ(FileLogLine(kTexts, false, c.record, c.block), kT + c.seams) << int(c.record.kind);
  }
  // An unknown kind keeps its time, as kind 99 shows, but a zero time turns the whole row into
  // placeholders even for a known kind.
  PRO2LOGREC zero = Rec(2);
  zero.time = 0;
  EXPECT_EQ(FileLogLine(kTexts, true, zero, nullptr), L" ? \t ? \t ? \t ? \t ? \t ? \n");
  EXPECT_EQ(FileLogLine(kTexts, false, zero, nullptr), L" ? \t ? \t ? \t ? \t ? \n");
}

// The part is padded to two digits and the seam to four.
TEST(FileLogLines, Captions) {
  EXPECT_EQ(SeamCaption(true, Rec(1)), L"G5P03");
  EXPECT_EQ(SeamCaption(false, Rec(1)), L"Seam 0158");
}

TEST(LiveLogLines, EveryKind) {
  // The source says COM1 and the record COM4; the expected head shows that these lines take the
  // record's port.
  LiveSource s{L"10.0.0.3:5551", L"WELDER 7", 1};
  const std::wstring head = kT + L"WELDER 7\t10.0.0.3:5551\tCOM4\t";
  PRO2LOGLISTMSG m{};
  m.record = Rec(1);
  // The three trailing blanks must not reach the quoted name.
  std::memcpy(m.partName, "PART ONE   ", 11);
  m.count = 100;
  // For a values record this is the interval in fiftieths of a second, so 5 is again 100 ms.
  m.extra = 5;
  // Unlike the file line for the same values, this one ends in a blank and not in \x05.
  EXPECT_EQ(LiveMessageLine(kTexts, true, s, m),
            head + L"Values recorded\t5\t3\t \t\"PART ONE\" (100 Measuring values * 100 ms = 10.00 s) ");
  EXPECT_EQ(LiveMessageLine(kTexts, false, s, m),
            head + L"Values recorded\t158\t \t\"PART ONE\" (100 Measuring values * 100 ms = 10.00 s) ");
  // Live lines differ from file lines for the same record: alarm 41 keeps its program 2 here,
  // while a file line leaves that column empty.
  struct Case {
    PRO2LOGREC record;
    std::wstring groups, seams;
  } cases[] = {
      {Rec(2), L"Welding seam started\t5\t3\t2\t ", L"Welding seam started\t158\t2\t "},
      {Rec(5), L"End of the welding seam\t5\t3\t2\t ", L"End of the welding seam\t158\t2\t "},
      {Rec(6, 10), L"Z4 displays alarm message\t5\t3\t2\t10 = OUT OF GAS\n",
       L"Z4 displays alarm message\t158\t2\t10 = OUT OF GAS\n"},
      {Rec(7, 41), L"Alarm message\t5\t3\t2\t41 = NOMINAL VALUES MANUALLY CHANGED\n",
       L"Alarm message\t158\t2\t41 = NOMINAL VALUES MANUALLY CHANGED\n"},
      {Rec(8, 201), L"Z4 communication has been established\t \t \t \x06",
       L"Z4 communication has been established\t \t \t \x06"},
      {Rec(99), L" ? ", L" ? "},
  };
  for (const auto& c : cases) {
    m.record = c.record;
    EXPECT_EQ(LiveMessageLine(kTexts, true, s, m), head + c.groups) << int(c.record.kind);
    EXPECT_EQ(LiveMessageLine(kTexts, false, s, m), head + c.seams) << int(c.record.kind);
  }
  // The device name only for COM numbers 1..99.
  m.record = Rec(2);
  // 0 is outside the range, so the name column holds a single blank while the port column still
  // reads COM0.
  m.record.com = 0;
  EXPECT_EQ(LiveMessageLine(kTexts, false, s, m),
            kT + L" \t10.0.0.3:5551\tCOM0\tWelding seam started\t158\t2\t ");
  // A time with a zero half is a row of placeholders.
  m.record.time = 0x0000000112345678ull & 0xFFFFFFFFull;
  // The mask leaves 0x12345678: the number is not zero, but its high half is, and that is enough
  // to lose the row. The columns still match the header, nine with groups and eight without.
  EXPECT_EQ(LiveMessageLine(kTexts, true, s, m), L" ? \t \t \t \t ? \t \t \t \t ? \n");
  EXPECT_EQ(LiveMessageLine(kTexts, false, s, m), L" ? \t \t \t \t ? \t \t \t ? \n");
}

// These kinds take the port from the source, so COM1 appears although the record holds 4. Part
// begin and end also leave the time column blank, though the record has a time.
TEST(LiveLogLines, PartBeginEndAndLag) {
  LiveSource s{L"10.0.0.3:5551", L"WELDER 7", 1};
  PRO2LOGLISTMSG m{};
  m.record = Rec(kRecPartBegin);
  EXPECT_EQ(
      LiveMessageLine(kTexts, true, s, m),
      L" \tWELDER 7\t10.0.0.3:5551\tCOM1\tZ4 started new part\t \t \t \t------------------------------");
  m.record.kind = kRecPartEnd;
  EXPECT_EQ(LiveMessageLine(kTexts, false, s, m),
            L" \tWELDER 7\t10.0.0.3:5551\tCOM1\tPart done\t \t \t------------------------------");
  m.record.kind = kRecLagging;
  // In a lag message extra is the delay in milliseconds and count the number of logs waiting, not
  // an interval and a sample count. The warning replaces the device name with -!!!- and ends in a
  // line feed, the alarm mark.
  m.extra = 3500;
  m.count = 77;
  EXPECT_EQ(LiveMessageLine(kTexts, true, s, m),
            kT + L"-!!!-\t10.0.0.3:5551\tCOM1\tFATAL WARNING: This PC system is too slow!\t-\t-\t-\t"
                 L"Messages 3500 ms late, 77 Logs cued\n");
  EXPECT_EQ(LiveMessageLine(kTexts, false, s, m),
            kT + L"-!!!-\t10.0.0.3:5551\tCOM1\tFATAL WARNING: This PC system is too slow!\t-\t-\t"
                 L"Messages 3500 ms late, 77 Logs cued\n");
}

TEST(LiveLogLines, TabLabelsSortAsText) {
  const std::wstring first = LiveTabLabel({L"10.0.0.3:5551", L"", 1});
  const std::wstring second = LiveTabLabel({L"10.0.0.20:5551", L"", 2});
  EXPECT_EQ(first, L"10.0.0.3:5551 COM1");
  EXPECT_EQ(second, L"10.0.0.20:5551 COM2");
  // The labels first differ at the last part of the address, where the character 2 sorts before 3,
  // so 20 comes ahead of 3.
  EXPECT_LT(second, first);
}

TEST(LogTexts, NumberFormatsTakeOnlyNumbers) {
  EXPECT_EQ(FormatNumber(L"Synchronising: %d%% done", 40), L"Synchronising: 40% done");
  // Every number conversion in a text receives the same value.
  EXPECT_EQ(FormatNumber(L"[%03d] %x", 7), L"[007] 7");
  // A text that asks for anything but a number shows the request as written.
  EXPECT_EQ(FormatNumber(kTexts.Text(21099), 9), L"bad %s %n 9");
  // A percent sign with nothing after it stays as it is.
  EXPECT_EQ(FormatNumber(L"100%", 1), L"100%");
}

// The field of 32 explains the expected lengths: 31 blanks and one digit for a width, 30 zeros and
// two digits for a precision. The width of twenty nines does not fit in 64 bits, so reading it
// must not overflow into a small or negative number.
TEST(LogTexts, ATextNeverDecidesHowMuchANumberTakes) {
  // Widths and precisions beyond a field of 32 are cut to 32; what a text
  // asks for is never handed on whole.
  const std::wstring pad31(31, L' '), zeros30(30, L'0');
  const struct {
    const wchar_t* format;
    int value;
    std::wstring expected;
  } cases[] = {
      {L"%32d", 5, pad31 + L"5"},
      {L"%9999999d", 5, pad31 + L"5"},
      {L"%99999999999999999999d|", 5, pad31 + L"5|"},
      {L"%.9999999d", 42, zeros30 + L"42"},
      {L"%-9999999d|", 7, L"7" + pad31 + L"|"},
      {L"%1234567.7654321x", 255, zeros30 + L"ff"},
      {L"%0000000000d", 1, L"%0000000000d"},  // more flags than a number takes: as written
  };
  for (const auto& c : cases) {
    const std::wstring out = FormatNumber(c.format, c.value);
    // A failure names the format by its length, which is different for each case in the table.
    EXPECT_EQ(out, c.expected) << std::wstring(c.format).size();
    // No terminator or unused buffer space may end up inside the returned text.
    EXPECT_EQ(out.find(L'\0'), std::wstring::npos);
  }
}

// The firmware number is in hundredths and keeps two decimals, so 605 is 6.05 and the largest
// 16-bit value 655.35. The zeroed header ends the copied names, and the part time goes through the
// texts' own Time.
TEST(LogHeaderLabels, FiveLabels) {
  PRO2LOGHEADER h{};
  std::memcpy(h.deviceName, "Z4-CELL 3", 9);
  std::memcpy(h.version, "3.2.0.0", 7);
  h.com = 12;
  h.partTime = 777;
  struct {
    uint16_t firmware;
    const wchar_t* text;
  } firmware[] = {{624, L"6.24"}, {605, L"6.05"}, {0, L"0.00"}, {65535, L"655.35"}};
  for (const auto& f : firmware) {
    h.firmware = f.firmware;
    const LogHeaderLabels l = HeaderLabels(kTexts, h);
    EXPECT_EQ(l.firmware, f.text);
    EXPECT_EQ(l.deviceName, L"Z4-CELL 3");
    EXPECT_EQ(l.version, L"3.2.0.0");
    EXPECT_EQ(l.com, L"12");
    EXPECT_EQ(l.partTime, L"T777");
  }
}

TEST(LogTexts, CalendarTimes) {
  const CalendarTime t{2026, 3, 7, 9, 5, 4};
  EXPECT_EQ(FormatCalendarTime(L"%Y/%m/%d %H:%M:%S", t), L"2026/03/07 09:05:04");
  // In the run of three percent signs the first two become one and the third stays with its
  // unknown Q, which gives %%Q. The unknown %s is also copied as written.
  EXPECT_EQ(FormatCalendarTime(L"%d.%m.%y %%%Q %s", t), L"07.03.26 %%Q %s");
  EXPECT_EQ(FormatCalendarTime(L"", t), L"");
  // A long format is cut to 128 characters and not rejected.
  EXPECT_EQ(FormatCalendarTime(std::wstring(300, L'x'), t).size(), 128u);
}
