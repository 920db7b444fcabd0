#pragma once
// Paths of the source and build trees as the test process sees them
// (under Wine: drive Z:), and a scratch folder per test executable.
#include <string>

namespace z4test {

// A file or folder of the source tree, e.g. SourcePath("tests/data/a.png").
std::string SourcePath(const std::string& relative);
// A file or folder of the build tree.
std::string BinaryPath(const std::string& relative);
// An empty folder of this test executable (made anew at the first call).
std::string ScratchDir();

}  // namespace z4test
