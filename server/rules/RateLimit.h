#pragma once
// A bound on how often something happens: a burst of `burst` at once, then
// one per `intervalMs`. The caller passes its millisecond clock (which may
// wrap). Plain code: no Windows header; one thread uses an object.
#include <cstdint>

class CRateLimit {
 public:
  CRateLimit(unsigned burst, uint32_t intervalMs) : m_burst(burst), m_interval(intervalMs), m_tokens(burst) {}

  // TRUE when it may happen now (and it is counted).
  bool Allow(uint32_t nowMs) {
    if (!Ready(nowMs)) return false;
    --m_tokens;
    return true;
  }
  // TRUE when it may happen now; nothing is counted.
  bool Ready(uint32_t nowMs) {
    if (!m_started) {
      m_started = true;
      m_last = nowMs;
    }
    const uint32_t elapsed = nowMs - m_last;
    if (m_interval && elapsed >= m_interval) {
      const uint32_t earned = elapsed / m_interval;
      m_tokens = earned >= m_burst - m_tokens ? m_burst : m_tokens + earned;
      m_last += earned * m_interval;
      if (m_tokens == m_burst) m_last = nowMs;
    }
    return m_tokens > 0;
  }

 private:
  unsigned m_burst;
  uint32_t m_interval;
  unsigned m_tokens;
  uint32_t m_last = 0;
  bool m_started = false;
};
