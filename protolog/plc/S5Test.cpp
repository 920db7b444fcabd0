#include "protolog/plc/S5Test.h"

#include <mmsystem.h>

S5TestResult RunS5Test(CS5Connection& connection, uint8_t* buffer, const PRO2SPSSETTINGS& settings,
                       DWORD timeoutMs) {
  S5TestResult r;
  DWORD start = timeGetTime();
  r.fetched = connection.Fetch(buffer, timeoutMs, settings);
  r.fetchMs = timeGetTime() - start;
  r.fetchError = connection.GetLastError();
  // Without a fetched part number there is nothing to write: writing the
  // caller's buffer would put filler bytes into the controller.
  if (r.fetched < 0) {
    r.writeError = r.fetchError;
    return r;
  }
  start = timeGetTime();
  connection.Write(buffer, static_cast<size_t>(r.fetched), timeoutMs, settings);
  r.writeMs = timeGetTime() - start;
  r.writeError = connection.GetLastError();
  return r;
}
