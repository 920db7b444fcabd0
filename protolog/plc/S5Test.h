#pragma once
// The PLC test of a job's settings: one fetch and, only when it succeeded, one
// write of the same bytes, each timed and with its error.
#include "protolog/plc/S5Connection.h"

struct S5TestResult {
  int fetched = -1;  // bytes fetched, negative on failure
  DWORD fetchMs = 0;
  DWORD writeMs = 0;
  uint64_t fetchError = 0;  // CS5Connection::GetLastError after each step
  uint64_t writeError = 0;  // a write not made carries the fetch's error
};

constexpr DWORD kS5TestTimeoutMs = 5000;

// buffer: 2048 bytes; receives the fetched part number.
S5TestResult RunS5Test(CS5Connection& connection, uint8_t* buffer, const PRO2SPSSETTINGS& settings,
                       DWORD timeoutMs = kS5TestTimeoutMs);
