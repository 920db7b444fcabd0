#include "tests/support/TestPaths.h"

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

std::string ScratchDir() {
  static const std::string dir = [] {
    const std::vector<std::string> argv = ::testing::internal::GetArgvs();
    std::filesystem::path p =
        std::filesystem::path(argv.empty() ? std::string("test") : argv[0]).stem();
    std::filesystem::path d =
        std::filesystem::path(BinaryPath("test-results/scratch")) / p;
    std::error_code ec;
    std::filesystem::remove_all(d, ec);
    std::filesystem::create_directories(d, ec);
    return d.string();
  }();
  return dir;
}

}  // namespace z4test
