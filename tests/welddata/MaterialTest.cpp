/*
 * Exercises how material descriptors and table entries are matched to a process, written into a
 * record, looked up and turned into derived values. A material that does not fit the record's
 * process is refused, and the record must then keep all its 256 bytes. Once applied, the material
 * leaves its type, flags and index in the record, and later lookups and derivations go by these.
 * The default list, the material table and the gas block are global, so tests that replace one
 * restore it before they end.
 */
#include <gtest/gtest.h>

#include "tests/welddata/RecordFixtures.h"
#include "welddata/compute/Compute.h"
#include "welddata/compute/Materials.h"
#include "welddata/record/GasTable.h"

namespace {
// The name goes over eight blanks without a terminator, so it must have at most 8 characters. The
// values differ from slot to slot, so one that lands in the wrong byte shows up.
MaterialDescriptor Descriptor(const char* name, uint8_t type, uint8_t flags) {
  MaterialDescriptor d{};
  memset(d.name, ' ', 8);
  memcpy(d.name, name, strlen(name));
  for (int i = 0; i < 3; ++i) {
    d.normal[i] = uint8_t(10 + i);
    d.pulse[i] = uint8_t(20 + i);
  }
  d.ignitionCurrent = 40;
  d.ignitionTime = 50;
  d.type = type;
  d.flags = flags;
  return d;
}
}  // namespace

TEST(WeldMaterial, FitsProcessTable) {
  struct Case { int process; uint8_t type, flags; bool fits; };
  // The high flag bits tell which processes a material suits: 0x10 for 1, 0x20 for 0, 0x40 for 4,
  // 0x80 for 5 and 9. With no flags it still fits process 0, and the rows with type 138 fit
  // whatever the flags say.
  const Case cases[] = {
      {0, 0x00, 0x20, true},  {0, 0x00, 0x40, false}, {1, 0x00, 0x10, true}, {1, 0x00, 0x40, false},
      {4, 0x00, 0x40, true},  {5, 0x00, 0x80, true},  {9, 0x00, 0x80, true}, {8, 0x00, 0x10, false},
      {2, 138, 0x40, true},   {0, 0x00, 0x00, true},  {3, 138, 0, true},     {3, 0x00, 0, false},
      {10, 0x00, 0xF0, false}, {10, 138, 0, true},
  };
  for (const Case& c : cases) {
    Rec r(c.process);
    EXPECT_EQ(MaterialFitsProcess(r.b, Descriptor("X", c.type, c.flags)), c.fits) << c.process;
  }
}

TEST(WeldMaterial, DescriptorOnlyForUPulsIsRefusedOnProcess1) {
  Rec r(1);
  r[11] = 10;
  Rec before = r;
  EXPECT_FALSE(SetMaterialBlock(r.b, Descriptor("AlMg", 0x00, 0x40), 3));
  EXPECT_EQ(0, memcmp(r.b, before.b, 256));
}

TEST(WeldMaterial, NormalDescriptorIsAppliedAndReadBack) {
  Rec r(1);
  r[11] = 10;
  r[175] = k175NewLayout;
  MaterialDescriptor d = Descriptor("SG2", kMaterialNormal, 0x35);
  ASSERT_TRUE(SetMaterialBlock(r.b, d, 4));
  EXPECT_EQ(r.Str(136, 8), "SG2     ");
  // Byte 1 receives normal[0] and byte 6 receives pulse[2].
  EXPECT_EQ(r[1], 10);
  EXPECT_EQ(r[6], 22);
  EXPECT_EQ(r[151], 40);
  EXPECT_EQ(r[159], kMaterialNormal);
  EXPECT_EQ(r[165], 0);  // a normal material carries no flags
  EXPECT_EQ(r[164], 4);
  EXPECT_TRUE(r[175] & k175FromDescriptor);
  EXPECT_EQ(r[11], 10);
  for (int i = 24; i <= 30; ++i) EXPECT_EQ(r[i], 125);
  EXPECT_EQ(r[123] & 0x0C, 0x0C);

  MaterialDescriptor back;
  int index = 0;
  GetMaterialBlock(r.b, back, index);
  EXPECT_EQ(0, memcmp(back.name, d.name, 8));
  EXPECT_EQ(back.ignitionCurrent, 40);
  EXPECT_EQ(back.type, kMaterialNormal);
}

TEST(WeldMaterial, DiameterCodeOfTheDescriptorSetsTheDiameter) {
  Rec r(0);
  r[11] = 10;
  ASSERT_TRUE(SetMaterialBlock(r.b, Descriptor("CrNi", 0x00, 0x20 | 5), 0));
  // Code 5 in the low flag bits stands for 5 + 7 = 12, which replaces the old 10; the flags are
  // stored whole as 0x25.
  EXPECT_EQ(r[11], 12);
  EXPECT_EQ(r[165], 0x25);
}

TEST(WeldMaterial, DefaultListLookupAndAnEmptyList) {
  SetDefaultMaterials(nullptr);
  MaterialDescriptor d = Descriptor("SG2", kMaterialNormal, 0);
  int index = 0;
  EXPECT_FALSE(FindDefaultMaterial(0, d, index));
  EXPECT_EQ(index, kMaterialNotFound);
  SetDefaultMaterials(std::make_shared<DefaultMaterialList>());
  EXPECT_FALSE(FindDefaultMaterial(0, d, index));
  EXPECT_EQ(index, kMaterialNotFound);

  auto list = std::make_shared<DefaultMaterialList>();
  list->push_back(Descriptor("Other", kMaterialNormal, 0));  // same values, other name
  list->push_back(Descriptor("SG2", kMaterialNormal, 0));
  SetDefaultMaterials(list);
  // True needs both name and values to match. When only the values do, the answer is false but the
  // index still points to that entry, so a valid index alone does not mean a full match.
  EXPECT_TRUE(FindDefaultMaterial(0, d, index));
  EXPECT_EQ(index, 1);
  MaterialDescriptor other = Descriptor("New", kMaterialNormal, 0);
  EXPECT_FALSE(FindDefaultMaterial(0, other, index));
  EXPECT_EQ(index, 0);  // the first that matched in parameters only
  other.ignitionTime = 1;
  EXPECT_FALSE(FindDefaultMaterial(0, other, index));
  EXPECT_EQ(index, kMaterialNotFound);
  SetDefaultMaterials(nullptr);
}

TEST(WeldMaterial, DefaultListBlock) {
  DefaultMaterialList list = {Descriptor("A", 138, 0), Descriptor("B", 0, 0x13)};
  std::vector<uint8_t> block = DefaultMaterialBlock(list);
  ASSERT_EQ(block.size(), 4u + 64u);
  DefaultMaterialList back;
  ASSERT_TRUE(ParseDefaultMaterialBlock(block.data(), block.size(), back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].flags, 0x13);
  block[0] = 3;  // claims more records than it holds
  EXPECT_FALSE(ParseDefaultMaterialBlock(block.data(), block.size(), back));
  EXPECT_FALSE(ParseDefaultMaterialBlock(block.data(), 3, back));
  // Low byte first this is 0xFF0000FF, negative when read as a signed number; it has to be refused
  // like any count beyond the block.
  block[0] = 0xFF;
  block[3] = 0xFF;
  EXPECT_FALSE(ParseDefaultMaterialBlock(block.data(), block.size(), back));
}

TEST(WeldMaterial, DerivedValuesScaleByDiameterClass) {
  Rec r(0);
  r[11] = 10;  // class 2
  r[7] = 50;
  r[10] = 100;
  // Dropping 10 and 100 leaves a trimmed mean of 40, the value expected in a[7][2]; the plain mean
  // would be 42.
  const uint8_t base[7] = {10, 40, 40, 40, 40, 40, 100};
  memcpy(r.b + 88, base, 7);
  DerivedMaterialValues v;
  DeriveMaterialValues(r.b, v);
  EXPECT_EQ(v.a[0][0], 30);  // 50 * 159 / 256 = 31, bit 0 from the byte
  EXPECT_EQ(v.a[0][1], 36);
  EXPECT_EQ(v.a[0][2], 50);
  EXPECT_EQ(v.a[3][0], 139);
  EXPECT_EQ(v.a[7][2], 40);
  EXPECT_EQ(v.a[7][5], 85);  // 40 * 550 / 256
  r[7] = 51;
  DeriveMaterialValues(r.b, v);
  EXPECT_EQ(v.a[0][1], 39);  // 38 with bit 0 of 51

  Rec d(0);
  d[175] = k175FromDescriptor;
  d[159] = kMaterialNormal;
  // With a descriptor applied, the value comes from byte 152 instead of 7 and is rounded without
  // taking over bit 0, so an even 50 can give an odd 31.
  d[152] = 50;
  DeriveMaterialValues(d.b, v);
  EXPECT_EQ(v.a[0][0], 31);  // RoundFixed8(50 * 159)
  EXPECT_EQ(v.a[0][2], 50);
  d[159] = 0x00;
  d[165] = 0x03;
  DeriveMaterialValues(d.b, v);
  EXPECT_EQ(v.a[0][0], 50);  // the material fixes the values
  Rec tig(3);
  DeriveMaterialValues(tig.b, v);
  EXPECT_EQ(v.a[0][2], 0);
}

TEST(WeldMaterial, TableEntryGasPositionsStayInsideTheGasBlock) {
  const uint8_t* table = GetMaterialTable();
  uint8_t custom[1 + 256 * 3] = {3};
  for (int i = 0; i < 3; ++i) memcpy(custom + 1 + 256 * i, MaterialTableEntry(table, 3), 256);
  custom[1 + 0 * 256 + 11] = 3;
  custom[1 + 1 * 256 + 11] = 8;
  custom[1 + 2 * 256 + 11] = 9;
  // The entries are copies of one, so the first letter is changed to tell them apart; equal ones
  // could be found under the wrong index.
  custom[1 + 1 * 256 + 1] = 'B';
  custom[1 + 2 * 256 + 1] = 'C';
  SetMaterialTable(custom);
  struct Case { int entry; uint8_t code, position; const char* name; };
  // Position 3 supplies code, position and name. Position 8 supplies only the name, and 9 supplies
  // nothing, so the old gas values remain.
  const Case cases[] = {{0, 6, 3, "Ar+CO2+O"}, {1, 99, 77, "100%He  "}, {2, 99, 77, "old gas "}};
  for (const Case& c : cases) {
    Rec r(0);
    r[0] = 99;
    r[166] = 77;
    r.Text(128, "old gas", 8);
    ASSERT_TRUE(SetMaterialEntry(r.b, MaterialTableEntry(custom, c.entry))) << c.entry;
    EXPECT_EQ(r[0], c.code) << c.entry;
    EXPECT_EQ(r[166], c.position) << c.entry;
    EXPECT_EQ(r.Str(128, 8), c.name) << c.entry;
    EXPECT_EQ(r[1], c.entry);
  }
  SetMaterialTable(nullptr);
}

// A material's gas comes from the program's gas table, a loaded one too.
TEST(WeldMaterial, TableEntryGasComesFromTheProgramsLoadedTable) {
  const uint8_t* table = GetMaterialTable();
  uint8_t custom[1 + 256] = {1};
  memcpy(custom + 1, MaterialTableEntry(table, 3), 256);
  custom[1 + 11] = 3;
  SetMaterialTable(custom);
  DefaultGasBlock site = BuiltinGasBlock();
  memcpy(site.names[3], "SITE MIX", 8);
  site.codes[3] = 0x2A;
  SetCurrentGasBlock(site);
  Rec r(0);
  // The result is kept until both globals are restored, since a failing ASSERT_TRUE leaves the
  // test at once.
  const bool set = SetMaterialEntry(r.b, MaterialTableEntry(custom, 0));
  ResetCurrentGasBlock();
  SetMaterialTable(nullptr);
  ASSERT_TRUE(set);
  EXPECT_EQ(r[0], 0x2A);
  EXPECT_EQ(r.Str(128, 8), "SITE MIX");
}

TEST(WeldMaterial, TableEntryFamilies) {
  const uint8_t* table = GetMaterialTable();
  for (int i = 0; i < MaterialTableCount(table); ++i) {
    const uint8_t* e = MaterialTableEntry(table, i);
    int process = e[9];
    Rec r(process);
    r[15] = 0;
    ASSERT_TRUE(SetMaterialEntry(r.b, e)) << i;
    EXPECT_EQ(r[1], i);
    EXPECT_EQ(r[159], e[0]);
    EXPECT_EQ(r[11], e[10]);
    // The diameter is stored as a 4-bit code, for example 12 - 7 = 5.
    EXPECT_EQ(r[165] & 15, (e[10] - 7) & 15);
    EXPECT_TRUE(r[175] & k175FromDescriptor);
    // Compares addresses: the lookup has to return this very entry, not an equal one.
    EXPECT_EQ(FindMaterialEntry(r.b), e);
    switch (process) {
      case 0: EXPECT_TRUE(r[165] & 0x20); EXPECT_EQ(r[88], 125); break;
      case 4: EXPECT_TRUE(r[165] & 0x40); EXPECT_EQ(r[81], 0); EXPECT_EQ(r[80], e[17]); break;
      case 1: case 2: EXPECT_TRUE(r[165] & 0x10); EXPECT_TRUE(r[175] & k175AutoChar); break;
      case 5: EXPECT_TRUE(r[165] & 0x80); break;
    }
    // Picks process 4 for families 2 and 5 and process 0 for the others. Where that happens to
    // fit, as for family 0, the check below is skipped.
    Rec wrong((process + 1) % 3 == 0 ? 4 : 0);
    if (!EntryFitsProcess(wrong.b, e)) {
      Rec before = wrong;
      EXPECT_FALSE(SetMaterialEntry(wrong.b, e));
      EXPECT_EQ(0, memcmp(wrong.b, before.b, 256));
    }
  }
  uint8_t unknown[256];
  memcpy(unknown, MaterialTableEntry(table, 0), 256);
  Rec r9(9);
  const uint8_t* p5 = nullptr;
  for (int i = 0; i < MaterialTableCount(table); ++i)
    if (MaterialTableEntry(table, i)[9] == 5) p5 = MaterialTableEntry(table, i);
  ASSERT_TRUE(p5);
  ASSERT_TRUE(SetMaterialEntry(r9.b, p5));  // process 9 uses the family-5 entries
  // The entry's own process 5 is not copied into the record: byte 9 must read 15 and byte 112 must
  // read 9.
  EXPECT_EQ(r9[9], 15);
  EXPECT_EQ(r9[112], 9);
  EXPECT_TRUE(r9[175] & k175LiftArc);
  EXPECT_FALSE(SetMaterialEntry(r9.b, unknown));  // not in the table as it is
}
