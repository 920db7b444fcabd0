#pragma once
// Ends a test run whose current test has stopped making progress: prints
// the test's name and, on Windows, every thread's call stack, then exits
// failing. A hung test otherwise ends only at ctest's time-out, which names
// neither the test nor where it waits.
//   Z4_TEST_STALL_SECONDS  limit for one test (default 300; 0 turns it off)
//   Z4_TEST_TIME_OUT       the suite's ctest time-out (cmake/Z4.cmake sets it):
//                          a test still running 20 s before it ends the run
namespace z4test {
void InstallStallWatch();
}
