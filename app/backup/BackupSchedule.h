#pragma once
// When the automatic backup is due. Times are local calendar times; the day
// of the week plays no part (a time read back from the settings has none).
#include <cstdint>

namespace backup {

struct ClockTime {
  uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
};
bool operator==(const ClockTime& a, const ClockTime& b);
inline bool operator!=(const ClockTime& a, const ClockTime& b) {
  return !(a == b);
}

// Milliseconds since 1601-01-01 (the file-time epoch) of a calendar time.
int64_t ToMilliseconds(const ClockTime& t);

// Period units: 0 hours, 1 days, 2 weeks, 3 months (30 days).
constexpr int kPeriods = 4;
uint64_t PeriodMilliseconds(uint32_t period);  // 0 for a period above 3

struct Schedule {
  bool enabled = false;
  bool continuing = false;  // counts from `last` instead of waiting for `next`
  ClockTime next, last;
  uint32_t frequency = 1, period = 1;
};

// Whether a run is due at local time now.
bool IsDue(const Schedule& s, const ClockTime& now);
// The time a run at now records as the last run: now with the configured
// minute of `next`, seconds 0, so the next run falls due at that minute.
ClockTime LastRunTime(const ClockTime& now, const ClockTime& next);
// Whether a reload keeps counting from the last run: enabled and nothing of
// the schedule changed.
bool KeepsCounting(const Schedule& before, const Schedule& after);

}  // namespace backup
