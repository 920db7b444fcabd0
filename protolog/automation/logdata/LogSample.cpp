#include "protolog/automation/logdata/LogSample.h"

namespace z4::automation {

float LogSample::Energy() const {
  if (!Has(kHasEnergy)) return 0.0f;
  // Current (2 A steps, or 4 A with the second motor) times voltage, over
  // the speed with its 170/256 share added, all rounded in integers.
  const uint32_t a = Has(kHasMotor2) ? s[1] : uint32_t(s[1] >> 1);
  const uint32_t p = a * s[6];
  const uint32_t b = s[2];
  if (b == 0) return p != 0 ? 1000.0f : 0.0f;
  const uint32_t x = b * 170;
  const uint32_t d = b + ((x >> 8) + ((x >> 7) & 1));
  const uint32_t q = (p + (d + 1) / 2) / d;
  const float result = float(q) * 4.0f;
  return result < 1000.0f ? result : 1000.0f;
}

}  // namespace z4::automation
