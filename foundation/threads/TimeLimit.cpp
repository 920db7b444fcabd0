/*
 * Measures time-outs as the signed difference between a deadline and a replaceable millisecond
 * clock.
 */
#include "foundation/threads/TimeLimit.h"

#include <mmsystem.h>

#include <atomic>

namespace {
DWORD SystemClock() { return timeGetTime(); }
std::atomic<CTimeLimit::Clock> g_clock{&SystemClock};
}  // namespace

CTimeLimit::Clock CTimeLimit::SetClock(Clock clock) {
  return g_clock.exchange(clock ? clock : &SystemClock);
}

CTimeLimit::CTimeLimit() { Start(0); }

CTimeLimit::CTimeLimit(DWORD ms) { Start(ms); }

void CTimeLimit::Start(DWORD ms) {
  m_start = g_clock.load()();
  m_unlimited = ms == kNoLimit;
  m_deadline = m_unlimited ? kNoLimit : m_start + ms;
  if (!m_unlimited && ms >= 0x80000000u) m_deadline = m_start;
}

DWORD CTimeLimit::Remaining() const {
  if (m_unlimited) return kNoLimit;
  // The signed difference survives the clock's wrap: a start at 0xFFFFFF00 with 0x200 ms gives the
  // deadline 0x100, and at 0xFFFFFFF0 there are still 0x110 (272) ms left.
  LONG left = static_cast<LONG>(m_deadline - g_clock.load()());
  if (left > 0) return static_cast<DWORD>(left);
  SetLastError(ERROR_TIMEOUT);
  return 0;
}
