// A record adapted to the machine it goes to: refusals and conversions by
// firmware version and device kind.
#include <cstring>

#include <gtest/gtest.h>

#include "tests/welddata/RecordFixtures.h"
#include "welddata/device/PartAdaptation.h"
#include "welddata/record/GasTable.h"
#include "welddata/record/RecordOps.h"

namespace {
using namespace partadapt;

// A current-format MIG record with its material data and a gas name, as the
// device has it after a receive.
Rec Current(int process) {
  Rec r = PlausiblePart(process);
  r[175] |= 0x80 | 0x40;
  r[159] = 138;
  memcpy(r.b + 128, "Ar+CO2  ", 8);
  SyncRecordType(r.b);
  return r;
}

TEST(PartAdaptationTest, RefusalsAndConversionsTable) {
  struct Case {
    const char* name;
    void (*prepare)(Rec&);
    unsigned version;
    uint32_t kind;
    uint32_t mustHave;
    uint8_t error;
  } cases[] = {
      {"kind 8 below 6.52", [](Rec& r) { r[14] = 8; SyncRecordType(r.b); }, 640, '6',
       kNeedsProcessFirmware, 11},
      {"material needs 6.22", [](Rec& r) { r[159] = 17; }, 621, '6', kNeedsMaterialFirmware, 22},
      // Without material data that no table supplies the record is left as it
      // is and goes out unchanged.
      {"no material, none in the tables", [](Rec& r) { r[175] &= ~0x40; }, 700, '6', 0, 0},
      {"old format converted", [](Rec& r) { r[175] &= ~0x80; r[31] = 3; r[167] = 9; }, 700, '6',
       kConverted, 0},
      {"version 0 with kind 9", [](Rec& r) { r[14] = 9; SyncRecordType(r.b); }, 0, '5',
       kNeedsProcessFirmware | kVersionZero, 11},
      {"USB device below 6.65 with TIG", [](Rec& r) { r[14] = 6; SyncRecordType(r.b); }, 660, '8',
       kKindBytesChanged, 0},
  };
  for (const Case& c : cases) {
    Rec r = Current(1);
    c.prepare(r);
    uint32_t m = AdaptPartForDevice(r.b, c.version, 0, 1, 7, c.kind, true);
    EXPECT_EQ(m & c.mustHave, c.mustHave) << c.name << " " << std::hex << m;
    EXPECT_EQ(RefusalError(m), c.error) << c.name << " " << std::hex << m;
  }
}

TEST(PartAdaptationTest, ConversionWritesTheCurrentFormatBytes) {
  Rec r = Current(1);
  r[175] &= ~0x80;
  r[31] = 3;
  r[167] = 9;
  r[65] = 0;
  uint32_t m = AdaptPartForDevice(r.b, 700, 0, 0, 1, '6', true);
  EXPECT_EQ(m & kConverted, kConverted);
  EXPECT_EQ(r[31], 127);
  EXPECT_EQ(r[167], 127);
  for (int i = 65; i <= 70; ++i) EXPECT_EQ(r[i], 5);
  EXPECT_TRUE(r[175] & 0x80);
}

TEST(PartAdaptationTest, AnUnchangedAcceptedRecordGivesZero) {
  Rec r = Current(1);
  Rec before = r;
  EXPECT_EQ(AdaptPartForDevice(r.b, 700, 0, 0, 1, '6', true), 0u);
  EXPECT_EQ(memcmp(r.b, before.b, 256), 0);
}

TEST(PartAdaptationTest, AnEmptyGasNameIsTakenFromTheDefaultTable) {
  Rec r = Current(1);
  memset(r.b + 128, ' ', 8);
  r[0] = 0x04;  // gas code of the second default entry
  uint32_t m = AdaptPartForDevice(r.b, 700, 0, 0, 1, '6', true);
  EXPECT_EQ(m & (kNoGasName | kGasFromTable), kNoGasName | kGasFromTable) << std::hex << m;
  EXPECT_EQ(memcmp(r.b + 128, BuiltinGasBlock().names[1], 8), 0);
}

// A default gas table the program read replaces the built-in one here too.
TEST(PartAdaptationTest, AnEmptyGasNameIsTakenFromTheProgramsLoadedTable) {
  DefaultGasBlock site = BuiltinGasBlock();
  memcpy(site.names[1], "SITE GAS", 8);
  SetCurrentGasBlock(site);
  Rec r = Current(1);
  memset(r.b + 128, ' ', 8);
  r[0] = 0x04;
  uint32_t m = AdaptPartForDevice(r.b, 700, 0, 0, 1, '6', true);
  ResetCurrentGasBlock();
  EXPECT_EQ(m & kGasFromTable, kGasFromTable) << std::hex << m;
  EXPECT_EQ(memcmp(r.b + 128, "SITE GAS", 8), 0);
}

}  // namespace
