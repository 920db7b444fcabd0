// Lookups of the data model on one small tree with both sides of a machine:
// "Cell 1" on COM 3 of this computer and "cell 1" in a device-pool folder.
#include <gtest/gtest.h>

#include <cstring>

#include "workspace/model/WorkspaceModel.h"

using namespace itemflags;

namespace {

// Checks how the model finds items by address, position, path text and companion, and how a
// comparison marks the two copies of a machine. Tree builds one model with a machine on a COM port
// and its counterpart in a device-pool folder, and keeps the handles for the tests. The model
// reports to a window object that records status texts and directory messages, so the tests can
// also check what was announced. Tests change flags and marks as they go, so each one builds a
// Tree of its own and the order of its steps matters.
class CWatchingWindows : public CNoWindows {
 public:
  uint32_t shown = kTreeItemNone;
  std::vector<std::wstring> status;
  std::vector<uint32_t> directories;
  uint32_t ShownItem(int* sheetKind) const override {
    *sheetKind = 0;
    return shown;
  }
  void ShowStatus(const std::wstring& text) override { status.push_back(text); }
  void DirectoryChanged(uint32_t machine) override { directories.push_back(machine); }
};

PartRecord Part(const char* name, unsigned number, uint8_t value) {
  PartRecord p{};
  p.record.bytes[14] = 12;  // a kind whose records differ in any byte
  // This byte is what sets two parts of the same name apart: "Fill" holds 2 on the port and 99 in
  // the pool, while the other parts are equal on both sides.
  p.record.bytes[5] = value;
  std::memset(p.record.bytes + 176, ' ', 20);
  std::memcpy(p.record.bytes + 176, name, std::strlen(name));
  p.index = uint8_t(number - 1);
  return p;
}

// Handles of one copy of the machine. Parts 1 and 2 lie in the group with key 0 and part 7 in the
// group with key 5, so that a comparison has one group that differs and one that is equal.
struct Side {
  uint32_t machine, group0, group5, part1, part2, part7, measures;
};

struct Tree {
  // Must stay declared before the model: members are built in this order, and the model gets the
  // address of this object in its constructor.
  CWatchingWindows windows;
  CWorkspaceModel m{&windows};
  uint32_t computer, port, folder;
  Side onPort, inPool;

  Side AddMachine(uint32_t parent, uint32_t type, const char* name, uint8_t node, uint8_t part2Value) {
    DeviceRecord d{};
    std::memset(d.settings.name, ' ', 30);
    std::memcpy(d.settings.name, name, std::strlen(name));
    // The copies get different nodes, 4 and 9, so they can be paired by name but not by address.
    d.settings.address[1] = node;
    // The array is indexed by group key and the bit number is the part number counted from 1, so
    // this marks part 7 of group 5.
    d.marks[5] = 1u << 7;  // an old mark the comparison clears
    Side s;
    // Only the pool copy starts with these rights; the port copy has none.
    uint32_t base = type == kComputers ? 0 : kMayCut | kUserOwned;
    s.machine =
        m.Insert(base | kDevice | type, &d, sizeof(d), parent, kTreeInsertLast, NarrowToLabel(name, 30), 49);
    // The key is bank x 4 + group, both counted from 0: key 5 is bank 1, group 1.
    uint32_t key0 = 0, key5 = 5;
    s.group0 = m.Insert(kGroup | type, &key0, 4, s.machine, kTreeInsertLast, m.GroupLabel(0, 0), 10);
    s.group5 = m.Insert(kGroup | type, &key5, 4, s.machine, kTreeInsertLast, m.GroupLabel(1, 1), 10);
    PartRecord p1 = Part("Root", 1, 1), p2 = Part("Fill", 2, part2Value), p7 = Part("Cap", 7, 3);
    s.part1 = m.Insert(kPart | type, &p1, sizeof(p1), s.group0, kTreeInsertLast, L"0001: Root", 11);
    s.part2 = m.Insert(kPart | type, &p2, sizeof(p2), s.group0, kTreeInsertLast, L"0002: Fill", 11);
    // The label numbers parts through the whole machine at 31 to a group: 5 x 31 + 7 = 162.
    s.part7 = m.Insert(kPart | type, &p7, sizeof(p7), s.group5, kTreeInsertLast, L"0162: Cap", 11);
    s.measures = m.Insert(kMeasureList | type, nullptr, 0, s.machine, kTreeInsertLast, m.Text(64116), 4);
    m.Insert(kAlarmList | type, nullptr, 0, s.machine, kTreeInsertLast, m.Text(64117), 66);
    return s;
  }

  Tree() {
    m.BuildFixedShape();
    ComputerRecord me{};
    me.ipv4 = 0xFFFFFFFF;
    computer = m.Insert(kComputerItem, &me, sizeof(me), m.Workplace(), kTreeInsertFirst, L"Ports", 2);
    PortRecord com{};
    com.ipv4 = 0xFFFFFFFF;
    com.com = 3;
    port = m.Insert(kComPort | kComputers, &com, sizeof(com), computer, kTreeInsertLast, L"COM3", 2);
    onPort = AddMachine(port, kComputers, "Cell 1", 4, 2);
    // The pool machine lies one level down, so lookups that start at the pool have to search
    // inside folders.
    folder = m.NewFolder(m.FindRoot(kDevicePool), L"Hall");
    inPool = AddMachine(folder, kDevicePool, "cell 1", 9, 99);
  }
};

TEST(WorkspaceLookups, ComputersPortsMachinesAndParts) {
  Tree t;
  CWorkspaceModel& m = t.m;
  EXPECT_EQ(m.FindComputerItem(0xFFFFFFFF, 0), t.computer);
  EXPECT_EQ(m.FindComputerItem(0x0100000A, 5551), kTreeItemNone);
  EXPECT_EQ(m.FindPort(0xFFFFFFFF, 0, 3), t.port);
  EXPECT_EQ(m.FindPort(0xFFFFFFFF, 0, 4), kTreeItemNone);
  // The search starts from a computer; given the port itself it finds nothing, although the number
  // matches.
  EXPECT_EQ(m.FindPortItem(t.port, 3), kTreeItemNone);  // no computer
  PortRecord port;
  ComputerRecord computer;
  EXPECT_EQ(m.GetPortOfItem(t.onPort.part7, &port), t.port);
  EXPECT_EQ(uint32_t(port.com), 3u);
  EXPECT_EQ(m.GetComputerOfItem(t.onPort.part7, &computer), t.computer);
  EXPECT_EQ(m.GetPortOfItem(t.inPool.part7), kTreeItemNone);
  EXPECT_EQ(m.GetDeviceOfItem(t.onPort.part7), t.onPort.machine);
  EXPECT_EQ(m.FindMeasureList(t.onPort.machine), t.onPort.measures);

  const uint8_t node9[3] = {0, 9, 0}, node4[3] = {0, 4, 0};
  EXPECT_EQ(m.FindDeviceByAddress(0, node9), t.inPool.machine);  // inside a folder
  EXPECT_EQ(m.FindDeviceByAddress(0, node4), kTreeItemNone);     // the port side is no pool

  PartRecord found;
  EXPECT_EQ(m.FindPart(t.onPort.machine, 1, 1, 7, &found), t.onPort.part7);
  // Part 7 is stored with index 6.
  EXPECT_EQ(int(found.index), 6);
  EXPECT_EQ(m.FindPart(t.onPort.machine, 1, 1, 6), kTreeItemNone);
  unsigned bank, group, number;
  ASSERT_TRUE(m.GetPartPosition(t.onPort.part7, &bank, &group, &number));
  // Puts the three results into one number: bank 1, group 1, part 7 gives 117.
  EXPECT_EQ(bank * 100 + group * 10 + number, 117u);
  m.ChangeFlags(t.onPort.part7, kBusy, 0, true);
  EXPECT_EQ(m.FindPart(t.onPort.machine, 1, 1, 7), kTreeItemNone);  // its transfer runs

  // A part outside any group has no number.
  PartRecord loose = Part("Loose", 4, 0);
  uint32_t poolPart = m.Insert(0x38001000 | kPartPool, &loose, sizeof(loose), m.FindRoot(kPartPool),
                               kTreeInsertLast, L"Loose", 11);
  // The call still succeeds for such a part, so a caller has to look at the number, not at the
  // result, to know whether there is a position.
  ASSERT_TRUE(m.GetPartPosition(poolPart, &bank, &group, &number));
  EXPECT_EQ(number, 0u);
}

TEST(WorkspaceLookups, EveryItemIsFoundByItsPathText) {
  Tree t;
  CWorkspaceModel& m = t.m;
  // A path is the labels from the root below the workplace down to the item, joined by backslashes
  // and put in quotes. The workplace itself has an empty path, as checked below.
  EXPECT_EQ(m.GetItemText(t.inPool.machine), L"\"Z4 pool\\Hall\\cell 1\"");
  EXPECT_EQ(m.GetItemText(t.onPort.part2).substr(0, 22), L"\"Ports\\COM3\\Cell 1\\Sea");
  std::wstring name;
  ASSERT_TRUE(m.GetItemName(t.onPort.part2, name));
  EXPECT_EQ(name, L"Fill");  // the first text line, not the numbered label
  EXPECT_FALSE(m.GetItemName(t.port, name));
  EXPECT_EQ(m.GetItemText(m.Workplace()), L"");
  // Walks the whole tree and turns each item into text and back. This holds only while no two
  // items of the tree share a path, so an item added to Tree needs a label of its own among its
  // siblings.
  for (uint32_t h = m.Store().Tree().GetNextItem(kTreeItemNone, m.Workplace()); h != kTreeItemNone;
       h = m.Store().Tree().GetNextItem(h, m.Workplace()))
    EXPECT_EQ(m.FindItemByPath(m.GetItemText(h)), h) << m.Label(h);
  // The quotes may be left out and letter case does not count.
  EXPECT_EQ(m.FindItemByPath(L"z4 POOL\\hall\\CELL 1"), t.inPool.machine);
  EXPECT_EQ(m.FindItemByPath(L""), kTreeItemNone);
  EXPECT_EQ(m.FindItemByPath(L"\"\""), kTreeItemNone);
  EXPECT_EQ(m.FindItemByPath(L"Z4 pool\\Nowhere"), kTreeItemNone);
}

TEST(WorkspaceLookups, CompanionsAcrossTheTwoSides) {
  Tree t;
  CWorkspaceModel& m = t.m;
  // "Cell 1" and "cell 1" are companions, so names are matched without regard to letter case.
  EXPECT_EQ(m.FindCompanion(t.onPort.machine), t.inPool.machine);
  EXPECT_EQ(t.windows.status.back(), L"Companion part in Z4Pool");
  EXPECT_EQ(m.FindCompanion(t.inPool.machine), t.onPort.machine);
  EXPECT_EQ(t.windows.status.back(), L"Companion part on COM Port");
  EXPECT_EQ(m.FindCompanion(t.onPort.measures), t.inPool.measures);
  // The part's position is its own, not the one the right pane shows.
  t.windows.shown = t.onPort.part1;
  EXPECT_EQ(m.FindCompanion(t.onPort.part7), t.inPool.part7);
  EXPECT_EQ(m.FindCompanion(t.onPort.group0), kTreeItemNone);  // no kind with a companion
  // From here on the flags of the pool side change: a part that is not current, or a machine that
  // is busy, is not offered as a companion even though its name and position still match.
  m.ChangeFlags(t.inPool.part7, kNotCurrent, 0, true);
  EXPECT_EQ(m.FindCompanion(t.onPort.part7), kTreeItemNone);
  m.ChangeFlags(t.inPool.machine, kBusy, 0, true);
  EXPECT_EQ(m.FindCompanion(t.onPort.machine), kTreeItemNone);
}

TEST(WorkspaceLookups, ComparisonMarksBothSidesAndMarkUnchangedClearsThePool) {
  Tree t;
  CWorkspaceModel& m = t.m;
  // Has to come before the comparison, which skips a part that is not current on either side.
  m.ChangeFlags(t.onPort.part1, kNotCurrent, 0, true);
  // Called on a single part, but the whole machine and its companion are compared and marked,
  // including the other group.
  ASSERT_TRUE(m.CompareWithCompanion(t.onPort.part2));
  for (const Side* s : {&t.onPort, &t.inPool}) {
    DeviceRecord r;
    ASSERT_TRUE(m.GetDeviceRecord(s->machine, r, nullptr, nullptr, true));
    EXPECT_EQ(uint32_t(r.marks[0]), 1u << 2);  // part 2 differs; part 1 is not current on one side
    EXPECT_EQ(uint32_t(r.marks[5]), 0u);       // part 7 is equal: its old mark is gone
    EXPECT_EQ(m.Look(s->machine)->overlay, 3);
    EXPECT_EQ(m.Look(s->group0)->overlay, 3);
    EXPECT_EQ(m.Look(s->part2)->overlay, 3);
    EXPECT_EQ(m.Look(s->group5)->overlay, 0);
    EXPECT_EQ(m.Look(s->part7)->overlay, 0);
  }
  // A part that is not current shows 2, not the 3 of a part that differs.
  EXPECT_EQ(m.Look(t.onPort.part1)->overlay, 2);
  // Only the machine on the port sends its directory; only the side whose
  // parts are all current may be copied.
  EXPECT_EQ(t.windows.directories, std::vector<uint32_t>{t.onPort.machine});
  // The port side still has part 1 not current and so lacks the right. The pool side keeps it
  // although it has a part that differs, so a difference alone does not take it away.
  EXPECT_FALSE(m.Flags(t.onPort.machine) & kMayCopy);
  EXPECT_TRUE(m.Flags(t.inPool.machine) & kMayCopy);

  // Works on everything below the item it is given: the machine is reached through its folder,
  // while the copy on the port keeps its mark for part 2.
  m.MarkUnchanged(m.FindRoot(kDevicePool));
  DeviceRecord pool, port;
  m.GetDeviceRecord(t.inPool.machine, pool, nullptr, nullptr, true);
  m.GetDeviceRecord(t.onPort.machine, port, nullptr, nullptr, true);
  EXPECT_EQ(uint32_t(pool.marks[0]), 0u);
  EXPECT_EQ(uint32_t(port.marks[0]), 1u << 2);
  EXPECT_EQ(m.Look(t.inPool.machine)->overlay, 0);
  EXPECT_EQ(m.Look(t.inPool.part2)->overlay, 0);

  // A preset machine is never compared.
  m.ChangeFlags(t.inPool.machine, kPreset, 0, true);
  EXPECT_FALSE(m.CompareWithCompanion(t.inPool.machine));
  // The port copy is refused as well, although only its companion is preset.
  EXPECT_FALSE(m.CompareWithCompanion(t.onPort.machine));
}

}  // namespace
