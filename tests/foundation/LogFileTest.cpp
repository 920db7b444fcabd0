// The activity protocol on real files: entries from several threads at once,
// the index rebuilt when missing, short or wrong. The files of the threaded
// run are checked afterwards by an independent Python reader (peer_checks.py).
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/logfile/LogFile.h"
#include "foundation/logfile/TextIndex.h"
#include "tests/foundation/FoundationTestIds.h"
#include "tests/foundation/PeerDir.h"
#include "tests/support/TestPaths.h"

namespace {

std::string N(const CString& s) {
  std::string out;
  for (int i = 0; i < s.GetLength(); ++i) out += char(s[i]);
  return out;
}

// Empty fields are kept: a line that ends in a tab yields a last field "", so an INIT entry
// without text still has five fields. A tab inside the message yields more than five.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  size_t at = 0;
  for (;;) {
    size_t tab = line.find('\t', at);
    f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) return f;
    at = tab + 1;
  }
}

std::wstring Scratch(const wchar_t* name) {
  const std::string dir = z4test::ScratchDir();
  return std::wstring(dir.begin(), dir.end()) + L"\\" + name;
}

// A file that cannot be opened gives an empty vector, so a size check on the result also shows
// that the file exists.
std::vector<uint8_t> Bytes(const std::wstring& path) {
  std::ifstream f(std::filesystem::path(path), std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), {});
}

bool IndexMatchesFiles(const std::wstring& data) {
  auto d = Bytes(data), i = Bytes(data + L".NDX");
  return TextIndexMatches(i.data(), i.size(), d.data(), d.size());
}

std::vector<std::string> AllLines(CIndexedTextFile& f) {
  std::vector<std::string> lines;
  CString line;
  if (f.GetLineCount() && f.SeekToLine(0))
    while (f.ReadLine(line)) lines.push_back(N(line));
  return lines;
}

}  // namespace

TEST(LogFile, FirstStartEntriesAndRestart) {
  const std::wstring path = Scratch(L"first.log");
  {
    CLogFile log;
    ASSERT_TRUE(log.Open(path.c_str()));
    EXPECT_EQ(log.File().GetLineCount(), 0u);
    // Read through a second handle while the log is open: Open itself must have written the head,
    // and the log must share the file with readers.
    EXPECT_EQ(Bytes(path + L".NDX").size(), 8u);  // the 8-byte head
    log.LogText(L"INIT", L"");
    log.Log(L"MSG", IDS_FTEST_FORMAT, L"Pool", 3);
    log.Log(L"WRN", IDS_FTEST_PLAIN, 7, 8);  // arguments without placeholders
    // The outside text is an argument, not the format, so its "%" stays as it is. The tab
    // survives, while CR and LF each become a blank to keep the entry on one line.
    log.LogText(L"MSG", L"%s", L"100% <name>\twith tab\r\nand break");
    log.Close();
  }
  EXPECT_TRUE(IndexMatchesFiles(path));
  CLogFile log;
  ASSERT_TRUE(log.Open(path.c_str()));
  std::vector<std::string> lines = AllLines(log.File());
  ASSERT_EQ(lines.size(), 4u);
  auto f0 = Fields(lines[0]);
  ASSERT_EQ(f0.size(), 5u);  // date, time, user, [type], message
  EXPECT_EQ(f0[3], "[INIT]");
  EXPECT_EQ(f0[4], "");
  EXPECT_EQ(Fields(lines[1])[4], "Pool has 3 items");
  EXPECT_EQ(Fields(lines[2])[3], "[WRN]");
  EXPECT_EQ(Fields(lines[2])[4], "No placeholders here");
  // Searched in the whole line, since the tab in the message splits it over two fields.
  EXPECT_NE(lines[3].find("100% <name>\twith tab  and break"), std::string::npos);
  EXPECT_FALSE(log.File().SeekToLine(4));  // n equal to the count
  EXPECT_TRUE(log.File().SeekToLine(3));
}

TEST(LogFile, IndexRebuiltWhenMissingShortOrWrong) {
  const std::wstring path = Scratch(L"rebuild.log");
  const std::wstring ndx = path + L".NDX";
  std::vector<std::string> expected;
  {
    CLogFile log;
    ASSERT_TRUE(log.Open(path.c_str()));
    for (int i = 0; i < 50; ++i) log.LogText(L"MSG", L"entry %d", i);
    // Read while the index is still intact; every rebuilt index below must lead to these same 50
    // lines.
    expected = AllLines(log.File());
  }
  // Uses the reader class directly and lets it go before returning, so that the next step can
  // damage the index again. EXPECT is used because ASSERT cannot return from a lambda that yields
  // a value.
  auto reopen = [&] {
    CIndexedTextFile f;
    EXPECT_TRUE(f.Open(path.c_str()));
    return AllLines(f);
  };
  const auto dataBefore = Bytes(path);

  DeleteFileW(ndx.c_str());
  EXPECT_EQ(reopen(), expected);
  EXPECT_TRUE(IndexMatchesFiles(path));

  {
    // Truncated to five bytes, the index is shorter than its own 8-byte head.
    std::ofstream cut(std::filesystem::path(ndx), std::ios::binary | std::ios::trunc);
    cut.write("\x01\x02\x03\x04\x05", 5);
  }
  EXPECT_EQ(reopen(), expected);
  EXPECT_TRUE(IndexMatchesFiles(path));

  {
    // Opened with in and out, the file is not truncated: only the first four bytes change and the
    // length stays right, so the length alone cannot show the damage.
    std::fstream wrong(std::filesystem::path(ndx), std::ios::binary | std::ios::in | std::ios::out);
    wrong.write("\x10\x00\x00\x00", 4);  // covers 16 bytes only
  }
  EXPECT_EQ(reopen(), expected);
  EXPECT_EQ(Bytes(path), dataBefore);  // the data itself is never rewritten

  // A line added by an editor, and one without its line break.
  {
    std::ofstream add(std::filesystem::path(path), std::ios::binary | std::ios::app);
    add << "edited\tby\thand\r\nno break";
  }
  // The index on disk still describes the 50 old lines, so opening must notice that the data has
  // grown and index both new ones.
  auto lines = reopen();
  ASSERT_EQ(lines.size(), expected.size() + 2);
  EXPECT_EQ(lines[expected.size()], "edited\tby\thand");
  EXPECT_EQ(lines.back(), "no break");
  EXPECT_TRUE(IndexMatchesFiles(path));
}

TEST(LogFile, DeleteLeavesOneEntry) {
  const std::wstring path = Scratch(L"delete.log");
  CLogFile log;
  ASSERT_TRUE(log.Open(path.c_str()));
  for (int i = 0; i < 120; ++i) log.LogText(L"MSG", L"entry %d", i);
  log.Delete();
  auto lines = AllLines(log.File());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Fields(lines[0])[3], "[MSG]");
  EXPECT_EQ(Fields(lines[0])[4], "0043 - Deleted LOG file (120 Items)");
  log.Close();
  EXPECT_TRUE(IndexMatchesFiles(path));
}

TEST(LogFile, ClosedProtocolDropsEntries) {
  CLogFile log;
  EXPECT_FALSE(log.AppendEntry(CString(L"x\n")));
  CString line;
  EXPECT_FALSE(log.ReadLine(line));
  // Open does not create missing folders; it fails.
  EXPECT_FALSE(log.Open(Scratch(L"no\\such\\dir.log").c_str()));
}

TEST(LogFile, SeveralThreadsAtOnceWhileAReaderPages) {
  // Dir empties the folder on each call, so it is called once and before Open; the exact line
  // count below relies on a new file.
  const std::wstring dir = peer::Dir("log");
  const std::wstring path = dir + L"\\Z4Tool.Log";
  CLogFile log;
  ASSERT_TRUE(log.Open(path.c_str()));
  log.LogText(L"INIT", L"");
  constexpr int kThreads = 4, kEach = 250;
  std::atomic<bool> done{false};
  std::atomic<int> badReads{0};
  // Lines below a count once read must stay readable while the writers append. Every seventh is
  // sampled, and a torn or mixed line shows as a wrong number of fields.
  std::thread reader([&] {
    CString line;
    while (!done) {
      DWORD n = log.File().GetLineCount();
      for (DWORD i = 0; i < n; i += 7)
        if (!log.File().ReadLineAt(i, line) || Fields(N(line)).size() != 5) ++badReads;
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      // t is captured by value because the loop changes it while the threads already run.
      for (int i = 0; i < kEach; ++i) log.LogText(L"MSG", L"worker %d line %d", t, i);
    });
  for (auto& w : writers) w.join();
  // Set after the writers have ended and before the reader is joined; the reader loops until it
  // sees the flag, so joining first would never return.
  done = true;
  reader.join();
  EXPECT_EQ(badReads.load(), 0);
  EXPECT_EQ(log.File().GetLineCount(), 1u + kThreads * kEach);
  std::set<std::string> seen;
  // The threads interleave in no fixed order, hence a set. With 1 + 4 * 250 = 1001 lines and each
  // of the 1000 worker messages found, none is lost or doubled.
  for (const std::string& l : AllLines(log.File())) seen.insert(Fields(l)[4]);
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEach; ++i)
      EXPECT_TRUE(seen.count("worker " + std::to_string(t) + " line " + std::to_string(i)));
  log.Close();
  EXPECT_TRUE(IndexMatchesFiles(path));
  // Tells the Python reader how many threads and lines to expect: "4 250".
  std::ofstream(std::filesystem::path(dir + L"\\expected.txt"))
      << kThreads << ' ' << kEach << '\n';
}

#include "foundation/logfile/LogMessages.h"
#include "foundation/texts/Texts.h"

TEST(LogMessages, NumberedTextsFromTheStringTable) {
  for (int number = 1; number <= 50; ++number) {
    CString text = LoadLogMessage(number);
    // Number 4 has no text: its id is 0 and loading it gives an empty string.
    if (number == 4) {
      EXPECT_EQ(LogMessageId(number), 0u);
      EXPECT_TRUE(text.IsEmpty());
      continue;
    }
    std::wstring prefix = std::to_wstring(number);
    // Pads to four digits: 7 becomes "0007 - ", the seven characters compared below.
    prefix = std::wstring(4 - prefix.size(), L'0') + prefix + L" - ";
    EXPECT_EQ(std::wstring(text.GetString()).substr(0, 7), prefix) << number;
  }
  EXPECT_EQ(LogMessageId(0), 0u);
  EXPECT_EQ(LogMessageId(51), 0u);
  // The ids are not the number plus a constant: 1 and 32 lie 64242 below their ids, 33 lies 64243
  // below, 43 lies 64245 and 50 lies 64247. The samples pin the mapping on both sides of such
  // gaps.
  const struct {
    int number;
    UINT id;
    const wchar_t* text;
  } samples[] = {
      {1, 64243, L"0001 - Language file %s loaded"},
      {32, 64274, L"0032 - <%s> has been copied to <%s>"},
      {33, 64276, L"0033 - Invalid Z4 address (%d:%d:%d) on %d:%d:%d has been corrected"},
      {43, 64288, L"0043 - Deleted LOG file (%d Items)"},
      {50, 64297, L"0050 - Restored V4o from backup <%s>"},
  };
  for (const auto& s : samples) {
    EXPECT_EQ(LogMessageId(s.number), s.id);
    EXPECT_STREQ(LoadLogMessage(s.number).GetString(), s.text);
  }
  // 64246 is where number 4 would fall by the offset of number 1; it holds only a filler text.
  EXPECT_STREQ(LoadResString(64246).GetString(), L"...");
  EXPECT_STREQ(LoadResString(64285).GetString(), L"...");

  // Used as the format of a protocol entry, with outside text as arguments.
  CString line;
  // The "%s" and "%d" inside the arguments must come out unchanged, so the result may not be
  // formatted a second time.
  FormatResString(line, LogMessageId(34), 3, 7, L"Seam %s 100%", L"Cell %d");
  EXPECT_STREQ(line.GetString(), L"0034 - Received group 3, part 7 [Seam %s 100%] from Z4 <Cell %d>");
}

// A translated text is the entry's format only when it asks for the
// arguments the program passes; a faulty one gives way to the program's text.
TEST(LogFile, TranslatedTextsFormatOnlyWithTheirOwnConversions) {
  const std::string lib = Z4_LANGUAGE_LIB;
  HMODULE language = LoadLibraryW(std::wstring(lib.begin(), lib.end()).c_str());
  ASSERT_NE(language, nullptr);
  // From here on, texts looked up through the MFC resource handle come from the language library.
  AfxSetResourceHandle(language);
  CLogFile log;
  ASSERT_TRUE(log.Open(Scratch(L"translated.log").c_str()));
  log.Log(L"MSG", IDS_FTEST_FORMAT, L"Pool", 3);
  log.Log(L"MSG", IDS_FTEST_COUNT, 12);  // "%s" in the translation, a number passed
  auto lines = AllLines(log.File());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Fields(lines[0])[4], "Pool hat 3 Eintraege");
  EXPECT_EQ(Fields(lines[1])[4], "12 items waiting");
  // Two entries precede the call, so the program's own text must report 2.
  log.Delete();  // the translation of entry 0043 takes "%s" for its count
  lines = AllLines(log.File());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Fields(lines[0])[4], "0043 - Deleted LOG file (2 Items)");
  log.Close();
  // Reset before the library is freed, or later lookups would use the handle of an unloaded
  // module.
  AfxSetResourceHandle(nullptr);
  FreeLibrary(language);
}
