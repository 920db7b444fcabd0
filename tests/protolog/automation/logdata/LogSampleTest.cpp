#include "protolog/automation/logdata/LogSample.h"

#include <gtest/gtest.h>

using namespace z4::automation;

namespace {
LogSample Sample(uint16_t flags, std::initializer_list<uint8_t> bytes) {
  LogSample s;
  s.flags = flags;
  int i = 0;
  for (uint8_t b : bytes) s.s[i++] = b;
  return s;
}
}  // namespace

TEST(LogSample, ValuesFollowTheirChannelBits) {
  const LogSample all = Sample(0x3F00 | 10, {200, 50, 100, 80, (9 << 3) | 5, 150, 125, 0xFF});
  EXPECT_FLOAT_EQ(all.Motor1Current(), 20.0f);
  EXPECT_EQ(all.WeldingCurrent(), 200);  // x 4 with the second motor
  EXPECT_FLOAT_EQ(all.RobotSpeed(), 2.0f);
  EXPECT_EQ(all.RotationAngle(), 200);
  EXPECT_FLOAT_EQ(all.WireFeed1(), 8.0f);
  EXPECT_FLOAT_EQ(all.WireFeed2(), 8.0f);  // s3 when the energy bit is set
  EXPECT_EQ(all.PartNumber(), 9);
  EXPECT_EQ(all.Program(), 5);
  EXPECT_FLOAT_EQ(all.AutoComp(), 30.0f);
  EXPECT_FLOAT_EQ(all.Motor2Current(), 15.0f);
  EXPECT_FLOAT_EQ(all.WIGBurnerDistance(), 5.0f);
  EXPECT_FLOAT_EQ(all.WeldingVoltage(), 25.0f);
  EXPECT_FLOAT_EQ(all.SampleInterval(), 0.2f);
  EXPECT_EQ(all.Group(), 3);
  EXPECT_EQ(all.SeamNumber(), 3 * 31 + 9);
  EXPECT_EQ(all.AlarmShown() + all.ReadyToGo() + all.WireFeedRunning() + all.WireOk() + all.CoolingWaterOk() +
                all.SafetyGasOk(),
            6);

  const LogSample none = Sample(0, {200, 50, 100, 80, 0, 50, 125, 0x40});
  EXPECT_EQ(none.WeldingCurrent(), 100);
  EXPECT_EQ(none.Motor1Current() + none.RobotSpeed() + none.WireFeed1() + none.WireFeed2() + none.AutoComp() +
                none.Motor2Current() + none.WIGBurnerDistance() + none.Energy(),
            0.0f);
  EXPECT_EQ(none.RotationAngle(), 0);
  EXPECT_EQ(none.CoolingWaterOk(), 1);
  EXPECT_EQ(none.SafetyGasOk(), 0);
  EXPECT_FLOAT_EQ(Sample(kHasMotor2, {0, 0, 33, 44}).WireFeed2(), 3.3f);  // s2 without energy
  EXPECT_FLOAT_EQ(Sample(kHasLiftArc, {0, 0, 0, 0, 0, 20}).WIGBurnerDistance(), -8.0f);
}

TEST(LogSample, EnergyPerLength) {
  struct Case {
    uint16_t flags;
    uint8_t s1, s2, s6;
    float energy;
  } cases[] = {
      {kHasEnergy, 100, 0, 50, 1000.0f},  // no speed, some power
      {kHasEnergy, 0, 0, 50, 0.0f},       // no speed, no power
      // a = 50, p = 2500, d = 60 + 40 = 100 (60 x 170 = 10200, /256 = 39.8 -> 40), q = 25
      {kHasEnergy, 100, 60, 50, 100.0f},
      // with the second motor a = s1 = 100: p = 5000, q = 50
      {kHasEnergy | kHasMotor2, 100, 60, 50, 200.0f},
      // q rounds to nearest: p = 255 x 255 / 2 -> a = 127, p = 32385, b = 1, d = 2, q = 16193
      {kHasEnergy, 255, 1, 255, 1000.0f},
      // a = 3, p = 3, b = 255, d = 255 + 169 = 424 (43350 / 256 = 169.3), q = (3 + 212) / 424 = 0
      {kHasEnergy, 6, 255, 1, 0.0f},
      // a = 10, p = 100, b = 3, d = 3 + 2 = 5 (510 / 256 = 1.99 -> 2), q = 20
      {kHasEnergy, 20, 3, 10, 80.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(Sample(c.flags, {0, c.s1, c.s2, 0, 0, 0, c.s6}).Energy(), c.energy)
        << int(c.s1) << " " << int(c.s2) << " " << int(c.s6);
}
