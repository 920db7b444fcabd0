#pragma once
// A deadline on the multimedia timer, with which I/O code measures its time-outs.
#include <windows.h>

class CTimeLimit {
 public:
  static constexpr DWORD kNoLimit = 0xFFFFFFFF;

  // Limit 0: expired at once.
  CTimeLimit();
  explicit CTimeLimit(DWORD ms);

  // Starts anew: ms from now, or no limit for kNoLimit. Limits of 0x80000000
  // ms and more (other than kNoLimit) lie beyond the signed clock difference
  // and count as expired at once.
  void Start(DWORD ms);
  // Milliseconds left; kNoLimit without a limit; 0 when expired (and then the
  // thread's last error is 1460, ERROR_TIMEOUT).
  DWORD Remaining() const;
  BOOL IsExpired() const { return Remaining() == 0; }

  // The clock, replaceable for tests of the timer's wrap; returns the old one.
  using Clock = DWORD (*)();
  static Clock SetClock(Clock clock);

 private:
  DWORD m_start;
  DWORD m_deadline;
  // Kept apart from the deadline: start + ms may itself be 0xFFFFFFFF.
  bool m_unlimited;
};
