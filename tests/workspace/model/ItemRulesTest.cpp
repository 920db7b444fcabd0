// Moving, dropping, ordering and naming items, as tables over one tree.
#include <gtest/gtest.h>

#include <cstring>

#include "workspace/model/WorkspaceModel.h"

using namespace itemflags;

namespace {

// Builds small workspace trees in memory and checks four rules of the model on them: the flags an
// item has after a move, the effect of a drop, the order of two items and the names an item may
// take. The helpers insert machines, ports and parts through the model and fill only the record
// fields these rules are tested on. Literal flags words give items their kind, side and rights.
// Where a tree is needed, BuildFixedShape runs first, because FindRoot is then used to reach the
// roots under which the other items go.
PartRecord Part(unsigned number) {
  PartRecord p{};
  // Callers count parts from 1 and the record counts from 0, so Part(31) stores 30.
  p.index = uint8_t(number - 1);
  return p;
}

uint32_t Machine(CWorkspaceModel& m, uint32_t parent, uint32_t flags, const wchar_t* label, uint8_t node,
                 uint8_t channel) {
  DeviceRecord d{};
  // The node and channel are the two address bytes by which OrderOfChildren expects machines on a
  // port to sort; byte 0 stays zero.
  d.settings.address[1] = node;
  d.settings.address[2] = channel;
  return m.Insert(flags, &d, sizeof(d), parent, kTreeInsertLast, label, 49);
}

// Ports all get the same label, so in OrderOfChildren only the record's number can put COM 3
// before COM 10.
uint32_t Port(CWorkspaceModel& m, uint32_t computer, uint32_t com) {
  PortRecord r{};
  r.com = com;
  return m.Insert(kComPort | kComputers, &r, sizeof(r), computer, kTreeInsertLast, L"COM", 2);
}

// The rule needs no tree: it works on two flags words alone. In the first row 0x3800400B becomes
// 0x18004001: the kind 0x4000 stays, the side digit goes from B to 1 and 0x20000000 is dropped.
// The third row is the way back and restores both. Lists such as 0x080E get the new side digit but
// none of the 0x38000000 rights, and the last row loses 0x00800000 along with its old side.
TEST(ItemRules, MovedFlags) {
  const struct {
    uint32_t item, target, moved;
  } cases[] = {
      {0x3800400B, kRecycleTop, 0x18004001},  // a pool machine into the bin loses the rename right
      {0x3880400B, kRecycleTop, 0x18004001},  // ... and the preset mark
      {0x18004001, kDevicePoolTop, 0x3800400B},
      {0x0000100E, kPartPoolTop, 0x3800100A},  // a part of a port machine into the part pool
      {0x0000080E, kDevicePoolTop, 0x0000080B},
      {0x3800020A, kDevicePoolTop, 0x3800020B},
      {0x0000020A, kPartPoolTop, 0x3800020A},
      {0x0000800B, kDevicePoolTop, 0x3800800B},
      {0x0080100A, 0x0000200E, 0x0000100E},  // anywhere else only the type changes
  };
  for (const auto& c : cases)
    EXPECT_EQ(CWorkspaceModel::MovedFlags(c.item, c.target), c.moved)
        << std::hex << c.item << " " << c.target;
}

// The dragged item is given as a flags word and the target as a handle, so the tree has to hold
// the targets only. Where a row depends on a count or on a parent, that state is built here before
// the table is read.
TEST(ItemRules, DropEffects) {
  CWorkspaceModel m;
  m.BuildFixedShape();
  uint32_t pool = m.FindRoot(kDevicePool), parts = m.FindRoot(kPartPool);
  uint32_t machine = Machine(m, pool, 0x3800400B, L"Cell", 1, 0);
  uint32_t key = 0;
  uint32_t full = m.Insert(0x0000200B, &key, 4, machine, kTreeInsertLast, L"full", 10);
  uint32_t room = m.Insert(0x0000200B, &key, 4, machine, kTreeInsertLast, L"room", 10);
  // Both groups are filled in one loop but the 31st part goes only into the first, which leaves 31
  // and 30 parts: one group exactly at the limit and one just below it.
  for (unsigned i = 1; i <= 31; ++i) {
    PartRecord p = Part(i);
    m.Insert(0x0000100B, &p, sizeof(p), full, kTreeInsertLast, L"p", 11);
    if (i < 31) m.Insert(0x0000100B, &p, sizeof(p), room, kTreeInsertLast, L"p", 11);
  }
  PartRecord p = Part(1);
  // This part carries the same 0x01000000 bit as stalePart below, but on the pool side. The table
  // expects 4 for a material dropped here and 0 for one dropped on stalePart, so the bit blocks
  // the drop on the port side only.
  uint32_t poolPart = m.Insert(0x3900100A, &p, sizeof(p), parts, kTreeInsertLast, L"pool part", 11);
  uint32_t computer = m.Insert(kComputerItem, nullptr, 0, m.Workplace(), kTreeInsertFirst, L"Ports", 2);
  uint32_t portMachine = Machine(m, Port(m, computer, 1), 0x0000400E, L"Cell", 1, 0);
  uint32_t portGroup = m.Insert(0x0000200E, &key, 4, portMachine, kTreeInsertLast, L"g", 10);
  uint32_t portPart = m.Insert(0x0000100E, &p, sizeof(p), portGroup, kTreeInsertLast, L"p", 11);
  uint32_t stalePart = m.Insert(0x0100100E, &p, sizeof(p), portGroup, kTreeInsertLast, L"q", 11);
  uint32_t preset = m.Insert(0x0080800B, nullptr, 0, pool, kTreeInsertLast, L"preset", 12);

  // These are flags words, not handles; nothing in the tree stands behind them.
  const uint32_t poolMachine = 0x3800400B, binned = 0x18004001, material = 0x10080002, alias = 0x18030003;
  const struct {
    const char* what;
    uint32_t dragged, target;
    int effect;
  } cases[] = {
      {"into a preset folder", poolMachine, preset, 0},
      {"onto the workplace", poolMachine, m.Workplace(), 0},
      {"pool machine into the bin", poolMachine, m.FindRoot(kRecycleBin), 1},
      {"from the bin into the bin", binned, m.FindRoot(kRecycleBin), 0},
      {"port part into the bin", 0x0000100E, m.FindRoot(kRecycleBin), 0},
      {"part into the part pool", 0x3800100A, parts, 2},
      {"part out of the bin", 0x18001001, parts, 1},
      {"machine into the part pool", poolMachine, parts, 0},
      {"machine into the device pool", poolMachine, pool, 2},
      {"part folder into the device pool", 0x3800020A, pool, 0},
      {"part into a group of 30", 0x3800100A, room, 2},
      {"part into a group of 31", 0x3800100A, full, 0},
      {"machine onto a port machine", poolMachine, portMachine, 5},
      {"part onto a port part", 0x3800100A, portPart, 5},
      {"material onto a port part", material, portPart, 4},
      {"material onto a part not current", material, stalePart, 0},
      {"gas onto a port part", alias, portPart, 4},
      {"the gas list onto a port part", kGasTop, portPart, 0},
      {"material onto a pool part not current", material, poolPart, 4},
      {"part onto a pool part", 0x3800100A, poolPart, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(m.DropEffect(c.dragged, c.target), c.effect) << c.what;
}

// Labels are mostly chosen to contradict the expected order, so a comparison that fell back on
// text too early would fail: the preset machine is "zeta" against "alpha", node 2 is "a" against
// "b" for node 1, and the measure list is "zz" against "aa".
TEST(ItemRules, OrderOfChildren) {
  CWorkspaceModel m;
  m.BuildFixedShape();
  uint32_t pool = m.FindRoot(kDevicePool), parts = m.FindRoot(kPartPool);
  uint32_t computer = m.Insert(kComputerItem, nullptr, 0, m.Workplace(), kTreeInsertFirst, L"Ports", 2);
  uint32_t com3 = Port(m, computer, 3), com10 = Port(m, computer, 10);
  uint32_t node2 = Machine(m, com3, 0x0000400E, L"a", 2, 0), node1 = Machine(m, com3, 0x0000400E, L"b", 1, 0);
  uint32_t node1b = Machine(m, com3, 0x0000400E, L"a", 1, 1);
  uint32_t preset = Machine(m, pool, 0x0080400B, L"zeta", 1, 0),
           plain = Machine(m, pool, 0x3800400B, L"alpha", 1, 0);
  uint32_t folder = m.NewFolder(pool, L"zz");
  uint32_t partFolder = m.NewFolder(parts, L"zz");
  PartRecord p = Part(1);
  uint32_t part = m.Insert(0x3800100A, &p, sizeof(p), parts, kTreeInsertLast, L"aa", 11);
  uint32_t measures = m.Insert(0x0000080E, nullptr, 0, node1, kTreeInsertLast, L"zz", 4);
  uint32_t alarms = m.Insert(0x0000040E, nullptr, 0, node1, kTreeInsertLast, L"aa", 66);
  // Compared by character code, "Beta" would come first, since B is 0x42 and a is 0x61; the
  // expected order holds only when letter case is ignored.
  uint32_t lower = m.NewFolder(pool, L"alpha"), upper = m.NewFolder(pool, L"Beta");
  const struct {
    const char* what;
    uint32_t first, second;
  } cases[] = {
      {"higher type first", computer, m.FindRoot(kSurveillanceLog)},
      {"pool before part pool", pool, parts},
      {"preset first", preset, plain},
      {"device-pool folder first", folder, plain},
      {"part-pool folder first", partFolder, part},
      {"COM ports by number", com3, com10},
      {"port machines by node", node1, node2},
      {"then by channel bit 0", node1, node1b},
      {"measure list before alarm list", measures, alarms},
      {"labels in any letter case", lower, upper},
  };
  for (const auto& c : cases) {
    // Each pair is compared both ways, because a sort needs the sign to flip when its arguments
    // are swapped.
    EXPECT_LT(m.CompareItems(c.first, c.second), 0) << c.what;
    EXPECT_GT(m.CompareItems(c.second, c.first), 0) << c.what;
  }
  EXPECT_EQ(m.CompareItems(lower, lower), 0);
}

TEST(ItemRules, NamesAndPoolParts) {
  CWorkspaceModel m;
  m.BuildFixedShape();
  uint32_t gases = m.FindRoot(kGasList);
  uint32_t code = 1;
  uint32_t argon = m.Insert(0x10010003, &code, 4, gases, kTreeInsertLast, L"Argon", 18);
  // The mix hangs below Argon, one level deeper than the item renamed next, so the clash is found
  // only by a search that goes down the whole gas list.
  uint32_t mix = m.Insert(0x38020003, &code, 4, argon, kTreeInsertLast, L"Argon Mix", 18);
  uint32_t other = m.Insert(0x18030003, &code, 4, gases, kTreeInsertLast, L"Other", 18);
  uint32_t clash = kTreeItemNone;
  EXPECT_FALSE(m.CheckNewName(other, L"ARGON MIX", &clash));  // anywhere in the gas list
  EXPECT_EQ(clash, mix);
  // The item itself is left out of the search; otherwise a change of letter case alone would be
  // refused.
  EXPECT_TRUE(m.CheckNewName(mix, L"argon mix"));  // its own name
  uint32_t folder = m.NewFolder(m.FindRoot(kPartPool), L"Steel");
  uint32_t second = m.NewFolder(m.FindRoot(kPartPool), L"Alu");
  EXPECT_FALSE(m.CheckNewName(second, L"STEEL"));
  EXPECT_TRUE(m.CheckNewName(folder, L"Steel 2"));
  uint32_t key = 0;
  uint32_t group = m.Insert(0x0000200B, &key, 4, folder, kTreeInsertLast, L"g", 10);
  PartRecord p = Part(1);
  uint32_t a = m.Insert(0x0000100B, &p, sizeof(p), group, kTreeInsertLast, L"Same", 11);
  m.Insert(0x0000100B, &p, sizeof(p), group, kTreeInsertLast, L"Other", 11);
  EXPECT_TRUE(m.CheckNewName(a, L"Other"));  // parts of a group are numbered, not named

  WeldDataRecord record{};
  // The name field is 20 bytes padded with spaces, and the label expected below has the padding
  // removed.
  std::memset(record.bytes + 176, ' ', 20);
  std::memcpy(record.bytes + 176, "Root pass", 9);
  uint32_t added = m.AddPartToPool(record);
  // The same flags word that MovedFlags gives a port part taken into the part pool.
  EXPECT_EQ(m.Flags(added), 0x3800100Au);
  EXPECT_EQ(m.Label(added), L"Root pass");
  EXPECT_EQ(m.Store().GetParentItem(added), m.FindRoot(kPartPool));
}

}  // namespace
