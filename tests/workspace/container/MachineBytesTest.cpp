// The bytes of the simulated machine's memory, read over its control socket
// before and after what the user does: an edit of one part, left for another
// part, changes that part, its directory entry, the machine's access stamp
// and the marks; a new start with the machine's copy in the Z4 pool changes
// only the marks that really differ from what the machine holds, and a
// start with those marks in place sends nothing. Whatever the program does
// not edit (the machine's network identity on page 2, its address bytes on
// the common page, its gas table) stays as the machine holds it.
#include <fstream>
#include <iterator>

#include "tests/workspace/container/ServerPortsFixture.h"

namespace {

// A range of bytes of the machine's memory (image offsets) allowed to change.
struct Range {
  size_t from, to;  // [from, to)
  const char* what;
};

class MachineBytes : public ServerPorts {
 protected:
  void SetUp() override {
    ServerPorts::SetUp();
    if (!com) return;
    for (const wchar_t* f : {L"Z4Pool.Bin", L"Z4Pool.bak"}) DeleteFileW((folder + f).c_str());
  }
  void TearDown() override {
    ServerPorts::TearDown();
    for (const wchar_t* f : {L"Z4Pool.Bin", L"Z4Pool.bak"}) DeleteFileW((folder + f).c_str());
  }
  // The simulator's memory as a machine image: the banks it has, the
  // identification block and the extension block.
  std::vector<uint8_t> SimImage() {
    std::wstring path = folder + L"sim.image";
    std::string unix(path.begin(), path.end());
    if (unix.size() > 1 && unix[1] == ':') unix = unix.substr(2);
    std::replace(unix.begin(), unix.end(), '\\', '/');
    const std::string reply = z4sim::Ask("{\"cmd\": \"image\", \"path\": \"" + unix + "\"}");
    EXPECT_NE(reply.find("true"), std::string::npos) << reply;
    std::ifstream f(path.c_str(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size(), machineimage::kSize);
    bytes.resize(machineimage::kSize);
    return bytes;
  }
  // Every byte that differs lies in one of the ranges; the identification
  // block's group byte (192), which the server moves on as it selects the
  // groups, does not count. The offsets that changed.
  std::vector<size_t> ExpectChangesOnlyIn(const std::vector<uint8_t>& before,
                                          const std::vector<uint8_t>& after,
                                          const std::vector<Range>& allowed, const char* step) {
    std::vector<size_t> changed;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
      if (before[i] == after[i] || i == machineimage::kIdent + 192) continue;
      changed.push_back(i);
      bool inRange = false;
      for (const Range& r : allowed) inRange |= i >= r.from && i < r.to;
      EXPECT_TRUE(inRange) << step << ": image byte 0x" << std::hex << i << " (bank " << std::dec
                           << i / machineimage::kBankSize << ", group " << i % machineimage::kBankSize / 8192
                           << ", block " << i % 8192 / 256 << ", byte " << i % 256 << ") changed from "
                           << int(before[i]) << " to " << int(after[i]);
    }
    return changed;
  }
  static Range Page(unsigned group, size_t from, size_t to, const char* what) {
    return Range{group * machineimage::kGroupSize + from, group * machineimage::kGroupSize + to, what};
  }
  // The bytes the program does not edit and the simulated machine holds
  // otherwise than a record built from scratch would have them.
  void ExpectOwnBytesKept(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                          const char* step) {
    EXPECT_EQ(Bytes(&after[2 * machineimage::kGroupSize + 3], 12),
              Bytes(&before[2 * machineimage::kGroupSize + 3], 12))
        << step << ": the network identity on page 2";
    EXPECT_EQ(Bytes(&after[4], 3), Bytes(&before[4], 3)) << step << ": the address bytes of the common page";
    EXPECT_EQ(Bytes(&after[8], 80), Bytes(&before[8], 80)) << step << ": the machine's gas table";
  }
};

TEST_F(MachineBytes, AnEditOfOnePartLeftForAnotherChangesOnlyThatPartItsEntryTheStampAndTheMarks) {
  const uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  unsigned key = 0, key2 = 0;
  const uint32_t part = FirstPart(m, machine, &key), other = FirstPart(m, machine, &key2, 1);
  ASSERT_NE(part, kTreeItemNone);
  ASSERT_NE(other, kTreeItemNone);
  PartRecord record{};
  ASSERT_TRUE(m.GetPartRecord(part, record, nullptr, nullptr, true));
  const std::vector<uint8_t> before = SimImage();
  ASSERT_NE(Bytes(&before[2 * machineimage::kGroupSize + 3], 12), std::vector<uint8_t>(12, 0))
      << "the simulated machine has a network identity";

  const size_t sent = LogLines(L"0048 - Transmitted directory to Z4 <").size();
  ASSERT_TRUE(container->SelectItem(part));
  ASSERT_NE(container->RecordView(), nullptr);
  Rename(record, "ONE PART EDITED");
  container->RecordView()->SetData(record.record.bytes);
  ASSERT_TRUE(container->SelectItem(other));
  ASSERT_TRUE(PumpUntil([&] { return Idle(part) && Idle(machine); }, 60000));
  EXPECT_EQ(LogLines(L"0048 - Transmitted directory to Z4 <").size(), sent + 1);
  const std::vector<uint8_t> after = SimImage();

  const size_t block = machineimage::PartOffset(0, key, record.index);
  const std::vector<size_t> changed =
      ExpectChangesOnlyIn(before, after,
                          {{block, block + 256, "the edited part"},
                           Page(key, machineimage::kEntries + record.index,
                                machineimage::kEntries + record.index + 1, "its entry"),
                           Page(0, 159, 176, "the marks and the program's header mark"),
                           Page(2, 159, 175, "the copy of the marks on page 2"),
                           Page(3, 159, 175, "the copy of the marks on page 3"),
                           Page(1, 159, 163, "the last-access stamp"),
                           Page(1, 206, 236, "the last-access user"),
                           Page(1, 246, 256, "the last-access version")},
                          "part edited and left");
  EXPECT_FALSE(changed.empty());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&after[block + 176]), 15), "ONE PART EDITED");
  ExpectOwnBytesKept(before, after, "part edited and left");
  // The other part, shown and left untouched, sends nothing.
  ASSERT_TRUE(container->SelectItem(m.FindAlarmList(machine)));
  PumpUntil([] { return false; }, 1500);
  EXPECT_EQ(LogLines(L"0048 - Transmitted directory to Z4 <").size(), sent + 1);
  EXPECT_EQ(SimImage(), after);
}

TEST_F(MachineBytes, ANewStartWithAPoolCopySendsOnlyTheMarksThatChangedAndThenNothing) {
  uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel* m = &container->Model();
  // The copy in the Z4 pool, its first part renamed there.
  const uint32_t pool = CopyIntoDevicePool(machine);
  ASSERT_NE(pool, kTreeItemNone);
  unsigned key = 0;
  const uint32_t poolPart = FirstPart(*m, pool, &key);
  ASSERT_NE(poolPart, kTreeItemNone);
  PartRecord renamed{};
  uint32_t flags = 0;
  ASSERT_TRUE(m->GetPartRecord(poolPart, renamed, &flags, nullptr, true));
  Rename(renamed, "ONLY IN THE POOL");
  ASSERT_EQ(m->Store().SetItemData(poolPart, flags, sizeof renamed, &renamed), 1);
  container->DestroyWindow();  // File > Exit: the pool is saved
  container = nullptr;

  const std::wstring directory = L"0048 - Transmitted directory to Z4 <";
  const std::wstring marksOnly = L": only the marks of the parts that differ from the Z4 pool changed";
  struct Start {
    const char* what;
    bool sends;
  } const starts[] = {{"first start with the pool copy", true}, {"next start, the marks in place", false}};
  for (const Start& start : starts) {
    const std::vector<uint8_t> before = SimImage();
    const size_t sent = LogLines(directory).size(), marks = LogLines(marksOnly).size();
    OpenContainer();
    machine = WaitForMachine();
    ASSERT_NE(machine, kTreeItemNone) << start.what;
    // The comparison runs once the machine is in: its directory, if any, follows.
    PumpUntil([&] { return LogLines(directory).size() > sent && Idle(machine); }, start.sends ? 60000 : 6000);
    ASSERT_TRUE(PumpUntil([&] { return Idle(machine); }, 60000)) << start.what;
    EXPECT_EQ(LogLines(directory).size(), sent + (start.sends ? 1 : 0)) << start.what << ": " << [&] {
      std::string all;
      for (const std::wstring& l : LogLines(L"")) all += std::string(l.begin(), l.end()) + "\n";
      return all;
    }();
    EXPECT_EQ(LogLines(marksOnly).size(), marks + (start.sends ? 1 : 0)) << start.what;
    const std::vector<uint8_t> after = SimImage();
    const std::vector<size_t> changed =
        ExpectChangesOnlyIn(before, after,
                            {Page(0, 159, 176, "the marks and the program's header mark"),
                             Page(2, 159, 175, "the copy of the marks on page 2"),
                             Page(3, 159, 175, "the copy of the marks on page 3")},
                            start.what);
    EXPECT_EQ(!changed.empty(), start.sends) << start.what << ": " << [&] {
      std::string all;
      for (size_t i : changed)
        all += std::to_string(i) + ":" + std::to_string(before[i]) + "->" + std::to_string(after[i]) + " ";
      return all;
    }();
    ExpectOwnBytesKept(before, after, start.what);
    if (start.sends) {
      // The renamed part's mark is on the machine now.
      unsigned bank = 0, group = 0, number = 0;
      m = &container->Model();
      const uint32_t poolCopy = m->FindCompanion(machine);
      ASSERT_NE(poolCopy, kTreeItemNone);
      const uint32_t p = FirstPart(*m, poolCopy, &key);
      ASSERT_TRUE(m->GetPartPosition(p, &bank, &group, &number));
      uint32_t mask = 0;
      std::memcpy(&mask, &after[machineimage::kMasks + 4 * group], 4);
      EXPECT_TRUE(mask >> number & 1) << "the mark of the part renamed in the pool";
    }
    container->DestroyWindow();
    container = nullptr;
  }
}

}  // namespace
