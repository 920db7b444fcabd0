/*
 * Hands a file handler's PLC reads and writes to the shared connection along with the job's own
 * settings.
 */
#include "protolog/plc/S5PlcLink.h"

#include <algorithm>
#include <cstring>

int CS5PlcLink::Fetch(uint8_t* out, size_t room, uint32_t timeoutMs) {
  uint8_t data[s5::kMaxByteCount];
  const int n = m_connection->Fetch(data, timeoutMs, m_settings);
  if (n < 0) return n;
  // A part number longer than the caller's room is cut without an error.
  const size_t copied = std::min(room, size_t(n));
  std::memcpy(out, data, copied);
  return static_cast<int>(copied);
}

bool CS5PlcLink::Write(const uint8_t* data, size_t size, uint32_t timeoutMs) {
  return m_connection->Write(data, size, timeoutMs, m_settings) != FALSE;
}
