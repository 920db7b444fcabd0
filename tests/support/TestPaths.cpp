#include "tests/support/TestPaths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace z4test {

std::string SourcePath(const std::string& relative) {
  return std::string(Z4_TEST_SOURCE_DIR) + "/" + relative;
}

std::string BinaryPath(const std::string& relative) {
  return std::string(Z4_TEST_BINARY_DIR) + "/" + relative;
}

std::string ProgramPath(const std::string& relative) {
  const char* own = std::getenv("Z4_TEST_PROGRAM_DIR");
  const std::string dir = own && *own ? std::string(own) : BinaryPath("app/shell");
  return relative.empty() ? dir : dir + "/" + relative;
}

std::string ScratchDir() {
  static const std::string dir = [] {
    // The test's own name (ctest gives each test one), so that two runs of
    // one executable side by side never share a folder; else the
    // executable's name.
    const char* test = std::getenv("Z4_TEST_NAME");
    const std::vector<std::string> argv = ::testing::internal::GetArgvs();
    std::filesystem::path p =
        test && *test ? std::filesystem::path(test)
                      : std::filesystem::path(argv.empty() ? std::string("test") : argv[0]).stem();
    const char* root = std::getenv("Z4_TEST_SCRATCH");
    std::filesystem::path d =
        std::filesystem::path(root && *root ? std::string(root) : BinaryPath("test-results/scratch")) / p;
    std::error_code ec;
    std::filesystem::remove_all(d, ec);
    std::filesystem::create_directories(d, ec);
    return d.string();
  }();
  return dir;
}

}  // namespace z4test
