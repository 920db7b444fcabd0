#pragma once
// One measured sample turned into physical values, by the measurement flag
// word of its block (low byte: sample interval in fiftieths of a second;
// high bits: which channels the machine has). A value whose channel is
// absent reads 0. Plain code.
#include <cstdint>

namespace z4::automation {

enum : uint16_t {
  kHasMotor1 = 0x0100,
  kHasMotor2 = 0x0200,
  kHasAutoComp = 0x0400,
  kHasAngleInterface = 0x0800,
  kHasLiftArc = 0x1000,
  kHasEnergy = 0x2000,
  kHasRobotSpeed = 0x2000,  // the same channel bit as the energy
};

inline long FlagSet(uint16_t flags, uint16_t bit) {
  return (flags & bit) ? 1 : 0;
}
inline float SampleIntervalSeconds(uint16_t flags) {
  return float(flags & 0xFF) / 50.0f;
}

struct LogSample {
  uint16_t flags = 0;
  uint8_t s[8] = {};

  long AlarmShown() const { return Bit(2); }
  long ReadyToGo() const { return Bit(3); }
  long WireFeedRunning() const { return Bit(4); }
  long WireOk() const { return Bit(5); }
  long CoolingWaterOk() const { return Bit(6); }
  long SafetyGasOk() const { return Bit(7); }
  short Group() const { return short(s[7] & 3); }
  short PartNumber() const { return short(s[4] >> 3); }
  short Program() const { return short(s[4] & 7); }
  short SeamNumber() const { return short((s[7] & 3) * 31 + (s[4] >> 3)); }
  float AutoComp() const { return Has(kHasAutoComp) ? float(s[5]) / 5.0f : 0.0f; }
  float Motor1Current() const { return Has(kHasMotor1) ? float(s[0]) / 10.0f : 0.0f; }
  float Motor2Current() const { return Has(kHasMotor2) ? float(s[5]) / 10.0f : 0.0f; }
  float RobotSpeed() const { return Has(kHasRobotSpeed) ? float(s[2]) / 50.0f : 0.0f; }
  long RotationAngle() const { return Has(kHasAngleInterface) ? long(s[2]) * 2 : 0; }
  long WeldingCurrent() const { return long(s[1]) * (Has(kHasMotor2) ? 4 : 2); }
  float WeldingVoltage() const { return float(s[6]) / 5.0f; }
  float WIGBurnerDistance() const { return Has(kHasLiftArc) ? float(int(s[5]) - 100) / 10.0f : 0.0f; }
  float WireFeed1() const { return Has(kHasMotor1) ? float(s[3]) / 10.0f : 0.0f; }
  float WireFeed2() const {
    if (!Has(kHasMotor2)) return 0.0f;
    return float(Has(kHasEnergy) ? s[3] : s[2]) / 10.0f;
  }
  float SampleInterval() const { return SampleIntervalSeconds(flags); }
  // Energy per length in J/mm, at most 1000.
  float Energy() const;

 private:
  long Bit(int n) const { return (s[7] >> n) & 1; }
  bool Has(uint16_t bit) const { return (flags & bit) != 0; }
};

}  // namespace z4::automation
