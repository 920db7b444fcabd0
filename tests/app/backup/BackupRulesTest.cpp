// The plain rules of machine backups: the archive's entry, the "/BACKUP"
// address, the file-name tags, the due rule and the chosen-server list.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/backup/BackupEntry.h"
#include "app/backup/BackupFileName.h"
#include "app/backup/BackupSchedule.h"
#include "app/backup/BackupServerList.h"
#include "app/shell/BackupAddress.h"

#ifdef _WIN32
#include <windows.h>
#include <shlwapi.h>
#endif

using namespace backup;

TEST(BackupEntry, SixteenBanksKeepTheWholeImageOthersBankZeroAndTheExtraBlock) {
  std::vector<uint8_t> image(kImageSize);
  // The multiplier repeats every 256 bytes and the second term adds one per block, so neighbouring
  // blocks differ and bytes taken from a shifted place would show.
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + i / 256);
  image[kIdentOffset + 150] = 0x02;
  BackupEntry e = MakeBackupEntry(image.data());
  EXPECT_EQ(e.name, "1");
  EXPECT_EQ(e.bytes, image);

  image[kIdentOffset + 150] = 0xFD;  // every bit but the 16-bank one
  e = MakeBackupEntry(image.data());
  EXPECT_EQ(e.name, "0");
  ASSERT_EQ(e.bytes.size(), kShortEntrySize);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 32768, e.bytes.begin()));
  // The second piece runs from 524548 to the image's end and follows the 32768 bytes of bank zero
  // without a gap.
  EXPECT_TRUE(std::equal(image.begin() + 524548, image.end(), e.bytes.begin() + 32768));
}

TEST(BackupAddress, TextsAndWhatTheyRead) {
  struct Case {
    const wchar_t* text;
    bool ok;
    uint32_t ipv4;
    // 5551 when the text names no port. A colon must be followed by a number that fits 16 bits, so
    // 70000 is refused.
    uint16_t port;
    // Stands after a dot behind the port and is 1 when left out. It has to fit a byte: 256 is
    // refused.
    uint8_t com;
  } cases[] = {
      {L"192.168.1.20", true, 0x1401A8C0, 5551, 1},
      {L"192.168.1.20:6000.3", true, 0x1401A8C0, 6000, 3},
      {L"192.168.1.20:6000", true, 0x1401A8C0, 6000, 1},
      {L"localhost:45551.26", true, 0x0100007F, 45551, 26},
      {L"LocalHost", true, 0x0100007F, 5551, 1},
      {L":6000.3", false},
      {L"192.168.1.20:", false},
      {L"192.168.1.20:6000.", false},
      {L"192.168.1.20:70000", false},
      {L"192.168.1.20:6000.256", false},
      {L"192.168.1.256", false},
      {L"192.168.1", false},
      {L"localhost.example", false},
      {L"", false},
  };
  for (const Case& c : cases) {
    z4::BackupAddress a;
    ASSERT_EQ(z4::ParseBackupAddress(c.text, a), c.ok) << std::string(c.text, c.text + wcslen(c.text));
    if (!c.ok) continue;
    EXPECT_EQ(a.ipv4, c.ipv4);
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.com, c.com);
  }
  z4::BackupAddress a;
  EXPECT_FALSE(z4::ParseBackupAddress(nullptr, a));
}

TEST(BackupFileName, TagsServerValuesAndCleanUp) {
  // Year, month, day, hour, minute, second, millisecond.
  const ClockTime march5{2025, 3, 5, 14, 7, 9, 0};
  struct Case {
    // Tags in the pattern are replaced by the values; a percent sign that starts no known tag
    // stays, as in "%%x". Forbidden characters become underscores one for one, so two in a row
    // give two. A colon between hour and minute becomes a dot, while the drive's colon is kept.
    const wchar_t *pattern, *server, *ip, *port;
    ClockTime t;
    // False for a value that brings "..": it is refused, not cleaned, and the path is then not
    // compared. A lone backslash or slash in a value is only replaced, so it cannot make a folder.
    bool ok;
    const wchar_t* path;
  } cases[] = {
      {L"C:\\Backups\\%YYYY-%MON-%DD\\%YYYY-%MON-%DD_%SVR_%IP_%H24:%MIN.Z4B", L"Line 3", L"192.168.1.20",
       L"5551", march5, true, L"C:\\Backups\\2025-03-05\\2025-03-05_Line_3_192.168.1.20_14.07.Z4B"},
      {L"D:\\b\\%SVR.csv", L"Line 3", L"1.2.3.4", L"5551", march5, true, L"D:\\b\\Line_3.csv"},
      {L"D:\\b\\%SVR", L"a<b>c", L"1.2.3.4", L"5551", march5, true, L"D:\\b\\a_b_c"},
      {L"D:\\b\\%YY%SS%PRT%%x", L"s", L"1.2.3.4", L"6000", march5, true, L"D:\\b\\25096000%%x"},
      // 12-hour clock as the dialog's preview shows it.
      {L"%H12%AP", L"s", L"i", L"p", {2025, 3, 5, 0, 30}, true, L"00AM"},
      {L"%H12%AP", L"s", L"i", L"p", {2025, 3, 5, 11, 30}, true, L"11AM"},
      {L"%H12%AP", L"s", L"i", L"p", {2025, 3, 5, 12, 30}, true, L"12PM"},
      {L"%H12%AP", L"s", L"i", L"p", {2025, 3, 5, 13, 30}, true, L"01PM"},
      {L"%H12%AP", L"s", L"i", L"p", {2025, 3, 5, 23, 30}, true, L"11PM"},
      // A server value cannot leave the folder, nor bring tags of its own.
      {L"D:\\b\\%SVR.z4b", L"x\\..\\..\\Windows\\y", L"1.2.3.4", L"5551", march5, false, L""},
      {L"D:\\b\\%SVR.z4b", L"a\\b/c", L"1.2.3.4", L"5551", march5, true, L"D:\\b\\a_b_c.z4b"},
      {L"D:\\b\\%SVR.z4b", L"n%DD", L"1.2.3.4", L"5551", march5, true, L"D:\\b\\n%DD.z4b"},
      {L"D:\\b\\%IP.z4b", L"s", L"..", L"5551", march5, false, L""},
      {L"D:\\b\\a|b?c*\"d", L"s", L"i", L"p", march5, true, L"D:\\b\\a_b_c__d"},
  };
  for (const Case& c : cases) {
    std::wstring out = L"unchanged";
    EXPECT_EQ(ExpandBackupFileName(c.pattern, c.server, c.ip, c.port, c.t, out), c.ok) << c.server;
    if (c.ok) EXPECT_EQ(out, c.path);
  }
}

#ifdef _WIN32
// Our table against the shell's own classification of every character.
TEST(BackupFileName, BadPathCharactersAreTheShellsInvalidAndWildcards) {
  // Collects every mismatch, so one failing run shows them all.
  std::string differ;
  // The counter is wider than wchar_t: with 16 bits it would wrap after 0xFFFF and the loop would
  // not end.
  for (unsigned c = 0; c <= 0xFFFF; ++c) {
    const UINT type = PathGetCharTypeW(wchar_t(c));
    // GCT_INVALID is no bit: the type of an invalid character is 0.
    const bool shell = type == GCT_INVALID || (type & GCT_WILD) != 0;
    if (IsBadPathChar(wchar_t(c)) != shell) differ += " U+" + std::to_string(c) + "=" + std::to_string(type);
  }
  EXPECT_EQ(differ, "");
}
#endif

TEST(BackupSchedule, DueRule) {
  const ClockTime last{2025, 3, 5, 14, 30};
  struct Case {
    const char* what;
    // In order: enabled, continuing, the configured first time, the last run, frequency, period.
    // Not continuing, a schedule is due from the first time on; continuing, it is due once
    // frequency times period has passed since the last run, and the first time no longer counts.
    // Periods are 0 hours, 1 days, 2 weeks and 3 months of 30 days. For example 99 weeks are 693
    // days, which lead from 5 March 2025 to 27 January 2027.
    Schedule s;
    ClockTime now;
    bool due;
  } cases[] = {
      {"disabled", {false, false, {2025, 1, 1}, {}, 1, 1}, {2026, 1, 1}, false},
      {"next in the past", {true, false, {2025, 3, 5, 10, 30}, {}, 1, 1}, {2025, 3, 5, 10, 30, 59}, true},
      {"a minute before next",
       {true, false, {2025, 3, 5, 10, 30}, {}, 1, 1},
       {2025, 3, 5, 10, 29, 59},
       false},
      {"one hour after the last run",
       {true, true, {2025, 3, 5, 10, 30}, last, 1, 0},
       {2025, 3, 5, 15, 30},
       true},
      {"just before", {true, true, {2025, 3, 5, 10, 30}, last, 1, 0}, {2025, 3, 5, 15, 29, 59, 999}, false},
      {"99 weeks", {true, true, {}, last, 99, 2}, {2027, 1, 27, 14, 30}, true},
      {"99 weeks less a minute", {true, true, {}, last, 99, 2}, {2027, 1, 27, 14, 29}, false},
      {"30-day months", {true, true, {}, last, 1, 3}, {2025, 4, 4, 14, 30}, true},
      {"period 4 never", {true, true, {}, last, 1, 4}, {2099, 1, 1}, false},
      {"clock before the last run", {true, true, {}, last, 1, 0}, {2025, 3, 5, 14, 0}, false},
      {"frequency 0 never, first run", {true, false, {2025, 3, 5, 10, 30}, {}, 0, 1}, {2026, 1, 1}, false},
      {"frequency 0 never, after a run", {true, true, {}, last, 0, 0}, {2026, 1, 1}, false},
      {"across a leap day", {true, true, {}, {2024, 2, 28, 12, 0}, 2, 1}, {2024, 3, 1, 12, 0}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDue(c.s, c.now), c.due) << c.what;
  EXPECT_EQ(ToMilliseconds({1601, 1, 1}), 0);
  // 99 times 604800000 ms is far above what 32 bits hold, so the product has to be formed in 64
  // bits.
  EXPECT_EQ(PeriodMilliseconds(2) * 99, 59875200000ull);
}

TEST(BackupSchedule, ARunRecordsTheConfiguredMinuteAndAnUnchangedReloadKeepsCounting) {
  const ClockTime next{2025, 3, 5, 10, 30};
  // Date and hour come from the real run, the minute from the configured time, and seconds and
  // milliseconds are dropped. A run at 14:07:41 with 10:30 configured counts as 14:30, so hourly
  // runs stay on the half hour however late one started.
  const ClockTime run = LastRunTime({2025, 3, 5, 14, 7, 41, 512}, next);
  EXPECT_EQ(run, (ClockTime{2025, 3, 5, 14, 30, 0, 0}));
  Schedule s{true, true, next, run, 1, 0};
  EXPECT_FALSE(IsDue(s, {2025, 3, 5, 15, 29}));
  EXPECT_TRUE(IsDue(s, {2025, 3, 5, 15, 30}));

  Schedule reloaded = s;
  // The continuing flag is the running state, not a setting, so the comparison must pass over it.
  reloaded.continuing = false;
  EXPECT_TRUE(KeepsCounting(s, reloaded));
  Schedule changed = reloaded;
  changed.frequency = 2;
  EXPECT_FALSE(KeepsCounting(s, changed));
  // Starts again from the unchanged copy, so that each difference is tested alone.
  changed = reloaded;
  changed.enabled = false;
  EXPECT_FALSE(KeepsCounting(s, changed));
}

TEST(BackupServerList, EntriesFieldsAndShortEntries) {
  std::vector<std::wstring> skipped;
  auto servers = ParseChosenServers(
      L"Line 3;192.168.1.20;5551|;10.0.0.7;6000||short;1.2.3.4|"
      L"again;192.168.1.20;5551|x;;5551|tail;1.1.1.1;1",
      &skipped);
  ASSERT_EQ(servers.size(), 3u);
  EXPECT_EQ(servers[0].name, L"Line 3");
  EXPECT_EQ(servers[1].name, L"");  // an empty name is a server all the same
  EXPECT_EQ(servers[1].ip, L"10.0.0.7");
  EXPECT_EQ(servers[1].port, L"6000");
  EXPECT_EQ(servers[2].name, L"tail");
  EXPECT_EQ(skipped, (std::vector<std::wstring>{L"short;1.2.3.4", L"x;;5551"}));
  EXPECT_EQ(ParseChosenServers(FormatChosenServers(servers)).size(), 3u);
  EXPECT_TRUE(ParseChosenServers(L"").empty());
  // Lists longer than any fixed buffer are read whole.
  std::wstring longList;
  for (int i = 0; i < 400; ++i)
    longList += L"s" + std::to_wstring(i) + L";10.0.0.1;" + std::to_wstring(1000 + i) + L"|";
  ASSERT_GT(longList.size(), 4096u);
  EXPECT_EQ(ParseChosenServers(longList).size(), 400u);
}

// Version and holder keep the defaults of ServerEntry; a test that needs them sets them
// afterwards.
ServerEntry Entry(const wchar_t* name, uint32_t ipv4, uint16_t port, bool added = false) {
  ServerEntry e;
  e.name = name;
  e.ipv4 = ipv4;
  e.port = port;
  e.added = added;
  return e;
}

TEST(BackupServerList, AddedServersKeepEmptyFieldsAndTheirAddressValue) {
  std::vector<std::wstring> skipped;
  // 192.168.1.200 in network order, read as a little-endian number: the
  // last byte of 128 or more sets the top bit.
  const uint32_t high = 0xC801A8C0u;
  // The fields are version, name, holder, address as a decimal number, and port. 4294967296 is one
  // more than 32 bits hold and 65536 one more than 16 bits hold, so those entries are skipped
  // whole, not cut down. An empty version, name or holder is no reason to skip.
  auto servers = ParseAddedServers(L"6.3.1;Line 3;;" + std::to_wstring(high) +
                                       L";5551|6.3;;Bob;16777343;6000|short;1;2|v;n;h;4294967296;1|"
                                       L"v;n;h;1;65536|v;n;h;x1;1||",
                                   &skipped);
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(servers[0].version, L"6.3.1");
  EXPECT_EQ(servers[0].name, L"Line 3");
  EXPECT_EQ(servers[0].holder, L"");  // nobody holds the server
  EXPECT_EQ(servers[0].ipv4, high);
  EXPECT_EQ(servers[0].port, 5551);
  // The flag has no field in the text; the parser sets it.
  EXPECT_TRUE(servers[0].added);
  EXPECT_EQ(servers[1].name, L"");
  EXPECT_EQ(servers[1].holder, L"Bob");
  EXPECT_EQ(servers[1].ipv4, 16777343u);  // 127.0.0.1
  EXPECT_EQ(skipped, (std::vector<std::wstring>{L"short;1;2", L"v;n;h;4294967296;1", L"v;n;h;1;65536",
                                                L"v;n;h;x1;1"}));
  EXPECT_EQ(FormatAddedServers(servers),
            L"6.3.1;Line 3;;" + std::to_wstring(high) + L";5551|6.3;;Bob;16777343;6000|");

  // A name from the network cannot shift the fields.
  ServerEntry odd = Entry(L"a;b|c", 1, 2);
  odd.holder = L"x|y";
  // Semicolon and bar separate fields and entries, so inside a name or holder each becomes an
  // underscore.
  EXPECT_EQ(FormatAddedServers({odd}), L";a_b_c;x_y;1;2|");
  auto back = ParseAddedServers(FormatAddedServers({odd}));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].name, L"a_b_c");

  std::wstring many;
  for (int i = 0; i < 250; ++i) many += L"v;s;;" + std::to_wstring(i) + L";5551|";
  // Unlike the chosen servers, of which 400 were read above, the added ones stop at a fixed limit.
  EXPECT_EQ(ParseAddedServers(many).size(), kMaxServerEntries);
}
