// The main of every test executable: no error dialog may stop a run.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/StallWatch.h"

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  z4test::InstallStallWatch();
  const int result = RUN_ALL_TESTS();
#ifdef _WIN32
  // The results are written. Under Wine a window process can hang in the
  // system DLLs' detach (the X driver) when the display is slow, which would
  // turn a finished run into a time-out; the program's own exit paths are
  // tested through Z4Tool.exe itself.
  fflush(stdout);
  fflush(stderr);
  TerminateProcess(GetCurrentProcess(), UINT(result));
#endif
  return result;
}
