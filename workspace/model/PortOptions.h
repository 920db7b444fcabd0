#pragma once
// A COM port's option byte (byte 14 of its record) and what follows from it:
// the surveillance options handed to the port's task thread, the port's
// profile value, and the rules that keep the logging options consistent.
#include <cstdint>

namespace portoptions {
constexpr uint8_t kWatching = 0x01;         // surveillance running
constexpr uint8_t kDetailedLogging = 0x02;  // detailed logging (newer firmware)
constexpr uint8_t kScanAll = 0x04;          // a search of every address is running
constexpr uint8_t kReadOnAlarm = 0x08;      // part and values read on an alarm
constexpr uint8_t kReadOnSeamEnd = 0x10;    // part and values read at a seam's end

// The profile value of a port written without its options.
constexpr int kClosedProfileValue = 40;

enum class LoggingOption { kDetailed, kOnAlarm, kOnSeamEnd };

// The option byte after the user switched one logging option: detailed
// logging off also ends reading at a seam's end; reading at a seam's end
// needs detailed logging and ends reading on alarm; reading on alarm
// without detailed logging ends both readings, and on it ends the other.
uint8_t ToggleLoggingOption(uint8_t options, LoggingOption option);

// What the task thread's surveillance is told: always on, detailed logging,
// values at a seam's end (its bit 2), values on alarm (its bit 3).
uint8_t WatchThreadOptions(uint8_t options);

// The port's value in the profile: bit 0 set when written with the options,
// then surveillance, detailed logging, on alarm and at a seam's end in bits
// 2 to 5; without the options the closed value.
int PortProfileValue(uint8_t options, bool withOptions);
}  // namespace portoptions
