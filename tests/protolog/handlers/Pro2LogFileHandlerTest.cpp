// The file handler over a file system in memory: one file per part or seam,
// the names, the PLC part number and its failures, files that cannot be made.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protolog/handlers/Pro2LogFileHandler.h"
#include "protolog/records/Pro2LogFile.h"
#include "tests/protolog/handlers/Pro2Msgs.h"

using namespace pro2test;

namespace {

// Drives CPro2LogFileHandler with built messages and reads back the bytes it wrote, kept in a map
// by path. The fixture installs that map as the global platform before it makes a handler. Start
// feeds one name message, which already makes a file, so the first part's file is order[1]. Parse
// and Kinds then turn a file into a short list of record kinds to compare. Switches on the fake
// file system and the fake PLC turn on their failures.
class CMemoryFiles : public IPro2LogFilePlatform {
 public:
  class CFile : public IPro2LogFile {
   public:
    CFile(CMemoryFiles& fs, std::wstring path) : m_fs(fs), m_path(std::move(path)) {}
    bool Write(const void* data, size_t size) override {
      if (m_fs.failWrites) return false;
      auto& bytes = m_fs.files[m_path];
      bytes.insert(bytes.end(), static_cast<const uint8_t*>(data),
                   static_cast<const uint8_t*>(data) + size);
      return true;
    }

   private:
    CMemoryFiles& m_fs;
    std::wstring m_path;
  };
  void MakeFolder(const std::wstring& path) override { folders.push_back(path); }
  std::unique_ptr<IPro2LogFile> CreateNew(const std::wstring& path, bool& taken) override {
    // Set before the failure check, so that the caller can tell the two causes apart: failCreate
    // with a free path gives nullptr and taken false.
    taken = files.count(path) > 0;
    if (failCreate || taken) return nullptr;
    // The entry exists before the first write, so the name counts as taken even while the file is
    // empty.
    files[path];
    order.push_back(path);
    return std::make_unique<CFile>(*this, path);
  }
  std::wstring ServerName() override { return serverName; }
  void LocalTime(Pro2NameValues& v) override {
    v.year = 2026, v.month = 12, v.day = 15, v.hour = 9, v.minute = 30, v.second = 0;
  }
  std::wstring Widen(const std::string& text) override { return {text.begin(), text.end()}; }

  std::map<std::wstring, std::vector<uint8_t>> files;
  std::vector<std::wstring> order;
  std::vector<std::wstring> folders;
  std::wstring serverName = L"HALL";
  bool failCreate = false;
  bool failWrites = false;
};

class CPlc : public IPro2PlcLink {
 public:
  // Returns the full answer length even if room is smaller and the copy was cut, so the caller has
  // to limit the result itself.
  int Fetch(uint8_t* out, size_t room, uint32_t) override {
    ++fetches;
    if (fetchFails) return -1;
    std::memcpy(out, answer.data(), std::min(room, answer.size()));
    return int(answer.size());
  }
  // Keeps the data even when writeFails is set; the switch changes only the result.
  bool Write(const uint8_t* data, size_t size, uint32_t) override {
    written.emplace_back(data, data + size);
    return !writeFails;
  }
  std::vector<uint8_t> answer;
  bool fetchFails = false;
  bool writeFails = false;
  int fetches = 0;
  std::vector<std::vector<uint8_t>> written;
};

class CLines : public IPro2LogListSink {
 public:
  void AddLogListMessage(const PRO2LOGLISTMSG& line) override { lines.push_back(line); }
  std::vector<PRO2LOGLISTMSG> lines;
};

struct Parsed {
  PRO2LOGHEADER header{};
  size_t headerSize = 0;
  std::vector<PRO2LOGREC> records;
  // One entry for each record that carries a block, so its indexes do not match those of records.
  std::vector<uint32_t> counts;
  bool cut = false;
};

Parsed Parse(const std::vector<uint8_t>& file) {
  Parsed p;
  // EXPECT, because ASSERT returns without a value and cannot be used in a function with a result.
  // The walker needs the headerSize found here.
  EXPECT_TRUE(ParsePro2LogHeader(file.data(), file.size(), p.header, p.headerSize));
  CPro2LogFileWalker w(file.data(), file.size(), p.headerSize);
  Pro2LogEntry e;
  while (w.Next(e)) {
    p.records.push_back(e.record);
    if (e.hasBlock) p.counts.push_back(uint32_t(e.block.count));
  }
  p.cut = w.Cut();
  return p;
}

// State records give their code in place of their kind, so 208 is a state while 2, 1, 5 are seam
// start, values and seam end.
std::vector<uint8_t> Kinds(const Parsed& p) {
  std::vector<uint8_t> k;
  for (const auto& r : p.records) k.push_back(r.kind == kRecState ? r.code : r.kind);
  return k;
}

class FileHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPro2LogFilePlatform(&m_fs);
    SetPro2LogVersionText("3.2.0.0-long");
  }
  void TearDown() override {
    // The handler goes first, since closing it still records the stop through the platform.
    m_handler.reset();
    SetPro2LogFilePlatform(nullptr);
  }
  void Start(bool separate, const wchar_t* pattern = L"C:\\logs\\%SVR\\%Z4[%COM] %PNS.LOG") {
    m_handler = std::make_unique<CPro2LogFileHandler>();
    ASSERT_TRUE(m_handler->InitEx(0xFFFFFFFF, 0, 3, pattern, separate));
    m_handler->SetLogList(&m_lines);
    // Gives %Z4 its value before the first file is named.
    Feed(Name("WELDER", 631, 4711));
  }
  void Feed(const Msg& m) { m_handler->Dispatch(m.data(), m.size()); }
  // Only the last seam's end carries info 1, which closes the part: Part(2) sends ends with 0 and
  // then 1.
  void Part(int seams, bool lastMark = true) {
    Feed(Block());
    for (int s = 0; s < seams; ++s) {
      Feed(Event(2));
      Feed(Sample());
      Feed(Sample());
      Feed(Event(5, lastMark && s == seams - 1 ? 1 : 0));
    }
  }
  // Counts files in the order they were made, while the map sorts them by path. at() throws on a
  // missing file instead of adding an empty one.
  Parsed File(size_t i) { return Parse(m_fs.files.at(m_fs.order.at(i))); }

  CMemoryFiles m_fs;
  CPlc m_plc;
  CLines m_lines;
  std::unique_ptr<CPro2LogFileHandler> m_handler;
};

TEST_F(FileHandler, OneFilePerPart) {
  Start(false);
  Part(2);
  Part(1);
  // The first file holds the state that came before any part.
  ASSERT_EQ(m_fs.order.size(), 3u);
  EXPECT_EQ(m_fs.order[0], L"C:\\logs\\HALL\\WELDER[COM03] .LOG");
  // Without a part number %PNS is empty and both names would be equal, so the second file gets
  // _0001.
  EXPECT_EQ(m_fs.order[1], L"C:\\logs\\HALL\\WELDER[COM03] _0001.LOG");
  EXPECT_EQ(Kinds(File(0)), (std::vector<uint8_t>{208}));
  const Parsed p = File(1);
  EXPECT_EQ(std::string(p.header.magic, 8), "Z4PR2LOG");
  EXPECT_STREQ(p.header.version, "3.2.0.0");
  EXPECT_STREQ(p.header.deviceName, "WELDER");
  EXPECT_EQ(+p.header.firmware, 631);
  EXPECT_EQ(p.header.com, 3);
  EXPECT_EQ(Kinds(p), (std::vector<uint8_t>{2, 1, 5, 2, 1, 5}));
  EXPECT_EQ(p.counts, (std::vector<uint32_t>{2, 2}));
  EXPECT_FALSE(p.cut);
  EXPECT_EQ(Kinds(File(2)), (std::vector<uint8_t>{2, 1, 5}));
  EXPECT_EQ(m_fs.folders.front(), L"C:\\logs");
  EXPECT_FALSE(m_handler->FileOpen());
}

TEST_F(FileHandler, SeparateSeams) {
  Start(true);
  Part(3);
  ASSERT_EQ(m_fs.order.size(), 4u);
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(Kinds(File(i)), (std::vector<uint8_t>{2, 1, 5}));
}

TEST_F(FileHandler, PlcPartNumbers) {
  // A 10-byte number keeps the short header, 16 bytes bring the long one, and 3000 bytes are more
  // than the header grows by (2126 - 78 = 2048).
  struct Case {
    size_t bytes;
    const char* magic;
    size_t headerSize;
  } cases[] = {{10, "Z4PR2LOG", 78}, {16, "PRO2LOG3", 2126}, {3000, "PRO2LOG3", 2126}};
  for (const auto& c : cases) {
    // Assigned in place, so the platform pointer from SetUp stays valid.
    m_fs = CMemoryFiles();
    m_plc = CPlc();
    for (size_t i = 0; i < c.bytes; ++i) m_plc.answer.push_back(uint8_t('A' + i % 26));
    Start(false);
    m_handler->SetPlcConnection(&m_plc);
    Part(1);
    const Parsed p = File(1);
    EXPECT_EQ(std::string(p.header.magic, 8), c.magic) << c.bytes;
    EXPECT_EQ(p.headerSize, c.headerSize);
    EXPECT_EQ(std::memcmp(p.header.partNumber, m_plc.answer.data(), std::min<size_t>(15, c.bytes)), 0);
    // 19 is the length of C:\logs\HALL\WELDER: 8 + 5 + 6.
    EXPECT_EQ(m_fs.order[1].find(L"[COM03] ABCDEFGHIJ"), 19u) << c.bytes;
    ASSERT_EQ(m_plc.written.size(), 1u);  // written back at the end of the part
    EXPECT_EQ(m_plc.written[0].size(), std::min<size_t>(c.bytes, kPlcDataSize));
    EXPECT_EQ(m_plc.written[0][0], 'A');
    // Closes the handler against this round's files. Left to Start, it would be destroyed after
    // m_fs had been emptied for the next round.
    m_handler.reset();
  }
}

TEST_F(FileHandler, PlcFailuresKeepTheRecordBeingWritten) {
  Start(false);
  m_plc.fetchFails = true;
  m_handler->SetPlcConnection(&m_plc);
  Part(1);
  Parsed p = File(1);
  EXPECT_EQ(std::string(p.header.magic, 8), "Z4PR2LOG");
  // The failure, then the seam start it interrupted, its values and its end.
  EXPECT_EQ(Kinds(p), (std::vector<uint8_t>{211, 2, 1, 5}));
  // The seam start kept its own info although the failure was recorded ahead of it.
  EXPECT_EQ(p.records[1].info, 1);
  EXPECT_TRUE(m_plc.written.empty());  // nothing fetched, nothing written back
  ASSERT_FALSE(m_lines.lines.empty());
  EXPECT_EQ(m_lines.lines.back().record.code, kStatePlcError);

  m_plc.fetchFails = false;
  m_plc.writeFails = true;
  m_plc.answer = {1, 2, 3};
  Part(1);
  p = File(2);
  // The write-back comes after the seam end but before the file closes, so its failure is the last
  // record of the same file.
  EXPECT_EQ(Kinds(p), (std::vector<uint8_t>{2, 1, 5, 211}));
  EXPECT_EQ(p.counts, (std::vector<uint32_t>{2}));
}

// The seam end has info 1, which in PlcPartNumbers leads to a write-back; the state between start
// and end prevents it here.
TEST_F(FileHandler, StatesDuringAPartStopTheWriteBack) {
  Start(false);
  m_plc.answer = {9, 9};
  m_handler->SetPlcConnection(&m_plc);
  Feed(Block());
  Feed(Event(2));
  Feed(Status(9));
  Feed(Event(5, 1));
  EXPECT_TRUE(m_plc.written.empty());
  EXPECT_EQ(Kinds(File(1)), (std::vector<uint8_t>{2, 202, 5}));
}

TEST_F(FileHandler, ARecordOutsideAPartGetsAFileOfItsOwn) {
  Start(false);
  m_plc.answer = {1, 2, 3, 4};
  m_handler->SetPlcConnection(&m_plc);
  Feed(Alarm(2));
  ASSERT_EQ(m_fs.order.size(), 2u);
  EXPECT_EQ(Kinds(File(1)), (std::vector<uint8_t>{7}));
  EXPECT_TRUE(m_plc.written.empty());
  EXPECT_FALSE(m_handler->PartOpen());
}

TEST_F(FileHandler, FilesThatCannotBeMade) {
  Start(false);
  const size_t before = m_fs.order.size();
  m_fs.failCreate = true;
  Part(1);
  EXPECT_EQ(m_fs.order.size(), before);
  ASSERT_FALSE(m_lines.lines.empty());
  EXPECT_EQ(m_lines.lines.back().record.kind, kRecAlarm);
  EXPECT_EQ(m_lines.lines.back().record.code, kCodeFileCreation);
  m_fs.failCreate = false;
  Part(1);  // the next part tries again
  ASSERT_EQ(m_fs.order.size(), before + 1);
  // before was the file count, so it is also the index of the next file made.
  EXPECT_EQ(Kinds(File(before)), (std::vector<uint8_t>{2, 1, 5}));
}

// Text from outside reaches the path in two ways: the device name through %Z4 and the PLC's bytes
// through %PNS.
TEST_F(FileHandler, OutsideNamesStayInTheFolder) {
  Start(false, L"C:\\logs\\%Z4\\%PNS.LOG");
  Feed(Name("..\\..\\evil", 631, 1));
  m_plc.answer = {'.', '.', '/', 'x', 0};
  m_handler->SetPlcConnection(&m_plc);
  Part(1);
  for (const auto& path : m_fs.order) {
    EXPECT_EQ(path.find(L".."), std::wstring::npos);
    // rfind from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(path.rfind(L"C:\\logs\\", 0), 0u);
  }
}

TEST_F(FileHandler, ClosingRecordsTheStop) {
  Start(false);
  Feed(Block());
  Feed(Event(2));
  // Destroyed in the middle of a part: the stop goes into the part's open file.
  m_handler.reset();
  EXPECT_EQ(Kinds(File(1)), (std::vector<uint8_t>{2, 209}));
}

}  // namespace
