#pragma once
// A bound per asker and one over all askers together: each asker (a 32-bit
// key, its address) gets a burst, then one per interval of its own, and all
// of them together no more than the common bound allows. The table keeps the
// askers heard from last; a new one takes the place of the one quiet longest.
// Plain code: no Windows header; one thread uses an object.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "server/rules/RateLimit.h"

class CAskerRateLimit {
 public:
  CAskerRateLimit(size_t capacity, unsigned askerBurst, uint32_t askerIntervalMs, unsigned allBurst,
                  uint32_t allIntervalMs);

  // TRUE when the asker may have it now (counted for the asker and for all).
  bool Allow(uint32_t asker, uint32_t nowMs);

 private:
  struct Asker {
    uint32_t key;
    uint32_t lastMs;
    CRateLimit limit;
  };
  Asker& Find(uint32_t asker, uint32_t nowMs);

  const size_t m_capacity;
  const unsigned m_askerBurst;
  const uint32_t m_askerInterval;
  std::vector<Asker> m_askers;
  CRateLimit m_all;
};
