// A machine on its port against its copy of the same name in the device
// pool, through the real server and the simulated machine: a whole-machine
// receive marks the parts that differ on both sides, the sheet of such a part
// marks the cells that differ from the pool's part, Apply stores the sheet
// onto the pool's part, and "Mark Subitems Unchanged" clears the pool's marks;
// the machine gets each change of its own marks.
#include "resources/ids/treemenus.h"
#include "tests/workspace/container/ServerPortsFixture.h"
#include "welddata/record/WeldRecord.h"
#include "welddata/sheet/DispRect.h"

namespace {

constexpr int kOverlayDiffers = 3;

class Companion : public ServerPorts {
 protected:
  // The pool normalises some bytes of the parts it takes in; the copy gets
  // the port's parts exactly.
  void TakeThePortsParts(uint32_t pool, uint32_t machine) {
    CWorkspaceModel& m = container->Model();
    for (uint32_t g : m.Children(pool))
      for (uint32_t p : m.Children(g)) {
        unsigned b = 0, gr = 0, n = 0;
        PartRecord mine{}, theirs{};
        uint32_t flags = 0;
        if (!m.GetPartPosition(p, &b, &gr, &n) || !m.GetPartRecord(p, mine, &flags, nullptr, true) ||
            m.FindPart(machine, b, gr, n, &theirs) == kTreeItemNone)
          continue;
        std::memcpy(mine.record.bytes, theirs.record.bytes, 256);
        ASSERT_EQ(m.Store().SetItemData(p, flags, sizeof mine, &mine), 1);
      }
  }
  int Overlay(uint32_t item) {
    const ItemLook* look = container->Model().Look(item);
    return look ? look->overlay : -1;
  }
  // The first visible cell of the sheet marked as differing from the
  // reference copy; -1 when none is.
  int DifferingCell(CSchweissView* view) {
    const std::vector<DispRect>& cells = view->Sheet().Cells();
    for (size_t i = 0; i < cells.size(); ++i) {
      const DispRect& c = cells[i];
      if ((c.state & State::Visible) && (c.state & State::ChangedAgainstReference) && c.span - c.column > 6 &&
          c.rowSpan - c.row > 6)
        return int(i);
    }
    return -1;
  }
};

TEST_F(Companion, AReceivedMachineIsMarkedAgainstItsPoolCopyWhichApplyAndMarkUnchangedSettle) {
  uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();

  // The pool's copy of the machine, its first part renamed.
  const uint32_t poolTop = m.FindRoot(itemflags::kDevicePool);
  const uint32_t pool = CopyIntoDevicePool(machine);
  ASSERT_NE(pool, kTreeItemNone);
  // Only the renamed part differs.
  TakeThePortsParts(pool, machine);
  m.MarkUnchanged(pool);
  unsigned key = 0;
  const uint32_t poolPart = FirstPart(m, pool, &key);
  ASSERT_NE(poolPart, kTreeItemNone);
  unsigned bank = 0, group = 0, number = 0;
  ASSERT_TRUE(m.GetPartPosition(poolPart, &bank, &group, &number));
  PartRecord renamed{};
  uint32_t partFlags = 0;
  ASSERT_TRUE(m.GetPartRecord(poolPart, renamed, &partFlags, nullptr, true));
  Rename(renamed, "POOL COPY");
  ASSERT_EQ(m.Store().SetItemData(poolPart, partFlags, sizeof renamed, &renamed), 1);
  EXPECT_FALSE(m.HasDifferenceMarks(poolTop));
  // The machine's own copy of that part holds a value that the sheet shows
  // normalised (no gas quantity, shown as 5.0 l/min), as an older machine may.
  PartRecord onMachine{};
  ASSERT_NE(m.FindPart(machine, bank, group, number, &onMachine), kTreeItemNone);
  std::vector<uint8_t> block = SimBlock(int(key), 0x21 + onMachine.index);
  block[Off::GasQuantity] = 0;
  PutSimBlock(int(key), 0x21 + onMachine.index, block.data());

  // The whole machine received as the user asks for it.
  ASSERT_TRUE(container->SelectItem(machine));
  ASSERT_TRUE(Enabled(ID_RECEIVE));
  Command(ID_RECEIVE);
  ASSERT_TRUE(
      PumpUntil([&] { return ReceivedMachine() != kTreeItemNone && ReceivedMachine() != machine; }, 180000))
      << "the received machine replaces the node";
  machine = ReceivedMachine();
  // The differing part is marked on both sides, no other part is.
  const uint32_t portPart = m.FindPart(machine, bank, group, number);
  ASSERT_NE(portPart, kTreeItemNone);
  EXPECT_EQ(Overlay(portPart), kOverlayDiffers);
  EXPECT_EQ(Overlay(poolPart), kOverlayDiffers);
  for (uint32_t g : m.Children(machine))
    for (uint32_t p : m.Children(g))
      if (p != portPart) EXPECT_NE(Overlay(p), kOverlayDiffers) << m.Label(p);
  EXPECT_TRUE(m.HasDifferenceMarks(poolTop));

  // The port's part on the sheet: the cells that differ from the pool's
  // part are marked, and Apply is offered.
  ASSERT_TRUE(container->SelectItem(portPart));
  PumpUntil([] { return false; }, 300);
  CSchweissView* view = container->RecordView();
  ASSERT_NE(view, nullptr);
  const int cell = DifferingCell(view);
  ASSERT_GE(cell, 0) << "a cell marked against the pool's part";
  EXPECT_TRUE(Enabled(ID_APPLY));

  // "Mark Subitems Unchanged" on the pool clears the pool's marks and
  // overlays; the sheet still compares with the pool's part.
  ASSERT_TRUE(container->SelectItem(poolTop));
  ASSERT_TRUE(Enabled(ID_MARK_UNCHANGED));
  Command(ID_MARK_UNCHANGED);
  EXPECT_FALSE(m.HasDifferenceMarks(poolTop));
  EXPECT_NE(Overlay(poolPart), kOverlayDiffers);
  EXPECT_FALSE(Enabled(ID_MARK_UNCHANGED));

  // Apply, agreed to, stores the port's part onto the pool's part: the two
  // are equal, and the sheet marks nothing any more.
  ASSERT_TRUE(container->SelectItem(portPart));
  PumpUntil([] { return false; }, 300);
  view = container->RecordView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Enabled(ID_APPLY));
  PartRecord portRecord{};
  ASSERT_TRUE(m.GetPartRecord(portPart, portRecord, nullptr, nullptr, true));
  {
    wintest::ModalResponder agree;  // replaces the fixture's No for this question
    agree.Queue(IDYES);
    Command(ID_APPLY);
    PumpUntil([] { return false; }, 300);
  }
  PartRecord poolRecord{};
  ASSERT_TRUE(m.GetPartRecord(poolPart, poolRecord, nullptr, nullptr, true));
  EXPECT_EQ(Bytes(poolRecord.record.bytes), Bytes(portRecord.record.bytes));
  EXPECT_NE(Overlay(portPart), kOverlayDiffers);
  EXPECT_EQ(DifferingCell(view), -1);
  EXPECT_EQ(portRecord.record.bytes[Off::GasQuantity], 0) << "stored as the machine holds it";
  EXPECT_FALSE(Enabled(ID_APPLY)) << "the sheet and the pool's part agree";
  // Shown again, against the pool's part as it was stored: nothing to apply.
  ASSERT_TRUE(container->SelectItem(poolTop));
  PumpUntil([] { return false; }, 300);
  ASSERT_TRUE(container->SelectItem(portPart));
  PumpUntil([] { return false; }, 300);
  ASSERT_NE(container->RecordView(), nullptr);
  EXPECT_FALSE(Enabled(ID_APPLY));
}

// The pool's copy of the port's machine edited: a part that comes to differ
// from the machine's own marks the machine, and the machine gets the
// directory that holds the marks; edited back, the mark is cleared on the
// machine the same way.
TEST_F(Companion, AnEditOfThePoolCopySendsTheMachineItsNewMarks) {
  const uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  const uint32_t poolTop = m.FindRoot(itemflags::kDevicePool);
  const uint32_t pool = CopyIntoDevicePool(machine);
  ASSERT_NE(pool, kTreeItemNone);
  TakeThePortsParts(pool, machine);
  // Both sides agree: whatever directory that gives has gone to the machine.
  m.CompareWithCompanion(machine);
  const std::wstring directory = L"0048 - Transmitted directory to Z4 <";
  PumpUntil([] { return false; }, 300);
  ASSERT_TRUE(PumpUntil([&] { return Idle(machine); }, 60000));
  unsigned key = 0;
  const uint32_t poolPart = FirstPart(m, pool, &key);
  ASSERT_NE(poolPart, kTreeItemNone);
  unsigned bank = 0, group = 0, number = 0;
  ASSERT_TRUE(m.GetPartPosition(poolPart, &bank, &group, &number));
  ASSERT_EQ(bank, 0u);
  PartRecord original{};
  ASSERT_TRUE(m.GetPartRecord(poolPart, original, nullptr, nullptr, true));
  PartRecord onMachine{};
  ASSERT_NE(m.FindPart(machine, bank, group, number, &onMachine), kTreeItemNone);
  const std::vector<uint8_t> machinePart = SimBlock(int(key), 0x21 + onMachine.index);
  // The machine's mark of the part, in the directory page of its bank (the
  // header of group 0).
  auto machineMark = [&] {
    const std::vector<uint8_t> page = SimBlock(0, 0x20);
    uint32_t mask = 0;
    std::memcpy(&mask, page.data() + machineimage::kMasks + 4 * group, 4);
    return (mask >> number) & 1;
  };

  struct Step {
    const char* edit;
    bool renamed;
    uint32_t mark;
  } const steps[] = {{"renamed in the pool", true, 1}, {"named back", false, 0}};
  for (const Step& step : steps) {
    z4sim::Ask("{\"cmd\": \"clear\"}");
    const size_t sent = LogLines(directory).size();
    ASSERT_TRUE(container->SelectItem(poolPart)) << step.edit;
    CSchweissView* view = container->RecordView();
    ASSERT_NE(view, nullptr) << step.edit;
    PartRecord edited = original;
    if (step.renamed) Rename(edited, "POOL EDIT");
    view->SetData(edited.record.bytes);
    // Leaving the pool's part stores it; nothing of the pool goes to a machine
    // but the marks.
    ASSERT_TRUE(container->SelectItem(poolTop)) << step.edit;
    EXPECT_TRUE(PumpUntil([&] { return LogLines(directory).size() == sent + 1 && Idle(machine); }, 60000))
        << step.edit;
    EXPECT_EQ(Overlay(poolPart) == kOverlayDiffers, step.renamed) << step.edit;
    EXPECT_EQ(machineMark(), step.mark) << step.edit;
    const std::string log = z4sim::Ask("{\"cmd\": \"log\"}");
    EXPECT_NE(log.find("\"write\""), std::string::npos) << step.edit;
    EXPECT_EQ(SimBlock(int(key), 0x21 + onMachine.index), machinePart)
        << step.edit << ": the machine's own part stays as it was";
  }
  // Nothing more follows: each change of the marks is one directory.
  const size_t total = LogLines(directory).size();
  PumpUntil([] { return false; }, 1000);
  EXPECT_EQ(LogLines(directory).size(), total);
}

}  // namespace
