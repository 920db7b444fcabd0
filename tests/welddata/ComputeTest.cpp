/*
 * Pins the arithmetic that derives voltages, currents and times from a record. The helpers come
 * first, because later expectations build on their rounding and square-root values. The other
 * tests put chosen bytes in a record and then push the correction until a limit takes over. One
 * test installs a material table, whose curves replace the record's own bytes, and removes it
 * again at the end.
 */
#include <gtest/gtest.h>

#include "tests/welddata/RecordFixtures.h"
#include "welddata/compute/Compute.h"
#include "welddata/compute/Materials.h"

// RoundFixed8 adds half before dropping eight bits: 0x0180 is 384, and (384 + 128) / 256 = 2.
// TrimmedMean leaves out the lowest and highest of the seven: (2 + 3 + 4 + 5 + 6) / 5 = 4. The
// square-root entries are 8 * sqrt(n) rounded, so 2 gives 11 and 100 gives 80.
TEST(WeldCompute, Helpers) {
  EXPECT_EQ(RoundFixed8(0x0180), 2);
  EXPECT_EQ(RoundFixed8(0x017F), 1);
  EXPECT_EQ(RoundFixed8(0x0080), 1);
  EXPECT_EQ(RoundFixed8(0x007F), 0);
  const uint8_t seven[] = {1, 2, 3, 4, 5, 6, 100};
  EXPECT_EQ(TrimmedMean(seven, 7), 4);
  const uint8_t four[] = {10, 20, 30, 40};
  EXPECT_EQ(TrimmedMean(four, 4), 25);
  EXPECT_EQ(TrimmedMean(seven, 3), 2);  // no trimming for n <= 3
  EXPECT_EQ(SqrtTableEntry(0), 0);
  EXPECT_EQ(SqrtTableEntry(2), 11);
  EXPECT_EQ(SqrtTableEntry(100), 80);
  EXPECT_EQ(SqrtTableEntry(253), 127);
  EXPECT_EQ(SqrtTableEntry(254), 128);
  EXPECT_EQ(SqrtTableEntry(255), 128);
  EXPECT_DOUBLE_EQ(WireLength(0), 1.14);
  EXPECT_DOUBLE_EQ(WireLength(141), 3.50);
  EXPECT_DOUBLE_EQ(WireLength(255), 3.50);
  EXPECT_NEAR(LitresToCfh(1), 0.4234, 1e-4);
  EXPECT_NEAR(LitresToCfh(25), 10.586, 1e-3);
  const int classes[][2] = {{8, 0}, {9, 1}, {10, 2}, {11, 0}, {12, 3}, {14, 4}, {16, 5}, {0, 0}};
  for (auto& c : classes) EXPECT_EQ(DiameterClass(c[0]), c[1]) << c[0];
  EXPECT_TRUE(IsValidDiameter(0));
  EXPECT_TRUE(IsValidDiameter(8));
  EXPECT_FALSE(IsValidDiameter(11));
}

TEST(WeldCompute, WireFeedWithDoubleWireIsTheTruncatedMean) {
  Rec r(0);
  r[16] = 100;
  r[144] = 51;
  EXPECT_EQ(WireFeedOfProgram(1, r.b), 100);
  // (100 + 51) / 2 is 75.5, so rounding up would show as 76.
  r[175] = k175DoubleWire;
  EXPECT_EQ(WireFeedOfProgram(1, r.b), 75);
}

TEST(WeldCompute, InterpolationRisingAndFalling) {
  uint8_t rising[16], falling[16];
  for (int i = 0; i < 16; ++i) {
    rising[i] = uint8_t(16 * i);
    falling[i] = uint8_t(200 - 10 * i);
  }
  falling[0] = 100;
  falling[1] = 50;
  struct Case { const uint8_t* curve; int x, mode, base, want; };
  // With base 0, mode 1 spaces the points 16 apart and mode 2 spaces them 4 apart. Falling from
  // 100 to 50, x = 3 gives 100 + floor(-150 / 16) = 90 in mode 1; in mode 2 the drop 150 / 4 is
  // cut to 37, which leaves 63.
  const Case cases[] = {
      {rising, 0, 1, 0, 0},     {rising, 24, 1, 0, 24},   {rising, 240, 1, 0, 240},
      {rising, 5, 1, 20, 0},    {rising, 255, 1, 0, 240}, {rising, 15, 2, 10, 20},
      {rising, 200, 2, 10, 240}, {rising, 3, 2, 10, 0},   {rising, 100, 3, 0, 0},
      {rising, 250, 1, 245, 0},  // empty range: first value, no wrap-around index
      // falling segments: mode 1 floors the negative step, mode 2 subtracts
      {falling, 8, 1, 0, 75},   {falling, 3, 1, 0, 90},   {falling, 1, 1, 0, 96},
      {falling, 3, 2, 0, 63},   {falling, 1, 2, 0, 88},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CalcInterpolate(c.curve, c.x, c.mode, c.base), c.want)
        << "x " << c.x << " mode " << c.mode << " base " << c.base;
  uint8_t step[16] = {10, 9};
  EXPECT_EQ(CalcInterpolate(step, 1, 1, 0), 9);   // not 10
  EXPECT_EQ(CalcInterpolate(step, 1, 2, 0), 10);
}

namespace {
// In the notes below, R is a product divided by 256 and rounded, for example 10 * 32 * 80 / 256 =
// 100.
Rec OwnMaterial(int process) {
  Rec r(process);
  r[159] = kMaterialNormal;
  r[11] = 10;
  r[16] = 100;  // P1 wire feed: sqrt entry 80
  return r;
}
}  // namespace

TEST(WeldCompute, ProgramVoltage) {
  Rec r = OwnMaterial(0);
  r[5] = 32;  // R(10 * 32 * 80) = 100
  r[4] = 50;
  r[0] = 4;   // the gas code adds in, as the device does
  r[24] = 125;
  // 100 + 50 + 4, with 125 as the neutral correction. A correction of 0 takes off 125 and leaves
  // 29, while 255 would give 284 and is cut to 250.
  EXPECT_EQ(CalcProgramVoltage(1, r.b), 154);
  EXPECT_EQ(CalcProgramVoltage(1, r.b, 255), 250);
  EXPECT_EQ(CalcProgramVoltage(1, r.b, 0), 29);
  Rec m = OwnMaterial(1);
  m[2] = 32;
  m[1] = 30;
  m[24] = 125;
  EXPECT_EQ(CalcProgramVoltage(1, m.b), 130);
  Rec u = OwnMaterial(4);
  u[24] = 80;
  EXPECT_EQ(CalcProgramVoltage(1, u.b), 100);
  u[24] = 200;
  EXPECT_EQ(CalcProgramVoltage(1, u.b), 200);
  Rec tig = OwnMaterial(3);
  EXPECT_EQ(CalcProgramVoltage(1, tig.b), 5);
}

TEST(WeldCompute, WeldingCurrentAndItsClamps) {
  Rec r = OwnMaterial(0);
  r[6] = 64;  // A = R(64 * 80 * 10) = 200
  // The result is twice A, here 2 * 200. Where a second term counts, it is twice the mean: 2 * 225
  // = 450.
  EXPECT_EQ(CalcWeldingCurrent(1, r.b), 400);
  r[159] = 0x08;  // mean with R(64 * 10 * 100) = 250
  EXPECT_EQ(CalcWeldingCurrent(1, r.b), 450);
  r[6] = 255;
  EXPECT_EQ(CalcWeldingCurrent(1, r.b), 500);
  r[6] = 0;
  EXPECT_EQ(CalcWeldingCurrent(1, r.b, 0), 0);
  Rec dp = OwnMaterial(1);
  dp[3] = 64;
  dp[123] = k123DoublePulse;
  // Takes 125 - 100 = 25 off A = 200, so 2 * 175 = 350; without the flag this byte has no effect.
  dp[81] = 100;  // the stored correction of P1 in double-pulse mode
  EXPECT_EQ(CalcWeldingCurrent(1, dp.b), 350);
  dp[123] = 0;
  EXPECT_EQ(CalcWeldingCurrent(1, dp.b), 400);
}

TEST(WeldCompute, BaseCurrent) {
  Rec r = OwnMaterial(0);
  r[159] = 0x10;
  r[2] = 255;  // R(100 * 255) = 100
  r[1] = 20;
  // 125 leaves 100 - 20 = 80, and the correction moves that by at most 50 either way: 200 would
  // add 75 but stops at 130, and 2 stops at 30.
  const int cases[][2] = {{125, 80}, {200, 130}, {2, 30}, {100, 55}};
  for (auto& c : cases) EXPECT_EQ(CalcBaseCurrent(1, r.b, c[0]), c[1]) << c[0];
  r[2] = 64;
  EXPECT_EQ(CalcBaseCurrent(1, r.b, 125), 8);  // clamped up
  r[159] = kMaterialNormal;
  EXPECT_EQ(CalcBaseCurrent(1, r.b, 2), 5);
  EXPECT_EQ(CalcBaseCurrent(1, r.b, 251), 250);
  Rec u = OwnMaterial(4);
  u[159] = 0x20;
  u[4] = 36;   // d = 64: sqrt entry 64
  u[6] = 10;   // R(64 * 10 * 2) = 5
  u[5] = 200;
  EXPECT_EQ(CalcBaseCurrent(1, u.b, 125), 77);
}

TEST(WeldCompute, BaseTimeWithTheFrequencyClamp) {
  Rec r = OwnMaterial(4);
  r[159] = 0x20;
  r[2] = 0x00;
  r[3] = 0x01;  // 256: R(100 * 256) = 100
  r[1] = 50;    // f = 150
  r[72] = 20;   // stored pulse time of P1
  // The period 10000 / f is 67 when rounded, and the pulse time comes off it: 67 - 20 = 47. At the
  // two limits of f this gives 250 - 20 = 230 and 34 - 20 = 14.
  EXPECT_EQ(CalcBaseTime(1, r.b, 125), 47);
  r[2] = r[3] = 0;
  r[1] = 0;     // f clamped to 40
  EXPECT_EQ(CalcBaseTime(1, r.b, 125), 230);
  r[3] = 0xFF;  // f clamped to 290
  EXPECT_EQ(CalcBaseTime(1, r.b, 125), 14);
  r[159] = kMaterialNormal;
  EXPECT_EQ(CalcBaseTime(1, r.b, 3), 10);
  EXPECT_EQ(CalcBaseTime(1, r.b, 255), 250);
}

TEST(WeldCompute, PulseTimeAndAutomaticCharacteristic) {
  Rec r = OwnMaterial(0);
  // Zero stays zero; it is not raised to the lower limit of 10.
  EXPECT_EQ(CalcPulseTime(1, r.b, 0), 0);
  EXPECT_EQ(CalcPulseTime(1, r.b, 5), 10);
  EXPECT_EQ(CalcPulseTime(1, r.b, 255), 250);
  Rec p8 = OwnMaterial(8);
  EXPECT_EQ(CalcPulseTime(1, p8.b, 5), 5);
  EXPECT_EQ(CalcPulseCurrent(1, r.b, 3), 10);
  EXPECT_EQ(CalcFieldCharacteristic(1, r.b, 255), 249);
  EXPECT_EQ(CalcVoltageCurve(1, r.b, 0), 8);
  EXPECT_EQ(CalcAutoCharacteristic(1, r.b), 249);  // no current
  r[6] = 64;                                       // I = 400
  EXPECT_EQ(CalcAutoCharacteristic(1, r.b), 31);
  Rec m = OwnMaterial(1);
  m[3] = 64;
  EXPECT_EQ(CalcAutoCharacteristic(1, m.b), 44);
}

TEST(WeldCompute, TableMaterialUsesTheEntryCurves) {
  static uint8_t table[1 + 256] = {1};
  uint8_t* e = table + 1;
  e[0] = 1;
  e[30] = 0;
  for (int i = 0; i < 16; ++i) {
    e[Curve::Voltage + i] = uint8_t(16 * i);
    e[Curve::Current + i] = 100;
  }
  SetMaterialTable(table);
  Rec r(0);
  r[159] = 1;
  r[1] = 0;
  r[16] = 24;
  r[24] = 125;
  EXPECT_EQ(CalcProgramVoltage(1, r.b), 24);
  // 24 - 25 falls below the lower limit, so 5 comes back.
  EXPECT_EQ(CalcProgramVoltage(1, r.b, 100), 5);
  EXPECT_EQ(CalcWeldingCurrent(1, r.b, 130), 210);
  EXPECT_EQ(CalcWeldingCurrent(1, r.b, 255), 460);
  r[1] = 5;  // no such entry: the record's own values
  r[11] = 0;
  EXPECT_EQ(CalcProgramVoltage(1, r.b), 5);
  SetMaterialTable(nullptr);
}
