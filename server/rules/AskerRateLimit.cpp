/*
 * Answers whether an asker may be served now, checking its own bound and the common one before
 * counting against either.
 */
#include "server/rules/AskerRateLimit.h"

CAskerRateLimit::CAskerRateLimit(size_t capacity, unsigned askerBurst, uint32_t askerIntervalMs,
                                 unsigned allBurst, uint32_t allIntervalMs)
    : m_capacity(capacity ? capacity : 1),
      m_askerBurst(askerBurst),
      m_askerInterval(askerIntervalMs),
      m_all(allBurst, allIntervalMs) {
  m_askers.reserve(m_capacity);
}

CAskerRateLimit::Asker& CAskerRateLimit::Find(uint32_t asker, uint32_t nowMs) {
  size_t quietest = 0;
  for (size_t i = 0; i < m_askers.size(); ++i) {
    if (m_askers[i].key == asker) return m_askers[i];
    // The unsigned difference stays right when the millisecond counter wraps: now 5 and last
    // 0xFFFFFFFB give 10.
    if (nowMs - m_askers[i].lastMs > nowMs - m_askers[quietest].lastMs) quietest = i;
  }
  Asker fresh{asker, nowMs, CRateLimit(m_askerBurst, m_askerInterval)};
  if (m_askers.size() < m_capacity) {
    m_askers.push_back(fresh);
    return m_askers.back();
  }
  m_askers[quietest] = fresh;
  return m_askers[quietest];
}

bool CAskerRateLimit::Allow(uint32_t asker, uint32_t nowMs) {
  Asker& a = Find(asker, nowMs);
  // Updated even on refusal, so a persistent asker keeps its entry and cannot regain a fresh burst
  // by being replaced as quiet.
  a.lastMs = nowMs;
  // Neither bound is used up by what the other refuses.
  if (!a.limit.Ready(nowMs) || !m_all.Ready(nowMs)) return false;
  a.limit.Allow(nowMs);
  m_all.Allow(nowMs);
  return true;
}
