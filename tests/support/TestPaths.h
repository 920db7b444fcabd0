#pragma once
// Paths of the source and build trees as the test process sees them
// (under Wine: drive Z:), and a scratch folder per test.
#include <string>

namespace z4test {

// A file or folder of the source tree, e.g. SourcePath("tests/data/a.png").
std::string SourcePath(const std::string& relative);
// A file or folder of the build tree.
std::string BinaryPath(const std::string& relative);
// A file or folder of the program's folder (Z4Tool.exe and what it keeps
// beside itself): the test's own when it runs on a computer of its own with
// one (Z4_TEST_PROGRAM_DIR, tests/support/own_computer.sh), else the build's.
std::string ProgramPath(const std::string& relative = "");
// An empty folder of this test (made anew at the first call): named after
// the ctest test (Z4_TEST_NAME), else the executable, under Z4_TEST_SCRATCH
// or the build tree's test-results/scratch.
std::string ScratchDir();

}  // namespace z4test
