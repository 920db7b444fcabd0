// A part of the simulated machine's port dragged into the part pool right
// after it was edited: the drop stores the edit, which sends it to the
// machine, and the copy in the pool is a part at rest, shown in the sheet.
#include "resources/ids/treemenus.h"
#include "tests/workspace/container/ServerPortsFixture.h"

namespace {

// The shared fixture under a suite name of this file's own.
class PortPartDrop : public ServerPorts {};

TEST_F(PortPartDrop, AnEditedPortPartDraggedIntoThePartPoolIsACopyAtRest) {
  const uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  unsigned key = 0;
  const uint32_t part = FirstPart(m, machine, &key);
  ASSERT_NE(part, kTreeItemNone);
  const uint32_t pool = m.FindRoot(itemflags::kPartPool);
  ASSERT_NE(pool, kTreeItemNone);
  container->ShowSubtree(pool);
  const size_t before = m.Children(pool).size();

  // The part edited in the sheet, and dragged away at once.
  PartRecord record{};
  ASSERT_TRUE(m.GetPartRecord(part, record, nullptr, nullptr, true));
  ASSERT_TRUE(container->SelectItem(part));
  CSchweissView* view = container->RecordView();
  ASSERT_NE(view, nullptr);
  Rename(record, "DRAGGED AWAY");
  view->SetData(record.record.bytes);
  Drag(part, pool);
  const std::vector<uint32_t> children = m.Children(pool);
  ASSERT_EQ(children.size(), before + 1) << "the copy in the part pool";
  uint32_t copy = kTreeItemNone;
  for (uint32_t c : children)
    if (m.Label(c) == L"DRAGGED AWAY") copy = c;
  ASSERT_NE(copy, kTreeItemNone);
  EXPECT_FALSE(m.Flags(copy) & itemflags::kBusy);
  const ItemLook* look = m.Look(copy);
  ASSERT_NE(look, nullptr);
  EXPECT_EQ(look->image, 11) << "the image of a part, not of a transfer";

  // The edit goes to the machine; the copy stays at rest and shows its sheet.
  ASSERT_TRUE(PumpUntil([&] { return Idle(part) && Idle(machine); }, 60000));
  EXPECT_EQ(
      std::string(reinterpret_cast<const char*>(SimBlock(int(key), 0x21 + record.index).data() + 176), 12),
      "DRAGGED AWAY");
  EXPECT_FALSE(m.Flags(copy) & itemflags::kBusy);
  EXPECT_EQ(m.Look(copy)->image, 11);
  ASSERT_TRUE(container->SelectItem(copy));
  PumpUntil([] { return false; }, 300);
  ASSERT_NE(container->RecordView(), nullptr) << "the copy's sheet, not an empty pane";
  PartRecord shown{};
  ASSERT_TRUE(m.GetPartRecord(copy, shown));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown.record.bytes + 176), 12), "DRAGGED AWAY");
}

}  // namespace
