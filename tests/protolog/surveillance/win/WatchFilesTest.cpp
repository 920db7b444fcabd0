// The surveillance files under Wine: appends, the index and its rebuild,
// a damaged log and the answers to the file error, clearing, and the lock.
// The first test leaves its files for the Python reader (check_watchfiles.py).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "foundation/profile/DataPaths.h"
#include "foundation/texts/Texts.h"
#include "protolog/surveillance/win/WatchFiles.h"
#include "tests/protolog/surveillance/WatchRecs.h"
#include "tests/support/TestPaths.h"

using namespace watchrec;

namespace {

// The path is narrowed one character at a time, so it has to be plain ASCII. A missing file reads
// as an empty string, the same as an empty file.
std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
// Replaces the whole file. The stream closes on return, so the bytes are on disk before the code
// under test opens it.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(std::string(path.begin(), path.end()), std::ios::binary | std::ios::trunc);
  out << bytes;
}
bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

using watchtest::Rec;

// Builds n samples of 8 bytes each. With the small seeds and counts used here no byte is zero, so
// a zero sample occurs only where a test clears it by hand.
std::vector<uint8_t> Samples(uint32_t n, uint8_t seed) {
  std::vector<uint8_t> s(size_t(n) * 8);
  for (size_t i = 0; i < s.size(); ++i) s[i] = uint8_t(seed + i % 251 + 1);
  return s;
}

// XOR with the seed gives each byte value once, and two parts with different seeds differ at every
// position, so mixed-up parts cannot compare equal.
std::vector<uint8_t> Part(uint8_t seed) {
  std::vector<uint8_t> p(256);
  for (int i = 0; i < 256; ++i) p[i] = uint8_t(seed ^ i);
  return p;
}

// Reads the index as 8-byte offsets into the extension file, one for each log record in log order.
// A missing file gives an empty vector.
std::vector<uint64_t> Index() {
  const std::string b = ReadBytes(watchfiles::IndexPath());
  std::vector<uint64_t> v(b.size() / 8);
  std::memcpy(v.data(), b.data(), v.size() * 8);
  return v;
}

class WatchFiles : public testing::Test {
 protected:
  // Points the program folder at a directory of the test's own, so the tests do not share log
  // files. CreateDirectoryA fails if it already exists, which does not matter here.
  void UseFolder(const std::string& name) {
    std::string dir = z4test::ScratchDir() + "/" + name;
    CreateDirectoryA(dir.c_str(), nullptr);
    z4::SetProgramFolderOverride(std::wstring(dir.begin(), dir.end()));
  }
  void SetUp() override {
    UseFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    // Stands in for the question put to the user: it notes each file error and takes the answers
    // from the front of m_answers. Once they are used up it answers ignore, so an unexpected
    // question shows in m_asked and cannot block the run.
    watchfiles::SetPrompt([this](const FileErrorInfo& e) {
      m_asked.push_back(e);
      const int a = m_answers.empty() ? kFileErrorIgnore : m_answers.front();
      if (!m_answers.empty()) m_answers.erase(m_answers.begin());
      return a;
    });
  }
  void TearDown() override {
    // The prompt captures this fixture, so it has to be removed before the fixture is destroyed.
    watchfiles::SetPrompt({});
    z4::SetProgramFolderOverride(L"");
  }
  // Appends the records the Python reader expects (see check_watchfiles.py).
  void AppendSample() {
    // An ASSERT in here leaves only this helper, not the calling test, so callers still have to
    // check what reached the log.
    const std::vector<uint8_t> s1 = Samples(3, 1), s2 = Samples(5, 9), p1 = Part(1), p2 = Part(2);
    std::vector<uint8_t> s3 = Samples(4, 20);
    std::memset(s3.data() + 16, 0, 16);  // two zero samples at the end
    ASSERT_TRUE(
        AppendWatchRecord(Rec("Cell 1", kText, 64106, 21, 1, 0, 0x01D9000000000001ull), nullptr, 0, nullptr));
    ASSERT_TRUE(AppendWatchRecord(Rec("Cell 1", kText | kHasData, 64111, 3, 2, 0, 0x01D9000000000002ull),
                                  p1.data(), 3, s1.data()));
    // Claims data without samples: written without.
    ASSERT_TRUE(
        AppendWatchRecord(Rec("Cell 2", kAlarmCertain | kHasData, 61508, 1, 4, 2, 0x01D9000000000003ull),
                          p2.data(), 0, nullptr));
    ASSERT_TRUE(
        AppendWatchRecord(Rec("Cell 2", kAlarmCertain | kHasData, 61508, 2, 9, 0x80, 0x01D9000000000004ull),
                          p2.data(), 5, s2.data()));
    ASSERT_TRUE(AppendWatchRecord(Rec("Cell 3", kText | kHasData, 64111, 0, 7, 0, 0x01D9000000000005ull),
                                  p1.data(), 4, s3.data()));
  }
  std::vector<int> m_answers;
  std::vector<FileErrorInfo> m_asked;
};

}  // namespace

TEST_F(WatchFiles, AppendsForThePythonReader) {
  // A fixed folder the reader finds.
  const std::string dir = z4test::BinaryPath("test-results/peer/protolog_watch");
  // CreateDirectoryA makes one level at a time, so the parent comes first.
  CreateDirectoryA(z4test::BinaryPath("test-results/peer").c_str(), nullptr);
  CreateDirectoryA(dir.c_str(), nullptr);
  z4::SetProgramFolderOverride(std::wstring(dir.begin(), dir.end()));
  // This folder outlives the run. Old files would add to the record count and shift the offsets
  // checked below.
  for (const std::wstring& p : {watchfiles::LogPath(), watchfiles::ExtensionPath(), watchfiles::IndexPath()})
    DeleteFileW(p.c_str());
  AppendSample();
  EXPECT_EQ(CountWatchRecords(), 5u);
  const std::vector<uint64_t> index = Index();
  ASSERT_EQ(index.size(), 5u);
  EXPECT_EQ(index[0], kNoEntry);
  EXPECT_EQ(index[1], 0u);
  EXPECT_EQ(index[2], kNoEntry);
  // An entry takes 308 bytes plus 8 for each sample. The first one has 3 samples, so the second
  // starts at 308 + 24 = 332.
  EXPECT_EQ(index[3], 308u + 3 * 8);
  EXPECT_TRUE(m_asked.empty());
}

TEST_F(WatchFiles, TheIndexLeadsToEachEntryAndIsRebuiltWhenDeleted) {
  AppendSample();
  struct Case {
    uint32_t line;
    bool found;
    uint32_t count;
  } cases[] = {{0, false, 0}, {1, true, 3}, {2, false, 0}, {3, true, 5}, {4, true, 2}};
  std::vector<int> progress;
  // A finished report is stored as a negative number, so -100 at the end means done at 100 %.
  auto note = [&](int percent, bool done) { progress.push_back(done ? -percent : percent); };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "index deleted" : "index as appended");
    if (round) {
      ASSERT_TRUE(DeleteFileW(watchfiles::IndexPath().c_str()));
    }
    for (const Case& c : cases) {
      progress.clear();
      WatchEntry e;
      EXPECT_EQ(FindWatchEntry(c.line, e, note), c.found) << c.line;
      if (!c.found) continue;
      EXPECT_EQ(e.count, c.count);
      std::vector<WATCHREC> r;
      ASSERT_TRUE(ReadWatchRecords(c.line, 1, r));
      EXPECT_TRUE(SameRecord(e.record, r[0]));
      // Only the first lookup without an index rebuilds it, to 100 %.
      const bool rebuilt = round == 1 && c.line == 1;
      EXPECT_EQ(!progress.empty() && progress.back() == -100, rebuilt) << c.line;
    }
    // The rebuilt index has to equal the appended one: 332 = 308 + 3 * 8, and 680 = 332 + 308 + 5
    // * 8.
    EXPECT_EQ(Index(), (std::vector<uint64_t>{kNoEntry, 0, kNoEntry, 332, 680}));
  }
}

TEST_F(WatchFiles, ARecordWhoseEntryIsMissingLosesItsFlagsInTheRebuild) {
  AppendSample();
  // Record 1's entry goes: the extension file starts with record 3's.
  std::string ext = ReadBytes(watchfiles::ExtensionPath());
  // 332 bytes are exactly the first entry with its 3 samples, so the file still begins on an entry
  // boundary.
  WriteBytes(watchfiles::ExtensionPath(), ext.substr(332));
  WatchEntry e;
  // The index still gives offset 0 for record 1, where record 3's entry now lies. The lookup has
  // to notice that the entry belongs to another record and rebuild, which finds nothing for record
  // 1.
  EXPECT_FALSE(FindWatchEntry(1, e, [](int, bool) {}));
  std::vector<WATCHREC> r;
  ASSERT_TRUE(ReadWatchRecords(0, 5, r));
  EXPECT_EQ(r[1].flags, kText);
  EXPECT_EQ(r[3].flags, kAlarmCertain | kHasData | kCounted);
  // Record 3's entry has moved to 0 and, with its 5 samples, ends at 308 + 40 = 348, where record
  // 4's begins.
  EXPECT_EQ(Index(), (std::vector<uint64_t>{kNoEntry, kNoEntry, kNoEntry, 0, 348}));
  ASSERT_TRUE(FindWatchEntry(3, e));
  EXPECT_EQ(e.count, 5u);
  ASSERT_TRUE(FindWatchEntry(4, e));
  EXPECT_EQ(e.count, 2u);
  // A lookup through a stale index entry also rebuilds.
  WriteBytes(watchfiles::IndexPath(), std::string(5 * 8, '\x05'));
  // Each index entry now reads 0x0505050505050505, far past the end of the extension file. The
  // index still has its proper length of 5 entries, so only the bad offset can give it away.
  ASSERT_TRUE(FindWatchEntry(4, e, [](int, bool) {}));
  EXPECT_EQ(Index(), (std::vector<uint64_t>{kNoEntry, kNoEntry, kNoEntry, 0, 348}));
}

TEST_F(WatchFiles, ADamagedLogGoesToTheUser) {
  // A record takes 48 bytes, so 48 is a log of one record and 49 cannot be a whole number of
  // records.
  const std::string good(48, 'G'), damaged(49, 'D');
  struct Case {
    const char* name;
    std::vector<int> answers;
    bool backup;
    size_t asked;
    std::string after;
    uint32_t count;
  } cases[] = {
      {"ignore", {kFileErrorIgnore}, false, 1, "", 0},
      {"retry, then ignore", {kFileErrorRetry, kFileErrorIgnore}, false, 2, "", 0},
      {"backup", {kFileErrorBackup}, true, 1, good, 1},
  };
  // Ignore empties the log. Retry looks again, finds the same 49 bytes and asks a second time.
  // Backup puts the contents of the .bak file in the log's place, which then counts one record.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_asked.clear();
    m_answers = c.answers;
    WriteBytes(watchfiles::LogPath(), damaged);
    const std::wstring bak = watchfiles::LogPath().substr(0, watchfiles::LogPath().size() - 4) + L".bak";
    // The cases share one folder, so a backup left by an earlier case has to go first.
    DeleteFileW(bak.c_str());
    if (c.backup) WriteBytes(bak, good);
    EXPECT_EQ(CountWatchRecords(), c.count);
    ASSERT_EQ(m_asked.size(), c.asked);
    for (const FileErrorInfo& e : m_asked) {
      EXPECT_EQ(e.message, L"Invalid file size!");
      EXPECT_EQ(e.fileName, watchfiles::LogPath());
    }
    EXPECT_EQ(ReadBytes(watchfiles::LogPath()), c.after);
    // The lock was given back on every path.
    EXPECT_EQ(SurveillanceFileLock().CurrentKey(), 0u);
  }
}

TEST_F(WatchFiles, ClearingLeavesOneRecordNamingTheUser) {
  // With nothing to clear the call returns false and does not write the record that names the
  // user.
  EXPECT_FALSE(ClearWatchLog());
  EXPECT_EQ(ReadBytes(watchfiles::LogPath()), "");
  AppendSample();
  ASSERT_TRUE(ClearWatchLog());
  std::vector<WATCHREC> r;
  ASSERT_EQ(CountWatchRecords(), 1u);
  ASSERT_TRUE(ReadWatchRecords(0, 1, r));
  char user[30] = {};
  DWORD size = sizeof user;
  GetLocalUserNameA(user, &size);
  // Without this check a failed name query would compare equal to a blank name in the record.
  ASSERT_NE(user[0], 0);
  // The read is bounded because a name that fills the field need not have a terminator.
  EXPECT_EQ(std::string(r[0].name, strnlen(r[0].name, 31)), user);
  EXPECT_EQ(r[0].message, kMsgLogCleared);
  EXPECT_EQ(r[0].flags, kText);
  EXPECT_EQ(r[0].code, 0);
  EXPECT_TRUE(HasValidTime(r[0]));
  // The values go along with the log, and the index shrinks to the one new record, which has no
  // entry.
  EXPECT_FALSE(Exists(watchfiles::ExtensionPath()));
  EXPECT_EQ(Index(), std::vector<uint64_t>{kNoEntry});
}

TEST_F(WatchFiles, AnOpenFileHoldsBackAnAppendUntilClosed) {
  CFileObject* held = OpenWatchFile(GENERIC_READ, watchfiles::kLog);
  ASSERT_NE(held, nullptr);
  // The append needs a thread of its own: it is expected to wait for the open file, and this
  // thread is the one that closes it.
  std::thread appender([] {
    AppendWatchRecord(Rec("Cell 9", kText, 64106, 1, 0, 0, 0x01D9000000000009ull), nullptr, 0, nullptr);
  });
  // Gives the append time to run into the lock. If it were not held back, its 48 bytes would be in
  // the log by now.
  Sleep(300);
  EXPECT_EQ(ReadBytes(watchfiles::LogPath()).size(), 0u);
  CloseWatchFile(&held);
  EXPECT_EQ(held, nullptr);
  // The join ensures that the append has finished before the size is read.
  appender.join();
  EXPECT_EQ(ReadBytes(watchfiles::LogPath()).size(), 48u);
  CloseWatchFile(&held);  // a second close does nothing
}
