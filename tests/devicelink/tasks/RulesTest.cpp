// The plain rules of the port tasks: device model, page bytes, retries,
// block names, the queue's order and duplicate rule, group header repair,
// alarm times, measurement samples, scan masks and block ranges.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/protocol/GroupBlocks.h"
#include "devicelink/tasks/DeviceData.h"
#include "devicelink/tasks/DeviceModel.h"
#include "devicelink/tasks/TaskQueue.h"

namespace {

// Byte 183 gives the version as 500 plus its value (122 gives 622), except that 0 stays 0 and 255
// gives 999. From 630 on the kind is byte 128 itself, so 650 with '1' gives '1'; the lower
// versions here give '6', and 999 gives 'A' whatever byte 128 holds. With version 0, byte 118
// decides: 3 gives '5', 0 gives '4'.
TEST(DeviceModelTest, VersionAndKindFromTheIdentificationBlock) {
  struct Case {
    uint8_t firmware, pages, kindByte;
    uint16_t version;
    uint32_t kind;
  } cases[] = {
      {255, 3, '7', 999, 'A'}, {122, 3, '7', 622, '6'}, {129, 3, '7', 629, '6'},
      {130, 3, '7', 630, '7'}, {150, 3, '1', 650, '1'}, {0, 3, '7', 0, '5'},
      {0, 0, '7', 0, '4'},     {1, 0, '8', 501, '6'},
  };
  for (const Case& c : cases) {
    uint8_t id[256] = {};
    id[183] = c.firmware;
    id[118] = c.pages;
    id[128] = c.kindByte;
    DeviceModelInfo m = DeviceModel(id);
    EXPECT_EQ(m.version, c.version) << int(c.firmware);
    EXPECT_EQ(m.kind, c.kind) << int(c.firmware);
  }
}

// On an extended device, pages 0 to 3 of the part blocks become 64 + bank * 4 + page: bank 2, page
// 3 gives 64 + 8 + 3 = 75, and bank 15, page 3 gives 127, the top of that range. Blocks 24 and
// 0x40 lie outside the part blocks and keep their plain page, as does page 8 and any page here of
// a device that is not extended.
TEST(DeviceModelTest, PageBytesOfExtendedDevices) {
  struct Case {
    uint8_t block;
    int bank, page;
    bool extended;
    uint8_t expected;
  } cases[] = {
      {0x20, 0, 0, false, 0},  {0x25, 0, 3, false, 3},   {0x20, 0, 0, true, 64},
      {0x3F, 2, 3, true, 75},  {0xA1, 15, 3, true, 127}, {0x20, 1, 4, true, 132},
      {0x20, 0, 8, true, 8},   {24, 5, 2, true, 2},      {0x40, 3, 1, true, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TaskPageByte(c.block, c.bank, c.page, c.extended), c.expected)
        << int(c.block) << " " << c.bank << " " << c.page;
}

TEST(DeviceModelTest, RetriedCodesAndBlockNames) {
  // Codes 0, 2, 6 and 13 are the ones that do not count as fatal; the other codes below 23 do.
  for (unsigned code = 0; code < 23; ++code)
    EXPECT_EQ(IsFatalError(code), !(code == 0 || code == 2 || code == 6 || code == 13)) << code;
  EXPECT_EQ(DescribeBlock(0, 0, true), L"Welding data");
  EXPECT_EQ(DescribeBlock(11, 0, true), L"Measurement values 3");
  EXPECT_EQ(DescribeBlock(24, 0, true), L"Intermediate");
  EXPECT_EQ(DescribeBlock(26, 0, true), L"Error page 1");
  EXPECT_EQ(DescribeBlock(0xA5, 2, true), L"Group 2 Part 5");
  // Without the extended flag a part block is named as a seam, with 31 seams to a bank: 0x25 is
  // slot 5, and 5 + 2 * 31 = 67. Slot 0 is no seam, so 0x20 keeps the group and part name.
  EXPECT_EQ(DescribeBlock(0x25, 2, false), L"Seam 67");
  EXPECT_EQ(DescribeBlock(0x20, 2, false), L"Group 2 Part 0");
  EXPECT_EQ(DescribeBlock(1, 0, true), L"");
}

// A language's labels name the blocks; a label that asks for other values
// than the block has (a translation with "%s") keeps the built-in one.
TEST(DeviceModelTest, BlockNamesFollowTheLanguageButNeverItsWrongFormats) {
  // The labels are shared by the whole process and stand in the order data, measurement,
  // intermediate, error page, part, seam. A test that sets them must put the built-in ones back
  // with an empty list, or later name checks would read the German ones.
  SetBlockLabels(
      {L"Schwei\u00DFdaten", L"Messwerte %d", L"", L"Fehlerseite %s", L"G%dP%02d", L"Naht %04d %d"});
  EXPECT_EQ(DescribeBlock(0, 0, true), L"Schwei\u00DFdaten");
  EXPECT_EQ(DescribeBlock(11, 0, true), L"Messwerte 3");
  EXPECT_EQ(DescribeBlock(24, 0, true), L"Intermediate");  // empty: the built-in one
  EXPECT_EQ(DescribeBlock(26, 0, true), L"Error page 1");  // %s: the built-in one
  EXPECT_EQ(DescribeBlock(0xA5, 2, true), L"G2P05");
  EXPECT_EQ(DescribeBlock(0x25, 2, false), L"Seam 67");  // one value too many
  SetBlockLabels({});
  EXPECT_EQ(DescribeBlock(0xA5, 2, true), L"Group 2 Part 5");
}

// The record gets its size from the task table, so the code must be one the table knows: the
// lookup result is used unchecked. Network 1 is set because TakeNext clears the node of a task on
// network 0, as the address test below shows.
QueuedTask Task(uint16_t code, uint8_t node = 0, uint32_t id = 0) {
  const porttask::TaskKind* k = porttask::FindTaskKind(code);
  QueuedTask t = MakeTask(code, k->size);
  t.Head()->id = id;
  t.Head()->network = 1;
  t.Head()->node = node;
  return t;
}

// Drains the queue and returns the ids in the order TakeNext hands them out.
std::vector<uint32_t> TakeOrder(CTaskQueue& q) {
  std::vector<uint32_t> ids;
  Z4_COM_TASK copy;
  while (q.TakeNext(1000, copy)) {
    ids.push_back(copy.id);
    // The mark goes on the queue's own record, as copy is only a copy. Without it the next call
    // would hand out the same unfinished task again and the loop would not end.
    q.Find(copy.id)->Head()->done = 1;
  }
  return ids;
}

// The numbers behind the posts are the priorities. Both 255s come first in posting order (3, 5),
// then both 64s (4, 6), then the watch with 20, though it was posted first.
TEST(TaskQueueTest, HigherPriorityFirstAndEqualPrioritiesInPostingOrder) {
  CTaskQueue q;
  std::vector<QueuedTask> dropped;
  bool running = false;
  q.Post(Task(porttask::kWatch, 1, 2), dropped, running);         // 20
  q.Post(Task(porttask::kSendDataFile, 1, 3), dropped, running);  // 255
  q.Post(Task(porttask::kReceivePart, 1, 4), dropped, running);   // 64
  q.Post(Task(porttask::kInitCom, 2, 5), dropped, running);       // 255, after 3
  QueuedTask part = Task(porttask::kReceivePart, 1, 6);
  part.bytes[306] = 1;  // another part: no duplicate
  q.Post(std::move(part), dropped, running);
  EXPECT_TRUE(dropped.empty());
  EXPECT_EQ(TakeOrder(q), (std::vector<uint32_t>{3, 5, 4, 6, 2}));
}

// Task 3 pushes out the pending task 2. Once 3 is taken, posting 4 still moves 3 to dropped, but
// also sets running, which tells the poster that the worker is busy with the task just replaced.
TEST(TaskQueueTest, DuplicatesReplacePendingTasksAndFlagTheRunningOne) {
  CTaskQueue q;
  std::vector<QueuedTask> dropped;
  bool running = false;
  q.Post(Task(porttask::kReceivePart, 3, 2), dropped, running);
  q.Post(Task(porttask::kReceivePart, 3, 3), dropped, running);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(+dropped[0].Head()->id, 2u);
  EXPECT_FALSE(running);
  // Post adds to this list, so it is emptied before each count.
  dropped.clear();
  Z4_COM_TASK copy;
  ASSERT_TRUE(q.TakeNext(0, copy));
  q.Post(Task(porttask::kReceivePart, 3, 4), dropped, running);
  EXPECT_TRUE(running);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(+dropped[0].Head()->id, 3u);
  // A done task is no duplicate: its poster still reads it.
  q.Find(4)->Head()->done = 1;
  dropped.clear();
  running = false;
  q.Post(Task(porttask::kReceivePart, 3, 5), dropped, running);
  EXPECT_TRUE(dropped.empty());
  EXPECT_NE(q.Find(4), nullptr);
}

// Taking a task turns its time-out into a deadline, now + time-out, and sets taken. On network 0
// the node and channel are cleared as well, here 9 and 0x81.
TEST(TaskQueueTest, NetworkZeroAddressesAndDeadlines) {
  CTaskQueue q;
  std::vector<QueuedTask> dropped;
  bool running = false;
  QueuedTask t = Task(porttask::kWatch, 9, 2);
  t.Head()->network = 0;
  t.Head()->channel = 0x81;
  q.Post(std::move(t), dropped, running);
  Z4_COM_TASK copy;
  ASSERT_TRUE(q.TakeNext(5000, copy));
  EXPECT_EQ(+copy.node, 0);
  EXPECT_EQ(+copy.channel, 0);
  EXPECT_EQ(+copy.timeout, 5000u + 0x0FFFFFFF);
  EXPECT_EQ(+q.Find(2)->Head()->taken, 1u);
  // A deadline that would read "none" is moved one tick earlier.
  q.Find(2)->Head()->timeout = 1;
  q.Find(2)->Head()->done = 0;
  ASSERT_TRUE(q.TakeNext(0xFFFFFFFE, copy));
  EXPECT_EQ(+copy.timeout, 0xFFFFFFFEu);
}

// Store writes the worker's copy back over the queued record with the same id. The code stays the
// queue's, or a stop that arrived while the worker held its copy would be overwritten by the old
// watch code. An id that is not queued makes it return false.
TEST(TaskQueueTest, StoreKeepsCodeAndClearsTaken) {
  CTaskQueue q;
  std::vector<QueuedTask> dropped;
  bool running = false;
  q.Post(Task(porttask::kWatch, 1, 7), dropped, running);
  Z4_COM_TASK copy;
  ASSERT_TRUE(q.TakeNext(0, copy));
  q.Find(7)->Head()->code = porttask::kEndWatch;  // StopWatch meanwhile
  copy.error = 9;
  ASSERT_TRUE(q.Store(reinterpret_cast<uint8_t*>(&copy), sizeof copy));
  EXPECT_EQ(+q.Find(7)->Head()->code, porttask::kEndWatch);
  EXPECT_EQ(+q.Find(7)->Head()->error, 9);
  EXPECT_EQ(+q.Find(7)->Head()->taken, 0u);
  copy.id = 99;
  EXPECT_FALSE(q.Store(reinterpret_cast<uint8_t*>(&copy), sizeof copy));
}

// Four group headers that need no repair: group number 3 in byte 1, a 1 in byte 3 and the stamp
// "9Ar" at byte 21. Each case below spoils one thing in them.
struct Headers {
  uint8_t h[4][256] = {};
  Headers() {
    for (auto& b : h) {
      b[1] = 3;
      b[3] = 1;
      memcpy(b + 21, "9Ar", 3);
    }
  }
};

uint8_t kGas[80];

TEST(GroupBlocksTest, RepairTable) {
  // Fills the default gas table with 0x40 to 0x8F, so no byte of it is zero and it cannot be
  // confused with a cleared block.
  for (int i = 0; i < 80; ++i) kGas[i] = uint8_t(0x40 + i);
  struct Case {
    const char* name;
    void (*prepare)(Headers&);
    unsigned version;
    uint8_t network;
    uint32_t mask;
  } cases[] = {
      {"sound", [](Headers&) {}, 1400, 0, 0},
      {"unknown version", [](Headers&) {}, 0, 0, groupblocks::kUnknownVersion},
      {"no gas table", [](Headers& x) { x.h[0][21] = 0; }, 1400, 0, groupblocks::kGasTable},
      {"second block holds the default gas", [](Headers& x) { memcpy(x.h[1] + 8, kGas, 8); },
       1400, 0, groupblocks::kSecondBlockCleared},
      {"second block without stamp", [](Headers& x) { x.h[1][22] = 'x'; }, 1400, 0,
       groupblocks::kSecondStampSaved},
      {"old data", [](Headers&) {}, 1299, 0, groupblocks::kOldDataVersion},
      {"group number 0", [](Headers& x) { x.h[2][1] = 0; }, 1400, 1, groupblocks::kGroupNumber},
      {"group number 32", [](Headers& x) { x.h[0][1] = 32; }, 1400, 1, groupblocks::kGroupNumber},
  };
  // Each row starts from sound headers, so the mask must show just the repair that its one change
  // calls for.
  for (const Case& c : cases) {
    Headers x;
    c.prepare(x);
    uint32_t m = RepairGroupBlocks(x.h[0], x.h[1], x.h[2], x.h[3], c.network, 5, 0x81, c.version,
                                   kGas);
    EXPECT_EQ(m, c.mask) << c.name;
    // With an unknown version only the mask is checked, not the header bytes.
    if (m == groupblocks::kUnknownVersion) continue;
    // Group numbers run from 1 to 31, so both 0 and 32 must have been replaced.
    for (auto& b : x.h) EXPECT_TRUE(b[1] >= 1 && b[1] <= 31) << c.name;
    EXPECT_EQ(x.h[0][4], c.network) << c.name;
    // Node 5 is passed in every row, but on network 0 the header must hold node 0.
    EXPECT_EQ(x.h[0][5], c.network ? 5 : 0) << c.name;
  }
}

TEST(GroupBlocksTest, GasTableRepairStampsEveryHeader) {
  Headers x;
  // Bytes 8 to 87 include the stamp at 21, so clearing the table removes the stamp too. The repair
  // must put the default table back, clear bytes 159 to 174 and set byte 175 to 0x80 in all four
  // headers, not just the first.
  memset(x.h[0] + 8, 0, 80);
  memset(x.h[0] + 159, 0x33, 16);
  x.h[0][3] = 0;
  uint32_t m = RepairGroupBlocks(x.h[0], x.h[1], x.h[2], x.h[3], 0, 0, 0, 1400, kGas);
  EXPECT_EQ(m, groupblocks::kGasTable);
  EXPECT_EQ(memcmp(x.h[0] + 8, kGas, 80), 0);
  for (int i = 159; i < 175; ++i) EXPECT_EQ(x.h[0][i], 0);
  for (auto& b : x.h) EXPECT_EQ(b[175], 0x80);
  EXPECT_EQ(x.h[0][3], 1);
  // The saved second stamp: bytes 21-32 move to 163-174.
  Headers y;
  memcpy(y.h[1] + 21, "OLDSTAMP1234", 12);
  RepairGroupBlocks(y.h[0], y.h[1], y.h[2], y.h[3], 0, 0, 0, 1400, kGas);
  EXPECT_EQ(memcmp(y.h[1] + 163, "OLDSTAMP1234", 12), 0);
  EXPECT_EQ(memcmp(y.h[1] + 21, "9Ar", 3), 0);
}

// Copies the number bytewise in the machine's own order, so p needs no alignment.
void PutU32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// An alarm's time is now minus the device clock plus the alarm's own clock value, in seconds. With
// the clock at 1000, a value of 940 lies 60 seconds back, 1005 lies 5 seconds ahead, and 0 counts
// as 1000 seconds back.
TEST(AlarmTest, TimesRelativeToTheDeviceClock) {
  const uint64_t now = 133000000000000000ull;
  uint8_t codes[256] = {}, times[256] = {};
  PutU32(codes + 0, 0x101);
  PutU32(codes + 4, 0x202);
  PutU32(codes + 8, 0x303);
  PutU32(codes + 16, 0x505);  // after the end of the list
  PutU32(times + 0, 1000 - 60);
  PutU32(times + 4, 1000 + 5);
  PutU32(times + 8, 0);
  AlarmEntry e[64];
  // The zero code at byte 12 ends the list, so the code at byte 16 is not reached.
  ASSERT_EQ(BuildAlarmList(codes, times, now, 1000, 0, e), 3u);
  EXPECT_EQ(+e[0].time, now - 60 * kFileTimePerSecond);
  EXPECT_EQ(+e[1].time, now + 5 * kFileTimePerSecond);
  EXPECT_EQ(+e[2].time, now - 1000 * kFileTimePerSecond);
  EXPECT_EQ(+e[2].code, 0x303u);
  // A time that comes out as exactly 0 takes the base.
  EXPECT_EQ(AlarmTime(1000 * kFileTimePerSecond, 0, 1000), 1000 * kFileTimePerSecond);
  // Old firmware: every alarm at the time of reading, the bank in bits 5-7.
  ASSERT_EQ(BuildAlarmList(codes, nullptr, now, 1000, 5, e), 4u);
  // Without a time block a zero code is passed over instead of ending the list, so e[3] is the
  // code from byte 16. Bank 5 adds 5 << 5 = 0xA0, which turns 0x101 into 0x1A1.
  EXPECT_EQ(+e[0].time, now);
  EXPECT_EQ(+e[0].code, 0x1A1u);
  EXPECT_EQ(+e[3].code, 0x5A5u);
}

TEST(MeasureTest, SamplesFixedAndCollected) {
  uint8_t id[256] = {};
  id[183] = 50;  // old firmware
  id[115] = 2;
  id[82] = 3;
  uint8_t s[8] = {1, 2, 3, 4, 5, 0, 0, 0xFC};
  // For this old firmware the part comes from byte 82 of the identification block and the bank
  // from byte 115. The low three bits of byte 4 and the top six of byte 7 must survive.
  FixSample(s, id);
  EXPECT_EQ(SamplePart(s), 3);
  EXPECT_EQ(s[4] & 7, 5);
  EXPECT_EQ(SampleBank(s), 2);
  EXPECT_EQ(s[7] & 0xFC, 0xFC);
  uint8_t buf[64] = {};
  buf[3] = 1;
  buf[8 + 7] = 1;
  // One nonzero byte anywhere in its eight makes a sample count, even the last one; the six
  // all-zero samples behind do not.
  EXPECT_EQ(CountSamples(buf, 8), 2);
  CMeasureRecord r;
  EXPECT_EQ(r.Part(), 0xFF);
  r.Restart(3, 0, 77);
  for (int i = 0; i < 300; ++i) r.Append(s);
  EXPECT_EQ(r.Count(), 300u);
  // Room starts at 32 samples and grows by 256: 32 + 256 = 288 is too little for 300, so it grows
  // twice, to 544. Size counts only the samples held, 270 + 2400 bytes.
  EXPECT_EQ(r.Capacity(), 32u + 256u + 256u);
  EXPECT_EQ(r.Size(), 270u + 300 * 8);
}

TEST(ScanMaskTest, WalkPadAndRetryMarks) {
  // Masks are filled up with '0' to 512 characters; a null mask counts as empty.
  std::string m = PadMask(std::string(300, '1').c_str());
  EXPECT_EQ(m.size(), 512u);
  EXPECT_EQ(m.find('0'), 300u);
  std::string w = PadMask("");
  w[6] = '1';
  w[18] = '1';
  w[40] = '2';
  // The search begins at the given index and wraps round at the end. A watch looks for '1' only,
  // so from 19 it passes the '2' at 40 and comes back to 6, while a scan also stops at retry
  // marks.
  EXPECT_EQ(NextWatchIndex(w.c_str(), 0), 6);
  EXPECT_EQ(NextWatchIndex(w.c_str(), 7), 18);
  EXPECT_EQ(NextWatchIndex(w.c_str(), 19), 6);
  EXPECT_EQ(NextScanIndex(w.c_str(), 19), 40);
  EXPECT_EQ(NextScanIndex(w.c_str(), 511), 6);
  EXPECT_EQ(NextScanIndex(PadMask(nullptr).c_str(), 0), -1);
  // A failed address goes from '1' to '2' to '3' and then to '0', so it is dropped after its third
  // try.
  EXPECT_EQ(NextRetryMark('1'), '2');
  EXPECT_EQ(NextRetryMark('2'), '3');
  EXPECT_EQ(NextRetryMark('3'), '0');
  // An index is node * 2, plus 1 for channel 0x81: node 5 on that channel is 5 * 2 + 1 = 11.
  EXPECT_EQ(IndexNode(11), 5);
  EXPECT_EQ(IndexChannel(11), 0x81);
  EXPECT_EQ(AddressIndex(5, 0x81), 11);
}

// The return value says whether the header was changed, and old receives the former network, node
// and channel. A second call with the same address finds nothing to change. An address on network
// 0 leaves the header alone, even where the nodes differ.
TEST(ScanMaskTest, HeaderAddressStamp) {
  uint8_t h[256] = {};
  h[4] = 1;
  h[5] = 7;
  h[6] = 0x81;
  uint8_t old[3];
  Z4_DEV_ADDR a = MakeDevAddr(1, 5, 0x81, 0, 0x20, 2000);
  EXPECT_TRUE(StampHeaderAddress(h, a, old));
  EXPECT_EQ(old[1], 7);
  EXPECT_EQ(h[5], 5);
  EXPECT_EQ(h[6], 0x81);
  EXPECT_FALSE(StampHeaderAddress(h, a, old));
  a.network = 0;
  h[5] = 9;
  EXPECT_FALSE(StampHeaderAddress(h, a, old));
  EXPECT_EQ(h[5], 9);
}

// In these rows option 4 is kept only on port type 6 and option 2 only from version 618 on: 0x0F
// at 617 on port type 3 loses both and leaves 0x09.
TEST(WatchRulesTest, OptionsPerDeviceAndWhichFailuresLoseIt) {
  struct Options {
    uint8_t in;
    unsigned version;
    uint32_t portType;
    uint8_t out;
  } options[] = {
      {0x0F, 650, 3, 0x0B}, {0x0F, 617, 3, 0x09}, {0x0F, 618, 6, 0x0F}, {0x0F, 0, 6, 0x0D},
  };
  for (const Options& c : options)
    EXPECT_EQ(+AdjustWatchOptions(c.in, c.version, c.portType), +c.out) << c.version << " " << c.portType;
  // A time-out or a device's own answer loses the device; the port's own
  // faults and unsupported instructions keep it.
  for (unsigned e : {1u, 6u, 8u, 12u, 15u, 16u, 20u}) EXPECT_TRUE(LosesWatchedDevice(e)) << e;
  for (unsigned e : {0u, 2u, 3u, 4u, 9u, 10u, 13u}) EXPECT_FALSE(LosesWatchedDevice(e)) << e;
  for (uint32_t code : {0x10000u, 0x200000u, 0x800000u, 0x80000000u}) EXPECT_TRUE(AlarmHasValues(code));
  // 0x7F5EFFFF has every bit set except the four tested above, so no other bit may count.
  EXPECT_FALSE(AlarmHasValues(0x7F5EFFFFu));
}

TEST(WatchRulesTest, DeviceNameOfAGroupHeader) {
  struct Case {
    const char* field;
    const char* name;
  } cases[] = {{"Cell 4 robot", "Cell 4 robot"}, {"", ""}, {"A  b", "A  b"},
               {"123456789012345678901234567890", "123456789012345678901234567890"}};
  for (const Case& c : cases) {
    uint8_t header[256] = {};
    // The name field is the 30 bytes from 129 to 158, padded with spaces. Trailing spaces are cut
    // and inner ones kept. The 'X' right behind the field would show in the full-length name if
    // the read went one byte too far.
    memset(header + 129, ' ', 30);
    memcpy(header + 129, c.field, strlen(c.field));
    header[159] = 'X';
    char name[31];
    HeaderDeviceName(header, name);
    EXPECT_STREQ(name, c.name);
  }
}

// A page has 32 slots, and the third argument counts on from the first page and slot. From page 8,
// slot 4, number 241 is slot 245 = 7 * 32 + 21, hence page 15, slot 21.
TEST(BlockRangeTest, SlotsRunIntoTheNextPageAndMarkersAreKnown) {
  EXPECT_EQ(RangeBlock(8, 4, 0).page, 8);
  EXPECT_EQ(RangeBlock(8, 4, 27).page, 8);
  EXPECT_EQ(RangeBlock(8, 4, 27).slot, 31);
  EXPECT_EQ(RangeBlock(8, 4, 28).page, 9);
  EXPECT_EQ(RangeBlock(8, 4, 28).slot, 0);
  RangePosition last = RangeBlock(8, 4, 241);
  EXPECT_EQ(last.page, 15);
  EXPECT_EQ(last.slot, 21);
  RangePosition fwLast = RangeBlock(0x20, 0, 503);
  EXPECT_EQ(fwLast.page, 0x20 + 15);
  EXPECT_EQ(fwLast.slot, 23);
  EXPECT_TRUE(IsMarkerBlock(RangeBlock(0x20, 0, 3)));
  EXPECT_TRUE(IsMarkerBlock({8, 0}));
  EXPECT_FALSE(IsMarkerBlock(RangeBlock(8, 4, 28)));
  // A count above the total, 246 of 242, must still stop at the end value 100.
  EXPECT_DOUBLE_EQ(RangeProgress(0, 100, 246, 242), 100.0);
  EXPECT_DOUBLE_EQ(RangeProgress(68, 100, 0, 242), 68.0);
}

// MakeTask gets its size from this table, and the Collector copies finished tasks by it, so a
// wrong size would cut a record short or read past its end.
TEST(RecordSizesTest, EveryTaskCodeHasItsRecordSize) {
  struct Case {
    uint16_t code;
    uint32_t size;
  } cases[] = {{0x00FF, 306},    {0x8000, 525110}, {0x8001, 525110}, {0x8003, 16692},
               {0x8004, 309},    {0x8005, 309},    {0x8006, 1082},   {0x8007, 306},
               {0x8008, 21334},  {0x8009, 21334},  {0x800A, 65842},  {0x800B, 310},
               {0x080D, 393526}};
  for (const Case& c : cases) {
    ASSERT_NE(porttask::FindTaskKind(c.code), nullptr) << c.code;
    EXPECT_EQ(porttask::FindTaskKind(c.code)->size, c.size) << c.code;
  }
  EXPECT_EQ(porttask::FindTaskKind(0x8002), nullptr);
  EXPECT_EQ(porttask::FindTaskKind(0x8008)->timeout, porttask::kNoTimeout);
}

}  // namespace
