/*
 * Pure bit arithmetic on the option byte: one function switches a logging bit and then adjusts the
 * bits that depend on it, the other two translate the byte into the different bit layouts of the
 * task thread and the profile.
 */
#include "workspace/model/PortOptions.h"

namespace portoptions {

uint8_t ToggleLoggingOption(uint8_t options, LoggingOption option) {
  switch (option) {
    case LoggingOption::kDetailed:
      options ^= kDetailedLogging;
      if (!(options & kDetailedLogging)) options &= uint8_t(~kReadOnSeamEnd);
      break;
    case LoggingOption::kOnSeamEnd:
      options ^= kReadOnSeamEnd;
      if (!(options & kDetailedLogging))
        options &= uint8_t(~kReadOnSeamEnd);
      else if (options & kReadOnSeamEnd)
        options &= uint8_t(~kReadOnAlarm);
      break;
    case LoggingOption::kOnAlarm:
      options ^= kReadOnAlarm;
      // Without detailed logging the bit just flipped is cleared again: 0x00 turns into 0x08 and
      // back into 0x00, so this option cannot be switched on alone.
      if (!(options & kDetailedLogging))
        options &= uint8_t(~(kReadOnAlarm | kReadOnSeamEnd));
      else if (options & kReadOnAlarm)
        options &= uint8_t(~kReadOnSeamEnd);
      break;
  }
  return options;
}

uint8_t WatchThreadOptions(uint8_t options) {
  uint8_t thread = 0x01;
  if (options & kDetailedLogging) thread |= 0x02;
  if (options & kReadOnSeamEnd) thread |= 0x04;
  if (options & kReadOnAlarm) thread |= 0x08;
  return thread;
}

int PortProfileValue(uint8_t options, bool withOptions) {
  if (!withOptions) return kClosedProfileValue;
  int value = 1;
  if (options & kWatching) value |= 0x04;
  if (options & kDetailedLogging) value |= 0x08;
  if (options & kReadOnAlarm) value |= 0x10;
  if (options & kReadOnSeamEnd) value |= 0x20;
  return value;
}

}  // namespace portoptions
