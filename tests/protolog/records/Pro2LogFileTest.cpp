// Log file bytes: the three headers placed by offset, records with their
// measurement blocks, files cut off anywhere, and the files a Python peer
// reads and writes.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "protolog/records/Pro2LogFile.h"
#include "tests/support/TestPaths.h"

namespace {

// Low byte first, written by shifts so that the image does not depend on the structs under test:
// 123456 becomes 40 E2 01 00.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A header image laid out by hand.
std::vector<uint8_t> HeaderImage(const char* magic, size_t size) {
  // The offsets are written out here so that a shifted struct member shows up in the tests:
  // version at 8, device name at 16, part number at 48, COM at 63, serial at 64, firmware at 68,
  // time at 70 and PLC data from 78 to 2125. The shortest header ends before the serial.
  std::vector<uint8_t> b(size, 0);
  std::memcpy(b.data(), magic, 8);
  std::memcpy(b.data() + 8, "3.2.0.0", 8);
  std::memcpy(b.data() + 16, "Z4-CELL", 8);
  // Fifteen characters and no ending zero, as the COM byte follows at once. The part number is
  // therefore compared with memcmp and not as a string.
  for (int i = 0; i < 15; ++i) b[48 + i] = uint8_t('A' + i);
  b[63] = 7;
  if (size >= 78) {
    Put32(b, 64, 123456);
    b[68] = 624 & 0xFF, b[69] = 624 >> 8;
    Put64(b, 70, 0x01DC000011112222ull);
  }
  // Each byte holds the low 8 bits of its own offset: plcData[0] is 78, and plcData[2047] at
  // offset 2125 is 77.
  if (size == 2126)
    for (size_t i = 78; i < 2126; ++i) b[i] = uint8_t(i);
  return b;
}

TEST(Pro2LogFile, ThreeHeaderVersions) {
  struct Case {
    const char* magic;
    size_t size;
  } cases[] = {{"PRO2LOG3", 2126}, {"Z4PR2LOG", 78}, {"Z4TOOLOG", 64}};
  for (const auto& c : cases) {
    std::vector<uint8_t> image = HeaderImage(c.magic, c.size);
    // A byte that belongs to the records, so the header's length has to come from the magic and
    // not from the size of the input.
    image.push_back(0x55);  // the first record's first byte
    PRO2LOGHEADER h;
    size_t used = 0;
    ASSERT_TRUE(ParsePro2LogHeader(image.data(), image.size(), h, used)) << c.magic;
    EXPECT_EQ(used, c.size);
    EXPECT_STREQ(h.version, "3.2.0.0");
    EXPECT_STREQ(h.deviceName, "Z4-CELL");
    EXPECT_EQ(h.com, 7);
    EXPECT_EQ(std::memcmp(h.partNumber, "ABCDEFGHIJKLMNO", 15), 0);
    const bool extended = c.size >= 78;
    // The unary plus passes a copy of the value. EXPECT_EQ binds its arguments by reference, which
    // members of packed structs do not allow.
    EXPECT_EQ(+h.serial, extended ? 123456u : 0u);
    EXPECT_EQ(+h.firmware, extended ? 624 : 0);
    EXPECT_EQ(+h.partTime, extended ? 0x01DC000011112222ull : 0u);
    if (c.size == 2126) {
      EXPECT_EQ(h.plcData[0], 78);
      EXPECT_EQ(h.plcData[2047], uint8_t(2125));
    } else {
      // The two shorter headers have no PLC data of their own, so the parser fills it from the
      // part number and leaves a zero behind the 15 characters.
      EXPECT_EQ(std::memcmp(h.plcData, "ABCDEFGHIJKLMNO", 15), 0);
      EXPECT_EQ(h.plcData[15], 0);
    }
    // The 64-byte header is left out of the comparison; the other two must come back byte for
    // byte.
    if (c.size != 64) {
      EXPECT_EQ(Pro2LogHeaderBytes(h), std::vector<uint8_t>(image.begin(), image.end() - 1));
    }
    // Shorter than its own header, or no magic: no log file.
    EXPECT_FALSE(ParsePro2LogHeader(image.data(), c.size - 1, h, used));
    // The successful call above left the header's size here, so a failure has to set it back to 0.
    EXPECT_EQ(used, 0u);
  }
  // The full size with an unknown magic, so only the magic can be the reason for the refusal.
  std::vector<uint8_t> other = HeaderImage("PRO2LOG4", 2126);
  PRO2LOGHEADER h;
  size_t used;
  EXPECT_FALSE(ParsePro2LogHeader(other.data(), other.size(), h, used));
}

PRO2LOGREC Rec(uint8_t kind, uint8_t code, uint64_t time) {
  PRO2LOGREC r{};
  r.time = time;
  r.kind = kind;
  r.groupBank = 1 + 4 * 2;
  r.part = 17;
  r.code = code;
  r.com = 3;
  return r;
}

// The layout that the offsets in the next tests rely on: header 0-77, start record at 78, values
// record at 94, its block at 110, three samples of 8 bytes at 382, end record at 406, 422 bytes in
// all.
std::vector<uint8_t> SampleFile() {
  PRO2LOGHEADER h{};
  std::memcpy(h.magic, kMagicLog, 8);
  std::vector<uint8_t> file = Pro2LogHeaderBytes(h);
  AppendPro2LogRecord(file, Rec(kRecSeamStart, 0, 100));
  PRO2MEASUREBLOCK block{};
  block.flags = 0x1234;
  block.record[0] = 9;
  std::vector<Z4MESSWERT> samples(3);
  for (int i = 0; i < 3; ++i) samples[i].bytes[0] = uint8_t(i + 1);
  AppendPro2LogValues(file, Rec(kRecValues, 0, 200), block, samples.data(), 3);
  AppendPro2LogRecord(file, Rec(kRecSeamEnd, 0, 300));
  return file;
}

TEST(Pro2LogFile, WalksRecordsAndBlocks) {
  const std::vector<uint8_t> file = SampleFile();
  ASSERT_EQ(file.size(), 78u + 16 + 16 + 272 + 24 + 16);
  CPro2LogFileWalker walker(file.data(), file.size(), 78);
  Pro2LogEntry e;
  ASSERT_TRUE(walker.Next(e));
  EXPECT_EQ(e.record.kind, kRecSeamStart);
  EXPECT_FALSE(e.hasBlock);
  ASSERT_TRUE(walker.Next(e));
  ASSERT_TRUE(e.hasBlock);
  // The block was passed with a count of 0; AppendPro2LogValues put the number of samples into it.
  EXPECT_EQ(+e.block.count, 3u);
  EXPECT_EQ(+e.block.flags, 0x1234);
  // The first byte of the third sample: two samples of 8 bytes come before it.
  EXPECT_EQ(e.samples[16], 3);
  ASSERT_TRUE(walker.Next(e));
  EXPECT_EQ(+e.record.time, 300u);
  EXPECT_FALSE(walker.Next(e));
  // The walk ended exactly at the end of the file. Next returns false for a cut file as well, so
  // only Cut tells the two apart.
  EXPECT_FALSE(walker.Cut());
}

TEST(Pro2LogFile, CutFilesEndTheWalk) {
  const std::vector<uint8_t> file = SampleFile();
  // Cut inside each piece: the first record, the values record, its block,
  // its samples, the last record.
  struct Case {
    size_t size;
    // The records Next returns before the cut. A values record counts only when its block and all
    // its samples are there: with 23 of the 24 sample bytes the walk still ends after the first
    // record.
    int whole;
  } cases[] = {{78 + 15, 0}, {78 + 16 + 8, 1}, {78 + 32 + 271, 1}, {78 + 32 + 272 + 23, 1},
               {file.size() - 1, 2}};
  for (const auto& c : cases) {
    CPro2LogFileWalker walker(file.data(), c.size, 78);
    Pro2LogEntry e;
    int n = 0;
    while (walker.Next(e)) ++n;
    EXPECT_EQ(n, c.whole) << c.size;
    EXPECT_TRUE(walker.Cut()) << c.size;
  }
}

// A count read from the file must be checked before it is used as a length. 0x20000000 samples of
// 8 bytes are 2^32 bytes, which is 0 in 32-bit arithmetic and would pass a check done that way.
TEST(Pro2LogFile, SampleCountsAreBoundedByTheBytesLeft) {
  std::vector<uint8_t> file = SampleFile();
  // The values record holds 3 samples and a 16-byte record follows: 5
  // samples take exactly the bytes left, more cannot be there.
  struct Case {
    uint32_t count;
    int whole;
    bool cut;
  } cases[] = {{0xFFFFFFFFu, 1, true}, {0x20000000u, 1, true}, {6, 1, true}, {4, 2, true},
               {5, 2, false}};
  for (const auto& c : cases) {
    // The count is the first field of the block at offset 110. Behind the block are 40 bytes: 5
    // samples use them up along with the end record, so the walk ends uncut, while 4 samples leave
    // 8 bytes, too few for a record.
    Put32(file, 78 + 32, c.count);
    CPro2LogFileWalker walker(file.data(), file.size(), 78);
    Pro2LogEntry e;
    int n = 0;
    while (walker.Next(e)) ++n;
    EXPECT_EQ(n, c.whole) << c.count;
    EXPECT_EQ(walker.Cut(), c.cut) << c.count;
  }
}

std::filesystem::path PeerDir() {
  return std::filesystem::path(z4test::BinaryPath("test-results/peer/protolog_records"));
}

// A file that cannot be opened gives an empty vector, not an error, so callers have to check for
// it.
std::vector<uint8_t> Load(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Save(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // ASSERT_TRUE returns from this helper only; the calling test goes on.
  ASSERT_TRUE(out.good()) << p.string();
}

// Both kinds that the program writes, for the Python reader.
TEST(Pro2LogFile, WritesFilesForThePeer) {
  std::filesystem::create_directories(PeerDir());
  PRO2LOGHEADER h{};
  std::memcpy(h.magic, kMagicPlcLog, 8);
  std::memcpy(h.version, "3.2.0.0", 8);
  std::memcpy(h.deviceName, "WELDER 12", 10);
  for (int i = 0; i < 20; ++i) h.plcData[i] = uint8_t('0' + i % 10);
  // The part number repeats the first 15 of the 20 PLC data bytes, "012345678901234".
  std::memcpy(h.partNumber, h.plcData, 15);
  h.com = 5;
  h.serial = 4711;
  h.firmware = 631;
  h.partTime = 133500000000000000ull;
  std::vector<uint8_t> plc = Pro2LogHeaderBytes(h);
  std::vector<uint8_t> records = SampleFile();
  // Drops the 78-byte header of the sample file, so the same records can follow either kind of
  // header.
  records.erase(records.begin(), records.begin() + 78);
  plc.insert(plc.end(), records.begin(), records.end());
  Save(PeerDir() / "written_plc.log", plc);

  // Only the magic changes. Pro2LogHeaderBytes chooses the length by it, so the same values now
  // give 78 bytes without the PLC data.
  std::memcpy(h.magic, kMagicLog, 8);
  std::vector<uint8_t> plain = Pro2LogHeaderBytes(h);
  plain.insert(plain.end(), records.begin(), records.end());
  Save(PeerDir() / "written_plain.log", plain);
}

// The files the Python writer made (tests/protolog/records/check_logfiles.py write).
TEST(Pro2LogFile, ReadsThePeersFiles) {
  const std::vector<uint8_t> old = Load(PeerDir() / "python_old.log");
  ASSERT_FALSE(old.empty()) << "the Python writer runs first (fixture protolog_peer_files)";
  PRO2LOGHEADER h;
  size_t used = 0;
  ASSERT_TRUE(ParsePro2LogHeader(old.data(), old.size(), h, used));
  EXPECT_EQ(used, 64u);
  EXPECT_STREQ(h.deviceName, "PYTHON Z4");
  EXPECT_EQ(+h.serial, 0u);
  EXPECT_EQ(+h.firmware, 0);
  EXPECT_EQ(+h.partTime, 0u);
  // An old header has no PLC data, so these bytes come from its part number.
  EXPECT_EQ(std::memcmp(h.plcData, "PN-000000000042", 15), 0);
  CPro2LogFileWalker walker(old.data(), old.size(), used);
  Pro2LogEntry e;
  std::vector<uint8_t> kinds;
  uint32_t samples = 0;
  while (walker.Next(e)) {
    kinds.push_back(e.record.kind);
    if (e.hasBlock) samples += e.block.count;
  }
  EXPECT_FALSE(walker.Cut());
  EXPECT_EQ(kinds, (std::vector<uint8_t>{8, 2, 1, 5}));
  EXPECT_EQ(samples, 5u);

  const std::vector<uint8_t> cut = Load(PeerDir() / "python_cut.log");
  ASSERT_TRUE(ParsePro2LogHeader(cut.data(), cut.size(), h, used));
  EXPECT_EQ(used, 2126u);
  // The last byte of the long header, which shows that the PLC data was read in full length.
  EXPECT_EQ(h.plcData[2047], 0xEE);
  CPro2LogFileWalker cutWalker(cut.data(), cut.size(), used);
  int n = 0;
  while (cutWalker.Next(e)) ++n;
  // One whole record comes before the cut, and it is still delivered.
  EXPECT_EQ(n, 1);
  EXPECT_TRUE(cutWalker.Cut());
}

}  // namespace
