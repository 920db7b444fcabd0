/*
 * Builds log files in memory, indexes them and checks the offsets, results and message spans that
 * come back, also for files cut short or with a false sample count. The helpers append to one byte
 * vector, header first and then the records in file order, so the expected offsets are plain sums
 * of sizes. A memory source stands between the bytes and the indexer, so nothing is written to
 * disk. The last test checks the texts made from header fields, without an index.
 */
#include "protolog/automation/logdata/LogFileIndex.h"

#include <gtest/gtest.h>

#include <cstring>

#include "protolog/automation/logdata/LogHeaderTexts.h"
#include "protolog/automation/logdata/LogMessage.h"
#include "protolog/records/Pro2LogFile.h"

using namespace z4::automation;

namespace {

std::vector<uint8_t> Header(const char (&magic)[8]) {
  PRO2LOGHEADER h{};
  std::memcpy(h.magic, magic, 8);
  // The lengths 8 and 7 take in the terminating zero of each text; the magic has none and fills
  // its 8 bytes.
  std::memcpy(h.version, "1.2.3.4", 8);
  std::memcpy(h.deviceName, "Cell 7", 7);
  for (size_t i = 0; i < kPartNumberSize; ++i) h.partNumber[i] = uint8_t(0xA0 + i);
  h.com = 3;
  h.serial = 4711;
  h.firmware = 624;
  return Pro2LogHeaderBytes(h);
}

void AddRecord(std::vector<uint8_t>& file, uint8_t kind) {
  PRO2LOGREC r{};
  r.kind = kind;
  AppendPro2LogRecord(file, r);
}

// Appends a values record with count zeroed samples, then overwrites the count in its block with
// storedCount, so that the file can claim more samples than it holds.
void AddValues(std::vector<uint8_t>& file, uint32_t count, uint32_t storedCount) {
  PRO2LOGREC r{};
  r.kind = kRecValues;
  PRO2MEASUREBLOCK b{};
  std::vector<Z4MESSWERT> samples(count);
  AppendPro2LogValues(file, r, b, samples.data(), count);
  // The count is the first field of the block, which lies right before the samples of 8 bytes
  // each.
  std::memcpy(file.data() + file.size() - count * 8 - sizeof b, &storedCount, 4);
}

IndexResult Index(const std::vector<uint8_t>& file, LogFileIndex& index) {
  CMemoryLogFileSource source(file.data(), file.size());
  return IndexLogFile(source, index);
}

}  // namespace

TEST(LogFileIndex, EveryHeaderVersionGivesItsOffsets) {
  struct Case {
    const char (*magic)[8];
    size_t headerSize;
  } cases[] = {{&kMagicPlcLog, 2126}, {&kMagicLog, 78}, {&kMagicOldLog, 64}};
  for (const Case& c : cases) {
    std::vector<uint8_t> file = Header(*c.magic);
    ASSERT_EQ(file.size(), c.headerSize);
    AddRecord(file, kRecSeamStart);
    AddValues(file, 3, 3);
    AddRecord(file, kRecSeamEnd);
    LogFileIndex index;
    ASSERT_EQ(Index(file, index), IndexResult::kIndexed);
    const uint64_t h = c.headerSize;
    // A plain record takes 16 bytes and a values record 288 + 3 x 8 = 312. With the 78-byte header
    // the offsets are 78, 94 and 406.
    EXPECT_EQ(index.offsets, (std::vector<uint64_t>{h, h + 16, h + 16 + 288 + 24}));
    EXPECT_EQ(FieldText(index.header.deviceName, sizeof index.header.deviceName), "Cell 7");
  }
}

TEST(LogFileIndex, CutFilesAndCounts) {
  const std::vector<uint8_t> head = Header(kMagicLog);
  struct Case {
    const char* what;
    std::vector<uint8_t> tail;
    IndexResult result;
    size_t count;
  };
  std::vector<uint8_t> cutRecord, cutBlock, cutSamples, hugeCount, noMagic(100, 'x');
  AddRecord(cutRecord, 2);
  AddRecord(cutRecord, 3);
  // Leaves 11 of the second record's 16 bytes, so only the first is counted.
  cutRecord.resize(cutRecord.size() - 5);
  AddRecord(cutBlock, 2);
  AddValues(cutBlock, 0, 0);
  // One byte short within the block is an error, and the whole record before it is not reported
  // either.
  cutBlock.resize(cutBlock.size() - 1);
  AddRecord(cutSamples, 2);
  AddValues(cutSamples, 2, 2);
  // A cut within the samples is accepted: the values record still gets its offset.
  cutSamples.resize(cutSamples.size() - 1);
  // The claimed samples run far past the end, so the record behind them is not found as a message.
  AddValues(hugeCount, 0, 0xFFFFFFFFu);
  AddRecord(hugeCount, 5);
  const Case cases[] = {
      {"record cut off", cutRecord, IndexResult::kIndexed, 1},
      {"block cut off", cutBlock, IndexResult::kBlockCut, 0},
      {"samples cut off", cutSamples, IndexResult::kIndexed, 2},
      {"count beyond the file", hugeCount, IndexResult::kIndexed, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = head;
    file.insert(file.end(), c.tail.begin(), c.tail.end());
    LogFileIndex index;
    EXPECT_EQ(Index(file, index), c.result) << c.what;
    EXPECT_EQ(index.offsets.size(), c.count) << c.what;
  }
  LogFileIndex index;
  EXPECT_EQ(Index(noMagic, index), IndexResult::kNoLogFile);
  std::vector<uint8_t> shortHeader = Header(kMagicPlcLog);
  // The magic is right, but 2000 bytes cannot hold the 2126-byte header.
  shortHeader.resize(2000);
  EXPECT_EQ(Index(shortHeader, index), IndexResult::kNoLogFile);
}

TEST(LogFileIndex, MessageSpansReachTheNextRecordOrThePresentEnd) {
  std::vector<uint8_t> file = Header(kMagicOldLog);
  AddValues(file, 2, 2);
  AddRecord(file, 5);
  LogFileIndex index;
  ASSERT_EQ(Index(file, index), IndexResult::kIndexed);
  uint64_t offset = 0, length = 0;
  ASSERT_TRUE(MessageSpan(index, 0, file.size(), offset, length));
  EXPECT_EQ(offset, 64u);
  // The span ends where the next record starts, at 64 + 304 = 368.
  EXPECT_EQ(length, 288u + 16);
  ASSERT_TRUE(MessageSpan(index, 1, file.size() + 40, offset, length));
  EXPECT_EQ(length, 16u + 40);  // the file has grown since
  EXPECT_FALSE(MessageSpan(index, 2, file.size(), offset, length));
  // A message with a count beyond its bytes is refused by its length.
  std::vector<uint8_t> cut(file.begin() + 64, file.begin() + 64 + 288 + 8);
  // 296 bytes remain, the head and one sample, while the count of 2 asks for 304.
  EXPECT_GT(RequiredMessageLength(cut.data(), cut.size()), cut.size());
}

TEST(LogHeaderTexts, FirmwareAndPartSerial) {
  EXPECT_EQ(FirmwareText(624), "6.24");
  // The remainder keeps two digits: 605 is 6 and 05.
  EXPECT_EQ(FirmwareText(605), "6.05");
  EXPECT_EQ(FirmwareText(0), "0.00");
  PRO2LOGHEADER h{};
  std::memcpy(h.magic, kMagicPlcLog, 8);
  EXPECT_EQ(PartSerialText(h), "");
  h.plcData[0] = 0x0A;
  h.plcData[3] = 0xFF;
  EXPECT_EQ(PartSerialText(h), "0A0000FF");
  std::memcpy(h.magic, kMagicLog, 8);
  // The same bytes under the other magic give a fixed 30 digits, with the zeros at the end kept.
  EXPECT_EQ(PartSerialText(h), "0A0000FF" + std::string(22, '0'));
  char unterminated[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
  // Without a terminator the given size has to stop the reading.
  EXPECT_EQ(FieldText(unterminated, 8), "12345678");
}
