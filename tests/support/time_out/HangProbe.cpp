// The suites that hang (check_time_out.py): on a computer of its own with the
// machine simulator, the first starts the program as the installed service,
// as the server log window's suite does, says so in the file
// Z4_HANG_PROBE_READY names, and then never ends; the second only hangs.
#include <windows.h>

#include <fstream>

#include <gtest/gtest.h>

#include "tests/app/RoleRunner.h"

using namespace roles;

TEST(HangProbe, HangsWithTheServiceRunning) {
  StartClean();
  ASSERT_EQ(Z4Tool(L"/START").code, 0u) << Messages();
  ASSERT_TRUE(WaitFor([] { return ServiceState() == "RUNNING"; }, 60000)) << ServiceState();
  char ready[MAX_PATH] = {};
  ASSERT_NE(GetEnvironmentVariableA("Z4_HANG_PROBE_READY", ready, MAX_PATH), 0u);
  { std::ofstream(ready) << GetCurrentProcessId() << "\n"; }
  Sleep(INFINITE);  // the hang
}

TEST(HangProbe, HangsAlone) {
  Sleep(INFINITE);  // the hang
}
