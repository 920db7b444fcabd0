// The data model: the fixed shape, labels, record comparison, lists on items
// and the record view's unsaved edits.
#include <gtest/gtest.h>

#include <cstring>

#include "workspace/model/WorkspaceModel.h"

using namespace itemflags;

namespace {

// A right pane that shows one item with edited bytes.
class CShownRecord : public CNoWindows {
 public:
  // With no item set, the two record getters below answer false, so a model that owns this pane
  // falls back to what its store holds.
  uint32_t item = kTreeItemNone;
  int kind = -1;
  uint8_t bytes[256] = {};
  int reselected = 0;
  uint32_t ShownItem(int* sheetKind) const override {
    *sheetKind = kind;
    return item;
  }
  // Copies before it answers, so the caller's 256 bytes are overwritten even when the result is
  // false.
  bool ShownRecord(uint8_t* out) override {
    std::memcpy(out, bytes, 256);
    return item != kTreeItemNone;
  }
  // Hands out the first 32 bytes of the same buffer, so a test has to refill it when it moves from
  // one kind of sheet to the other.
  bool ShownMaterial(uint8_t* out) override {
    std::memcpy(out, bytes, 32);
    return item != kTreeItemNone;
  }
  // Only counts the calls; the shown item stays as the test set it.
  void Reselect(uint32_t) override { ++reselected; }
};

TEST(WorkspaceModel, FixedShapeAndLabels) {
  CWorkspaceModel m;
  m.BuildFixedShape();
  EXPECT_EQ(m.Flags(m.Workplace()), 0x8000000Fu);
  std::vector<uint32_t> tops = m.Children(m.Workplace());
  // Has to stop the test on failure, since the loop below indexes seven entries.
  ASSERT_EQ(tops.size(), 7u);
  // Listed in child order, so this pins the order of the top items as well as their flags.
  const uint32_t flags[] = {0xC000000D, 0xC000000C, 0xC000800B, 0xC000020A, 0xC0000002, 0xC0000003, 0xC0000001};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(m.Flags(tops[i]), flags[i]);
  EXPECT_EQ(m.Label(m.FindRoot(kDevicePool)), L"Z4 pool");
  EXPECT_EQ(m.Look(m.FindRoot(kGasList))->image, 19);

  // Numbers run on across groups: this group covers 0187 to 0217, 31 numbers, so part 5 is 186 + 5
  // = 0191.
  EXPECT_EQ(m.FormatPartLabel(L"Root pass", 5, 2, 1), L"0191: Root pass");
  EXPECT_EQ(m.GroupLabel(1, 2), L"Seam 0187 - 0217");
  // From here the same arguments give the number within the group, 05 instead of 0191.
  m.SetUseGroups(true);
  EXPECT_EQ(m.FormatPartLabel(L"Root pass", 5, 2, 1), L"05: Root pass");
  EXPECT_EQ(m.GroupLabel(1, 2), L"Group6");
  EXPECT_EQ(m.BankLabel(3), L"Block 03");

  uint32_t folder = m.NewFolder(m.FindRoot(kPartPool), L"Steel");
  EXPECT_EQ(m.Flags(folder), 0x3800020Au);
  // Names are compared without regard to case, so STEEL collides with Steel.
  EXPECT_FALSE(m.IsNameFree(m.FindRoot(kPartPool), kTreeItemNone, L"STEEL"));
  // Passing the folder itself leaves it out of the comparison, so an item can be renamed to
  // another spelling of its own name.
  EXPECT_TRUE(m.IsNameFree(m.FindRoot(kPartPool), folder, L"STEEL"));
}

TEST(WorkspaceModel, RecordsDifferOnlyWhereTheUserChangedSomething) {
  struct Case {
    const char* what;
    int kind, mode;
    // Index of the byte changed in one record only; -1 changes nothing.
    int at;
    uint8_t value;
    bool differs;
  } cases[] = {
      {"equal", 0, 0, -1, 0, false},
      {"kind", 0, 0, 14, 2, true},
      {"mode", 0, 0, 15, 3, true},
      {"byte 17 of a one-seam part", 0, 1, 17, 9, false},
      {"byte 25 of a one-seam MIG part", 1, 1, 25, 9, false},
      {"byte 25 of a one-seam TIG part", 3, 1, 25, 9, true},
      {"byte 129 of a one-seam TIG part", 6, 1, 129, 9, false},
      {"byte 17 without one seam", 0, 0, 17, 9, true},
      {"bits 0 and 5 of byte 123", 0, 0, 123, 0x21, false},
      {"bit 3 of byte 123 with bit 2", 0, 0, 123, 0x0C, false},
      {"bit 2 of byte 123 alone", 0, 0, 123, 0x04, true},
      {"bit 4 of byte 123 with byte 125", 0, 0, 123, 0x10, false},
      {"position bits of 161", 0, 0, 161, 0x7F, false},
      {"bit 7 of 161", 0, 0, 161, 0x80, true},
      {"bank bits of 162", 0, 0, 162, 0x0F, false},
      {"bit 4 of 162", 0, 0, 162, 0x10, true},
      {"a name character", 0, 0, 180, 'x', true},
  };
  for (const Case& c : cases) {
    uint8_t a[256] = {}, b[256] = {};
    // Both records get the kind and mode first. A row that changes byte 14 or 15 then overwrites
    // it in one record, as in the row "kind", where a holds 2 and b holds 0.
    a[14] = b[14] = uint8_t(c.kind);
    a[15] = b[15] = uint8_t(c.mode);
    if (c.at >= 0) a[c.at] = c.value;
    // This row makes two bytes differ: with bit 4 of byte 123 set, neither that bit nor the 77
    // against 0 in byte 125 may count as a change.
    if (c.at == 123 && c.value == 0x10) a[125] = 77;
    EXPECT_EQ(CWorkspaceModel::RecordsDiffer(a, b), c.differs) << c.what;
  }
}

TEST(WorkspaceModel, ListsAndTheShownRecord) {
  CShownRecord pane;
  CWorkspaceModel m(&pane);
  m.BuildFixedShape();
  uint32_t pool = m.FindRoot(kDevicePool);
  uint32_t folder = m.NewFolder(pool, L"Hall 2");
  DeviceRecord rec{};
  // The name field is 30 characters padded with spaces, without a terminator, and the search below
  // takes a name of the same form.
  std::memset(rec.settings.name, ' ', 30);
  std::memcpy(rec.settings.name, "Cell 4", 6);
  uint32_t dev = m.Insert(0x3800400B, &rec, sizeof(rec), folder, kTreeInsertLast, L"Cell 4", 54);
  uint32_t alarms = m.Insert(0x0000040B, nullptr, 0, dev, kTreeInsertLast, L"Alarm message(s)", 66);
  char wanted[30];
  std::memset(wanted, ' ', 30);
  std::memcpy(wanted, "CELL 4", 6);
  EXPECT_EQ(m.FindDeviceByName(0, wanted), dev);

  // A 34-byte header with the entry count at offset 30, then three entries of 12 bytes. The count
  // must be written over the filler, or it would not match the 36 bytes that follow.
  std::vector<uint8_t> block(34 + 36, 7);
  uint32_t three = 3;
  std::memcpy(block.data() + 30, &three, 4);
  // The call names the device, yet the block lands on the alarm item under it, so that item has to
  // be inserted first.
  ASSERT_TRUE(m.AppendAlarms(dev, block.data(), block.size()));
  uint32_t size;
  ASSERT_NE(m.Store().Payload(alarms, &size), nullptr);
  // 34 + 3 * 12 = 70: the item keeps the header along with the entries.
  EXPECT_EQ(size, 70u);
  m.ClearList(alarms);
  EXPECT_EQ(m.Store().Payload(alarms, &size), nullptr);
  EXPECT_EQ(m.Flags(alarms), 0x0000040Bu);  // the flags stay

  // The settings the pane shows count as the machine's, unless raw.
  pane.item = dev;
  pane.kind = 247;
  // Starting from the stored settings makes byte 100 the sole difference, which is enough to
  // report the record as modified.
  std::memcpy(pane.bytes, &rec.settings, 256);
  pane.bytes[100] = 'Z';
  DeviceRecord got;
  bool modified = false;
  ASSERT_TRUE(m.GetDeviceRecord(dev, got, nullptr, &modified));
  EXPECT_TRUE(modified);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&got.settings)[100], 'Z');
  ASSERT_TRUE(m.GetDeviceRecord(dev, got, nullptr, &modified, true));
  EXPECT_FALSE(modified);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&got.settings)[100], 0);
  PartRecord part;
  EXPECT_FALSE(m.GetPartRecord(dev, part));

  // The pane still shows this device, so changing this flag selects it again; the kMayCut change
  // below leaves the count at 1.
  EXPECT_TRUE(m.ChangeFlags(dev, kNotCurrent, 0));
  EXPECT_EQ(pane.reselected, 1);
  EXPECT_TRUE(m.ChangeFlags(dev, 0, kMayCut));
  EXPECT_EQ(pane.reselected, 1);
  // Deleting the folder takes the device inside it along, after which its handle finds nothing.
  EXPECT_TRUE(m.Delete(folder));
  EXPECT_EQ(m.Look(dev), nullptr);
}

// A material entry: 36 bytes with 0x80000, the descriptor without the undo
// pointer behind it; the material sheet's unsaved edits count unless raw,
// and only when that sheet shows it.
TEST(WorkspaceModel, MaterialEntryAndTheShownMaterialSheet) {
  CShownRecord pane;
  CWorkspaceModel m(&pane);
  m.BuildFixedShape();
  uint32_t top = m.FindRoot(kMaterialList);
  uint8_t payload[36];
  // Values 1 to 36 are all different, so a copy from a shifted offset would fail the comparison.
  for (int i = 0; i < 36; ++i) payload[i] = uint8_t(i + 1);
  uint32_t material = m.Insert(0x10080002, payload, 36, top, kTreeInsertLast, L"Mat", 22);
  // Each of the next two entries breaks one condition: this one has the material flag but 32
  // bytes, the other has 36 bytes but lacks 0x80000.
  uint32_t wrongSize = m.Insert(0x10080002, payload, 32, top, kTreeInsertLast, L"Short", 22);
  uint32_t noMaterial = m.Insert(0x10000002, payload, 36, top, kTreeInsertLast, L"Other", 22);
  MaterialDescriptor d;
  uint32_t flags = 0;
  // Starts as true so that the check below proves the call resets it.
  bool modified = true;
  ASSERT_TRUE(m.GetMaterialEntry(material, d, &flags, &modified));
  EXPECT_EQ(std::memcmp(&d, payload, 32), 0);
  EXPECT_EQ(flags, 0x10080002u);
  EXPECT_FALSE(modified);
  EXPECT_FALSE(m.GetMaterialEntry(wrongSize, d));
  EXPECT_FALSE(m.GetMaterialEntry(noMaterial, d));
  EXPECT_FALSE(m.GetMaterialEntry(kTreeItemNone, d));

  struct Case {
    int kind;
    // Of these sheet kinds only 249 supplies the bytes of a material, and only when raw is false.
    bool raw, fromSheet;
  } cases[] = {{249, false, true}, {249, true, false}, {247, false, false}, {3, false, false}};
  for (const Case& c : cases) {
    pane.item = material;
    pane.kind = c.kind;
    std::memcpy(pane.bytes, payload, 32);
    pane.bytes[9] = 0xAB;
    // The call succeeds in each case; just the source of the bytes changes. Byte 9 reads 0xAB from
    // the sheet and 10 from the store.
    ASSERT_TRUE(m.GetMaterialEntry(material, d, nullptr, &modified, c.raw)) << c.kind;
    EXPECT_EQ(modified, c.fromSheet) << c.kind;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&d)[9], c.fromSheet ? 0xAB : payload[9]) << c.kind;
  }
  // Another item on the sheet leaves this one as stored.
  pane.item = wrongSize;
  // The kind is right and the edited bytes are still in the pane, so the differing item alone
  // decides the result.
  pane.kind = 249;
  ASSERT_TRUE(m.GetMaterialEntry(material, d, nullptr, &modified));
  EXPECT_FALSE(modified);
}

}  // namespace
