/*
 * Decides whether an automatic backup is due by putting calendar times on one millisecond scale
 * and comparing them. IsDue either measures the time since the last run or waits for a set moment,
 * and LastRunTime shapes the recorded run so that the measuring keeps to the configured minute.
 * Nothing here holds state or reads the clock; the caller passes the time in.
 */
#include "app/backup/BackupSchedule.h"

namespace backup {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years begin in March here, so a leap day comes last. 1970-01-01 is day 306 of year 1969, and
  // its sum of 719468 is taken off at the end.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

constexpr int64_t kDays1601To1970 = 134774;

}  // namespace

bool operator==(const ClockTime& a, const ClockTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.ms == b.ms;
}

int64_t ToMilliseconds(const ClockTime& t) {
  const unsigned month = t.month >= 1 && t.month <= 12 ? t.month : 1;
  const int64_t days = DaysFromCivil(t.year, month, t.day) + kDays1601To1970;
  return ((days * 24 + t.hour) * 60 + t.minute) * 60000 + int64_t(t.second) * 1000 + t.ms;
}

uint64_t PeriodMilliseconds(uint32_t period) {
  static const uint64_t kUnits[kPeriods] = {3600000ull, 86400000ull, 604800000ull, 2592000000ull};
  return period < kPeriods ? kUnits[period] : 0;
}

bool IsDue(const Schedule& s, const ClockTime& now) {
  // Frequency 0 would run one backup after another without end.
  if (!s.enabled || s.frequency == 0) return false;
  if (s.continuing) {
    const uint64_t unit = PeriodMilliseconds(s.period);
    if (!unit) return false;
    const int64_t elapsed = ToMilliseconds(now) - ToMilliseconds(s.last);
    // With the clock set back before the last run, a negative difference would turn into a huge
    // unsigned one.
    if (elapsed < 0) return false;
    return uint64_t(elapsed) >= uint64_t(s.frequency) * unit;
  }
  ClockTime whole = now;
  whole.second = whole.ms = 0;
  return ToMilliseconds(whole) >= ToMilliseconds(s.next);
}

ClockTime LastRunTime(const ClockTime& now, const ClockTime& next) {
  ClockTime t = now;
  // A run at 14:07:30 with minute 5 configured records 14:05:00.
  t.minute = next.minute;
  t.second = t.ms = 0;
  return t;
}

bool KeepsCounting(const Schedule& before, const Schedule& after) {
  return after.enabled && before.next == after.next && before.last == after.last &&
         before.frequency == after.frequency && before.period == after.period;
}

}  // namespace backup
