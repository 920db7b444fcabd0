#pragma once
// A folder whose files a host-side peer checks after this test executable ran
// (test-results/peer/foundation/<area>); made empty at first use per area.
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/TestPaths.h"

namespace peer {

inline std::wstring Dir(const std::string& area) {
  std::filesystem::path d =
      std::filesystem::path(z4test::BinaryPath("test-results/peer/foundation")) / area;
  std::error_code ec;
  std::filesystem::remove_all(d, ec);
  std::filesystem::create_directories(d, ec);
  return d.wstring();
}

}  // namespace peer
