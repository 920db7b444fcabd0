// The gas files and the older alarm and measurement files, with fixtures
// from an independent writer (tables_peer.py), which also reads the gas
// table the program writes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/support/TestPaths.h"
#include "tests/workspace/files/Fixtures.h"
#include "workspace/files/TableFiles.h"
#include "workspace/model/Gases.h"
#include "workspace/model/ListBlocks.h"

using namespace itemflags;

namespace {

struct GasTree {
  CWorkspaceModel model;
  uint32_t top;
  GasTree() {
    model.BuildFixedShape();
    top = model.FindRoot(kGasList);
    AddDefaultGases(model, BuiltinGasBlock());
  }
  uint32_t Find(const std::wstring& label) const {
    const CTree& t = model.Store().Tree();
    for (uint32_t h = t.GetNextItem(kTreeItemNone, top); h != kTreeItemNone; h = t.GetNextItem(h, top))
      if (model.Label(h) == label) return h;
    return kTreeItemNone;
  }
  size_t Count() const { return model.Store().GetDescendantCount(top); }
};

TEST(GasTable, RulesOfNewEntries) {
  GasTree g;
  ASSERT_EQ(g.Count(), 9u);
  EXPECT_EQ(g.model.Flags(g.Find(L"99.999Ar")), 0x10010003u);
  EXPECT_EQ(g.model.Store().Payload(g.Find(L"100%He"))[0], 0xFF);
  std::vector<uint8_t> table = Fixture("gastab.bin");
  ASSERT_TRUE(ReadGasTable(g.model, table.data(), table.size()).ok);
  struct Case {
    const wchar_t* label;
    uint32_t flags;
    const wchar_t* parent;  // null: the gas top item
  } cases[] = {{L"Mix 4", 0x38020003, L"Ar+O"}, {L"Special", 0x18030003, nullptr}};
  for (const Case& c : cases) {
    uint32_t h = g.Find(c.label);
    ASSERT_NE(h, kTreeItemNone) << c.label;
    EXPECT_EQ(g.model.Flags(h), c.flags);
    EXPECT_EQ(g.model.Store().GetParentItem(h), c.parent ? g.Find(c.parent) : g.top);
  }
  EXPECT_EQ(g.Find(L"ar+o"), kTreeItemNone);  // the default's name in other case
  EXPECT_EQ(g.Count(), 11u);                  // "Special" with code 201 clashes by name
  std::vector<uint8_t> ten = Fixture("gastab_10.bin");
  EXPECT_EQ(ReadGasTable(g.model, ten.data(), ten.size()).textId, kTextInvalidFileSize);

  // Saved, the table holds the defaults too; read again it adds nothing.
  std::vector<uint8_t> saved = WriteGasTable(g.model);
  EXPECT_EQ(saved.size(), 11u * 9);
  ASSERT_TRUE(ReadGasTable(g.model, saved.data(), saved.size()).ok);
  EXPECT_EQ(g.Count(), 11u);
  GasTree fresh;
  ASSERT_TRUE(ReadGasTable(fresh.model, saved.data(), saved.size()).ok);
  EXPECT_EQ(WriteGasTable(fresh.model), saved);
  std::string base = z4test::BinaryPath("tests/workspace/files/out/gastab");
  std::ofstream(base + ".bin", std::ios::binary).write(reinterpret_cast<const char*>(saved.data()), saved.size());
  std::ofstream(base + ".json") << R"([["99.999Ar", 0], ["Ar+O", 4], ["Mix 4", 4], ["Ar+O+CO2", 5], )"
                                   R"(["Ar+CO2+O", 6], ["Ar<9%CO2", 7], ["Ar>9%CO2", 8], ["Ar+He+", 12], )"
                                   R"(["CO2", 16], ["100%He", 255], ["Special", 200]])";

  CWorkspaceModel none;
  none.BuildFixedShape();
  EXPECT_TRUE(WriteGasTable(none).empty());  // no gas items: nothing to write
}

TEST(GasTable, DefaultGasFiles) {
  struct Case {
    const char* file;
    bool ok, replaced;
    unsigned text;
  } cases[] = {{"defgas_80.bin", true, true, 0},
               {"defgas_79.bin", false, false, kTextInvalidFileSize},
               {"defgas_81.bin", false, false, kTextInvalidFileSize},
               {"defgas_no9ar.bin", false, false, kTextInvalidFile}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Fixture(c.file);
    DefaultGasBlock block = BuiltinGasBlock();
    bool replaced = true;
    FileResult r = ParseDefaultGasFile(bytes.data(), bytes.size(), block, &replaced);
    EXPECT_EQ(r.ok, c.ok) << c.file;
    EXPECT_EQ(replaced, c.replaced) << c.file;
    EXPECT_EQ(r.textId, c.text) << c.file;
    if (!c.ok) EXPECT_EQ(std::memcmp(&block, &BuiltinGasBlock(), 80), 0);
  }
  DefaultGasBlock block = BuiltinGasBlock();
  bool replaced = true;
  EXPECT_TRUE(ParseDefaultGasFile(nullptr, 0, block, &replaced).ok);  // missing or empty: built-in gases
  EXPECT_FALSE(replaced);
}

struct Pool {
  CWorkspaceModel model;
  uint32_t machine, alarms, measures;
  Pool() {
    model.BuildFixedShape();
    DeviceRecord rec{};
    std::memset(rec.settings.name, ' ', 30);
    std::memcpy(rec.settings.name, "Cell 1", 6);
    machine = model.Insert(0x3800400B, &rec, sizeof(rec), model.FindRoot(kDevicePool), kTreeInsertLast, L"Cell 1", 54);
    measures = model.Insert(0x0000080B, nullptr, 0, machine, kTreeInsertLast, L"Measuring values", 4);
    alarms = model.Insert(0x0000040B, nullptr, 0, machine, kTreeInsertLast, L"Alarm message(s)", 66);
  }
  uint32_t Count(uint32_t list) const {
    uint32_t size;
    const uint8_t* p = model.Store().Payload(list, &size);
    return ListCount(p, size);
  }
};

TEST(LegacyFiles, BlocksGoToTheirMachinesAndTheRestStays) {
  Pool p;
  std::vector<uint8_t> errors = Fixture("errors.bin");
  LegacyResult r = ReadLegacyFile(p.model, errors.data(), errors.size(), LegacyKind::kAlarms);
  ASSERT_TRUE(r.file.ok);
  EXPECT_EQ(r.taken, 2u);
  EXPECT_EQ(p.Count(p.alarms), 3u);
  // The block of a machine that is not in the pool stays in the file.
  ASSERT_EQ(r.left.size(), 34u + 12);
  EXPECT_EQ(std::memcmp(r.left.data(), errors.data() + 58, 46), 0);

  // A torn file takes back only what it appended and keeps the file whole.
  std::vector<uint8_t> torn = Fixture("errors_torn.bin");
  r = ReadLegacyFile(p.model, torn.data(), torn.size(), LegacyKind::kAlarms);
  EXPECT_FALSE(r.file.ok);
  EXPECT_EQ(r.file.cause, FileCause::kEndOfFile);
  EXPECT_EQ(p.Count(p.alarms), 3u);
  EXPECT_EQ(r.left, torn);

  // Into a machine whose list was empty: the list item is back as it was,
  // still a list, with no entries.
  Pool fresh;
  r = ReadLegacyFile(fresh.model, torn.data(), torn.size(), LegacyKind::kAlarms);
  EXPECT_FALSE(r.file.ok);
  EXPECT_EQ(fresh.model.Flags(fresh.alarms), 0x0000040Bu);
  EXPECT_EQ(fresh.Count(fresh.alarms), 0u);
  EXPECT_EQ(fresh.model.FindAlarmList(fresh.machine), fresh.alarms);

  std::vector<uint8_t> messwert = Fixture("messwert.bin");
  r = ReadLegacyFile(p.model, messwert.data(), messwert.size(), LegacyKind::kMeasures);
  ASSERT_TRUE(r.file.ok);
  EXPECT_EQ(p.Count(p.measures), 2u);
  uint32_t size;
  p.model.Store().Payload(p.measures, &size);
  EXPECT_EQ(size, 34u + 278 + 294);
  EXPECT_EQ(r.left.size(), 34u + 278);
}

}  // namespace
