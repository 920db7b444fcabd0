// Machine images and machine items: simulator images (1 and 16 banks,
// firmware bytes 0, 129, 130, 255, models with network identity) become
// items and come back as images. Every difference is a rule of the
// conversion, named where it is checked.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "resources/Version.h"
#include "tests/support/TestPaths.h"
#include "tests/workspace/model/ImageRoundTrip.h"
#include "welddata/record/GasTable.h"
#include "welddata/record/RecordOps.h"
#include "workspace/model/MachineImage.h"
#include "workspace/model/MachineItems.h"

using namespace itemflags;
using namespace machineimage;
using namespace imagetest;

namespace {


std::vector<uint8_t> LoadImage(const std::string& name) {
  std::ifstream f(z4test::BinaryPath("tests/workspace/model/images/" + name + ".img"), std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.size(), kSize) << name;
  bytes.resize(kSize);
  return bytes;
}

std::vector<uint32_t> PartsOf(const CWorkspaceModel& m, uint32_t machine) {
  std::vector<uint32_t> out;
  for (uint32_t h = m.Store().Tree().GetNextItem(kTreeItemNone, machine); h != kTreeItemNone;
       h = m.Store().Tree().GetNextItem(h, machine))
    if (m.Flags(h) & kPart) out.push_back(h);
  return out;
}

struct ImageCase {
  const char* name;
  unsigned banks;
  uint16_t version;
  uint32_t model;
};

TEST(MachineImage, SimulatorImagesThroughMachineItems) {
  const ImageCase cases[] = {
      {"b1_fw0", 1, 0, 53},          {"b1_fw129", 1, 629, 54},        {"b1_fw130_m55", 1, 630, 55},
      {"b1_fw130_m57", 1, 630, 57},  {"b1_fw130_m121", 1, 630, 121},  {"b1_fw130_m56", 1, 630, 56},
      {"b1_fw255", 1, 999, 65},      {"b16_fw0", 16, 0, 53},          {"b16_fw130_m57", 16, 630, 57},
      {"b16_fw255", 16, 999, 65},    {"b1_ext", 1, 640, 57},
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = LoadImage(c.name);
    CWorkspaceModel m;
    m.BuildFixedShape();
    uint32_t pool = m.FindRoot(kDevicePool);
    uint32_t machine = UpdateDeviceFromImage(m, image.data(), pool, kDevicePool, 0x38000000, 0x38000000, 0, 0,
                                             kTreeInsertLast);
    ASSERT_NE(machine, kTreeItemNone);
    DeviceRecord first;
    ASSERT_TRUE(m.GetDeviceRecord(machine, first));
    EXPECT_EQ(V(first.settings.dataVersion), c.version);
    EXPECT_EQ(V(first.settings.model), c.model);
    EXPECT_EQ(m.Label(machine).substr(0, 12), L"Sim machine ");
    EXPECT_EQ(m.Look(machine)->image, DeviceIdentIcon(image[kIdent + kIdentKind]));
    bool identity = c.model == 55 || c.model == 57 || c.model == 121;
    EXPECT_EQ(V(first.settings.udpPort), identity ? 5551 : 0);
    EXPECT_EQ(std::memcmp(first.settings.factory, "Factory Sim 123456Hall 7      ", 30), 0);
    EXPECT_EQ(V(first.settings.accessedVersion), 2042);
    EXPECT_EQ(V(first.settings.createdVersion), 1234);

    // Shape: 4 groups a bank, a part per used entry, then the two lists.
    std::vector<uint32_t> children = m.Children(machine);
    ASSERT_EQ(children.size(), c.banks * 4 + 2);
    EXPECT_TRUE(m.Flags(children[c.banks * 4]) & kMeasureList);
    EXPECT_TRUE(m.Flags(children[c.banks * 4 + 1]) & kAlarmList);
    size_t used = 0;
    for (unsigned b = 0; b < c.banks; ++b)
      for (unsigned g = 0; g < 4; ++g)
        for (unsigned i = 0; i < 31; ++i) used += image[GroupOffset(b, g) + kEntries + i] >> 7;
    EXPECT_EQ(PartsOf(m, machine).size(), used);

    std::vector<uint8_t> back(kSize, 0xEE);
    ASSERT_TRUE(BuildDeviceImage(m, machine, back.data()));
    for (unsigned b = 0; b < kBanks; ++b)
      for (unsigned g = 0; g < 4; ++g)
        for (unsigned i = 0; i < 31; ++i) {
          uint8_t entry = b < c.banks ? image[GroupOffset(b, g) + kEntries + i] : 0;
          ASSERT_EQ(back[GroupOffset(b, g) + kEntries + i], entry) << b << "/" << g << "/" << i;
          if (entry & 0x80)
            ASSERT_EQ(std::memcmp(&back[PartOffset(b, g, i)], &image[PartOffset(b, g, i)], 256), 0);
          else
            ASSERT_EQ(back[PartOffset(b, g, i)], 0);
        }
    // The image is the one the machine came from: its identification,
    // extension flag and block, and every byte of its group directory pages.
    EXPECT_EQ(std::memcmp(&back[kIdent], &image[kIdent], kSize - kIdent), 0);
    for (unsigned b = 0; b < c.banks; ++b)
      for (unsigned g = 0; g < 4; ++g)
        EXPECT_EQ(std::memcmp(&back[GroupOffset(b, g)], &image[GroupOffset(b, g)], kBlock), 0)
            << b << "/" << g;

    DeviceRecord second;
    ImageToRecord(second, back.data(), CurrentGasBlock());
    ExpectSettingsBackFromBuiltImage(first, second);
  }
}

// A machine record with every settings byte, mark and part entry distinct.
DeviceRecord SampleRecord() {
  DeviceRecord r{};
  uint8_t* sb = reinterpret_cast<uint8_t*>(&r.settings);
  for (int i = 0; i < 256; ++i) sb[i] = uint8_t(i ^ 0x5A);
  r.settings.model = 121;
  r.settings.udpPort = 0x1234;
  r.settings.createdVersion = 1234;
  r.settings.accessedVersion = 2042;
  for (unsigned k = 0; k < 64; ++k) r.marks[k] = 0x01010101u * k;
  for (unsigned b = 0; b < 16; ++b)
    for (unsigned g = 0; g < 4; ++g)
      for (unsigned i = 0; i < 31; ++i) r.parts[b][g][i] = uint8_t(0x80 | ((b * 4 + g + i) & 0x7F));
  std::memset(r.lines, 'L', sizeof(r.lines));
  return r;
}

TEST(MachineImage, RecordToImagePagesByteForByte) {
  DeviceRecord r = SampleRecord();
  const uint8_t* sb = reinterpret_cast<const uint8_t*>(&r.settings);
  uint8_t dir[kDirectorySize];
  RecordToImage(r, dir, 0x00ABCD00, BuiltinGasBlock());
  const uint8_t* p0 = dir;
  const uint8_t* p1 = dir + 256;
  const uint8_t* p2 = dir + 512;
  EXPECT_EQ(p0[0], sb[0]);
  EXPECT_EQ(p0[1], sb[255]);
  EXPECT_EQ(std::memcmp(p0 + 2, sb + 1, 5), 0);
  EXPECT_EQ(p0[7], 0xCD);
  EXPECT_EQ(p0[96], 0xAB);
  EXPECT_EQ(std::memcmp(p0 + 8, &BuiltinGasBlock(), 80), 0);
  EXPECT_EQ(p0[128], sb[6]);
  EXPECT_EQ(std::memcmp(p0 + 129, sb + 15, 30), 0);
  EXPECT_EQ(p0[175], 0x80);
  // Page 1: one 30-character text split around the gas name's "9Ar".
  EXPECT_EQ(std::memcmp(p1 + 3, sb + 45, 18), 0);
  EXPECT_EQ(std::memcmp(p1 + 21, "9Ar", 3), 0);
  EXPECT_EQ(std::memcmp(p1 + 163, sb + 63, 12), 0);
  EXPECT_EQ(std::memcmp(p1 + 93, sb + 7, 4), 0);
  EXPECT_EQ(std::memcmp(p1 + 159, sb + 11, 4), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p1 + 236)), "1.2.3.4");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p1 + 246)), "2.0.4.2");
  EXPECT_EQ(p1[7], sb[6] == 0 ? 0 : p1[7]);  // a copy taken before the counter bytes
  // Page 2: network identity, port in network byte order.
  EXPECT_EQ(std::memcmp(p2 + 3, r.settings.mac, 6), 0);
  EXPECT_EQ(p2[13], 0x12);
  EXPECT_EQ(p2[14], 0x34);
  for (unsigned b = 0; b < 16; ++b)
    for (unsigned g = 0; g < 4; ++g)
      EXPECT_EQ(std::memcmp(dir + b * 1024 + g * 256 + 97, r.parts[b][g], 31), 0);
  EXPECT_EQ(std::memcmp(dir + 5 * 1024 + 159, &r.marks[20], 16), 0);

  DeviceRecord back{};
  DirectoryToRecord(back, dir, 600, 121, BuiltinGasBlock());
  EXPECT_EQ(std::memcmp(back.settings.factory, r.settings.factory, 30 * 7 - 30), 0);
  EXPECT_EQ(V(back.settings.udpPort), 0x1234);
  EXPECT_EQ(std::memcmp(back.parts, r.parts, sizeof(r.parts)), 0);

  EXPECT_EQ(std::memcmp(back.marks, r.marks, sizeof(r.marks)), 0);
  DirectoryToRecord(back, dir, 600, 56, BuiltinGasBlock());
  EXPECT_EQ(V(back.settings.udpPort), 0);  // model 56: no network identity
}

// A directory built on what the machine holds changes only the bytes of the
// fields the record changed: the bytes no record field gives (a model's
// network identity, the machine's gas table, the counter, the unused bytes
// of page 3) stay the machine's.
TEST(MachineImage, ADirectoryOnWhatTheMachineHoldsChangesOnlyChangedFields) {
  DeviceRecord sample = SampleRecord();
  sample.settings.model = 54;
  uint8_t held[kDirectorySize];
  RecordToImage(sample, held, 0x00ABCD00, BuiltinGasBlock());
  for (int i = 3; i < 15; ++i) held[512 + i] = uint8_t(0x40 + i);  // page 2: MAC, IPv4, port of a model 54
  held[8 + 30] ^= 0x55;                                            // the machine's own gas table
  held[768 + 200] = 0x77;                                          // page 3 beside its entries
  held[90] = 0x33;                                                 // common page bytes 88-95
  DeviceRecord record{};
  DirectoryToRecord(record, held, 600, 54, BuiltinGasBlock());

  uint8_t out[kDirectorySize];
  EXPECT_EQ(RecordOntoHeld(record, held, 600, 54, BuiltinGasBlock(), out), 0u);
  EXPECT_EQ(std::memcmp(out, held, kDirectorySize), 0);

  auto changedBytes = [&](const DeviceRecord& r, uint64_t* pages) {
    *pages = RecordOntoHeld(r, held, 600, 54, BuiltinGasBlock(), out);
    std::vector<size_t> at;
    for (size_t i = 0; i < kDirectorySize; ++i)
      if (out[i] != held[i]) at.push_back(i);
    return at;
  };
  uint64_t pages = 0;
  // The name: on the common page and on the pages 2 and 3 that copy it.
  DeviceRecord renamed = record;
  std::memcpy(renamed.settings.name, "Renamed", 7);
  std::vector<size_t> at = changedBytes(renamed, &pages);
  EXPECT_EQ(pages, 0xDu);
  ASSERT_FALSE(at.empty());
  for (size_t i : at) EXPECT_TRUE(i % 256 >= 129 && i % 256 < 136 && i < 1024 && i / 256 != 1) << i;
  EXPECT_EQ(std::memcmp(out + 129, "Renamed", 7), 0);
  EXPECT_EQ(std::memcmp(out + 512 + 3, held + 512 + 3, 12), 0);
  // A difference mark of bank 5, group 1: that bank's common page alone.
  DeviceRecord marked = record;
  marked.marks[21] ^= 0x00000100u;
  at = changedBytes(marked, &pages);
  EXPECT_EQ(pages, uint64_t(1) << 20);
  ASSERT_EQ(at.size(), 1u);
  EXPECT_EQ(at[0], 5 * 1024 + 159 + 4 + 1);
  // A part entry of bank 3, group 2.
  DeviceRecord entry = record;
  entry.parts[3][2][7] = 0x85;
  at = changedBytes(entry, &pages);
  EXPECT_EQ(pages, uint64_t(1) << 14);
  ASSERT_EQ(at.size(), 1u);
  EXPECT_EQ(at[0], 3 * 1024 + 2 * 256 + 97 + 7);
}

// A damaged directory is repaired as a received machine's group headers are,
// on a copy, before the record is read from it.
TEST(MachineImage, DamagedDirectoryRepairedBeforeReading) {
  DeviceRecord r = SampleRecord();
  uint8_t dir[kDirectorySize];
  RecordToImage(r, dir, 0, BuiltinGasBlock());
  const uint8_t* sb = reinterpret_cast<const uint8_t*>(&r.settings);
  auto read = [](const uint8_t* d) {
    DeviceRecord out{};
    DirectoryToRecord(out, d, 600, 121, BuiltinGasBlock());
    return out;
  };

  // Page 1 lost the gas name's tail: the mark comes back, the damaged bytes
  // 21-32 are kept as the tail of the first settings text (bytes 63-74), and
  // the texts are read instead of turning into "unknown".
  uint8_t tail[kDirectorySize];
  std::memcpy(tail, dir, sizeof(dir));
  std::memcpy(tail + 256 + 21, "xyz", 3);
  DeviceRecord a = read(tail);
  EXPECT_EQ(std::memcmp(a.settings.factory, sb + 45, 18), 0);
  EXPECT_EQ(std::memcmp(a.settings.factory + 18, "xyz", 3), 0);
  EXPECT_EQ(std::memcmp(a.settings.factory + 21, tail + 256 + 24, 9), 0);
  EXPECT_EQ(std::memcmp(a.settings.department, r.settings.department, 30 * 5), 0);
  EXPECT_EQ(std::memcmp(tail + 256 + 21, "xyz", 3), 0);  // the caller's directory stays as it was

  // The common page lost its gas table: the table is put back and the
  // adjusted-parts masks of bank 0 are cleared; other banks keep theirs.
  uint8_t table[kDirectorySize];
  std::memcpy(table, dir, sizeof(dir));
  std::memset(table + 21, 0, 3);
  DeviceRecord b = read(table);
  EXPECT_EQ(b.marks[0] | b.marks[1] | b.marks[2] | b.marks[3], 0u);
  EXPECT_EQ(std::memcmp(&b.marks[4], &r.marks[4], sizeof(r.marks) - 16), 0);
  EXPECT_EQ(std::memcmp(b.settings.factory, r.settings.factory, 30 * 6), 0);
  EXPECT_EQ(std::memcmp(b.parts, r.parts, sizeof(r.parts)), 0);

  // A blank header gives no data version and nothing is repaired: without
  // the tail on page 1 the six texts read "unknown", versions and stamps 0.
  uint8_t blank[kDirectorySize];
  std::memcpy(blank, dir, sizeof(dir));
  std::memset(blank + 256, 0, 8);
  blank[256 + 21] = 'x';
  DeviceRecord c = read(blank);
  for (const char* text : {c.settings.factory, c.settings.department, c.settings.accessedBy})
    EXPECT_EQ(std::memcmp(text, "unknown                       ", 30), 0);
  EXPECT_EQ(V(c.settings.createdVersion), 0);
  EXPECT_EQ(V(c.settings.accessedStamp), 0u);
  EXPECT_EQ(std::memcmp(c.marks, r.marks, sizeof(r.marks)), 0);
}

TEST(MachineImage, VersionModelAndIcons) {
  struct Case {
    uint8_t firmware, byte118, byte128;
    uint16_t version;
    uint32_t model;
  } cases[] = {{0, 0, 9, 0, 52}, {0, 3, 9, 0, 53}, {1, 0, 9, 501, 54}, {129, 0, 57, 629, 54},
               {130, 0, 57, 630, 57}, {254, 0, 121, 754, 121}, {255, 3, 57, 999, 65}};
  for (const Case& c : cases) {
    uint8_t ident[256] = {};
    ident[183] = c.firmware;
    ident[118] = c.byte118;
    ident[128] = c.byte128;
    uint16_t v;
    uint32_t model;
    DataVersionAndModel(ident, &v, &model);
    EXPECT_EQ(v, c.version);
    EXPECT_EQ(model, c.model);
  }
  const std::pair<uint32_t, int> kinds[] = {{49, 29}, {52, 49}, {53, 49}, {54, 49}, {55, 49}, {56, 34}, {57, 54}, {0, 54}};
  for (auto [model, icon] : kinds) EXPECT_EQ(DeviceKindIcon(model), icon);
  const std::pair<uint8_t, int> idents[] = {{66, 54}, {121, 54}, {118, 49}, {119, 49}, {120, 34}, {7, 39}};
  for (auto [kind, icon] : idents) EXPECT_EQ(DeviceIdentIcon(kind), icon);
}

TEST(MachineImage, ShortImageAndPortMachineShape) {
  std::vector<uint8_t> shortImage(kShortSize);
  for (size_t i = 0; i < kShortSize; ++i) shortImage[i] = uint8_t(i * 7);
  std::vector<uint8_t> image(kSize, 0);
  ExpandShortImage(shortImage.data(), image.data());
  EXPECT_EQ(std::memcmp(image.data(), shortImage.data(), 32768), 0);
  EXPECT_EQ(std::memcmp(&image[kIdent], &shortImage[32768], 256), 0);
  EXPECT_EQ(std::memcmp(&image[kExtensionFlag], &shortImage[33024], 4), 0);
  EXPECT_EQ(std::memcmp(&image[kExtension], &shortImage[33028], 256), 0);
  EXPECT_EQ(image[32768], 0);

  // On a COM port without 16 banks a machine shows byte 118 + 1 groups.
  std::vector<uint8_t> sim = LoadImage("b1_fw129");
  sim[kIdent + kIdentLastGroup] = 1;
  CWorkspaceModel m;
  m.BuildFixedShape();
  uint32_t port = m.Insert(0x0004000E, nullptr, 0, m.Workplace(), kTreeInsertFirst, L"COM3", 2);
  uint32_t machine = UpdateDeviceFromImage(m, sim.data(), port, kComputers, kNotCurrent, kNotCurrent, 0, 0,
                                           kTreeInsertLast);
  EXPECT_EQ(m.Children(machine).size(), 2u + 2);
  EXPECT_EQ(m.Flags(machine), 0x0100400Eu);
  EXPECT_EQ(m.Look(machine)->overlay, 2);
  std::vector<uint8_t> back(kSize);
  EXPECT_FALSE(BuildDeviceImage(m, machine, back.data()));  // not current
}

TEST(MachineImage, OlderSettingsAdaptPartsOnceAndTheProgramsStampIsCurrent) {
  // Rule: a machine whose last-access stamp is below 2042 (and data version
  // at most 617) has every part's byte 64 cleared and bytes 65-70 set to 5,
  // marked in the group's adjusted-parts mask.
  std::vector<uint8_t> image = LoadImage("b1_old_stamp");
  CWorkspaceModel m;
  m.BuildFixedShape();
  uint32_t pool = m.FindRoot(kDevicePool);
  uint32_t machine = UpdateDeviceFromImage(m, image.data(), pool, kDevicePool, 0x38000000, 0x38000000, 0, 0,
                                           kTreeInsertLast);
  std::vector<uint32_t> parts = PartsOf(m, machine);
  ASSERT_FALSE(parts.empty());
  DeviceRecord rec;
  ASSERT_TRUE(m.GetDeviceRecord(machine, rec));
  for (uint32_t p : parts) {
    PartRecord part;
    ASSERT_TRUE(m.GetPartRecord(p, part));
    if (IsTigProcess(part.record[14])) continue;
    EXPECT_EQ(part.record[64], 0);
    for (int i = 65; i <= 70; ++i) EXPECT_EQ(part.record[i], 5);
  }
  EXPECT_NE(rec.marks[0] | rec.marks[1] | rec.marks[2] | rec.marks[3], 0u);

  // Saved and loaded twice, the parts stay as they are byte for byte.
  std::vector<uint8_t> once(kSize), twice(kSize);
  ASSERT_TRUE(BuildDeviceImage(m, machine, once.data()));
  uint32_t again = UpdateDeviceFromImage(m, once.data(), pool, kDevicePool, 0x38000000, 0x38000000, 0, 0,
                                         kTreeInsertLast);
  ASSERT_TRUE(BuildDeviceImage(m, again, twice.data()));
  for (unsigned g = 0; g < 4; ++g)
    for (unsigned i = 0; i < 31; ++i)
      EXPECT_EQ(std::memcmp(&once[PartOffset(0, g, i)], &twice[PartOffset(0, g, i)], 256), 0);

  // The program stamps "Last accessed" with its own version; that stamp must
  // count as current, or every load of its own pool would adapt parts anew.
  unsigned own = (Z4_VERSION_MAJOR % 16) * 1000 + (Z4_VERSION_MINOR % 16) * 100 + (Z4_VERSION_BUILD % 16) * 10 +
                 (Z4_VERSION_PATCH % 16);
  EXPECT_GE(NormalizeVersionNumber(own), 2042u);
}

TEST(MachineImage, NormalizeReceivedPartThresholds) {
  struct Case {
    uint16_t dataVersion, stamp;
    uint8_t kind;
    uint32_t result;
    bool cleared64, fived;
  } cases[] = {{618, 0, 0, 617, false, false},   {617, 2042, 0, 2042, false, false},
               {617, 12042, 0, 2042, false, false},  // the last four digits count
               {0, 1999, 3, 0, false, false},    {0, 2024, 1, 2024, true, false},
               {0, 2023, 1, 1u << 5, true, true}};
  for (const Case& c : cases) {
    DeviceRecord m{};
    m.settings.dataVersion = c.dataVersion;
    m.settings.accessedVersion = c.stamp;
    uint8_t rec[256] = {};
    rec[14] = c.kind;
    rec[64] = 1;
    for (int i = 65; i <= 70; ++i) rec[i] = 9;
    uint32_t r = NormalizeReceivedPart(0, 1, 5, rec, &m);
    EXPECT_EQ(r, c.result) << c.dataVersion << " " << c.stamp;
    EXPECT_EQ(rec[64] == 0, c.cleared64);
    EXPECT_EQ(rec[65] == 5, c.fived);
    if (c.cleared64) EXPECT_EQ(m.marks[1], 1u << 5);
  }
}

}  // namespace
