#pragma once
// The server side of logging in the test's own process: the packet switch
// owning the logging jobs, the real server object on the machine's COM
// ports, the process's pipe client with its log workers. Log files are read
// back with the product's walker for the test's waits.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace z4 {
class CProfile;
}
namespace switchtest {
class CInProcessSwitch;
}

namespace jobtest {

class CLoggingServer {
 public:
  // A fresh profile at `profile`; the switch listens on its own pipe.
  explicit CLoggingServer(const std::filesystem::path& profile);
  ~CLoggingServer();
  CLoggingServer(const CLoggingServer&) = delete;
  CLoggingServer& operator=(const CLoggingServer&) = delete;
  bool Started() const;

 private:
  z4::CProfile* m_profile = nullptr;
  switchtest::CInProcessSwitch* m_switch = nullptr;
};

// The record kinds of a log file; `cut` tells whether its end is cut.
std::vector<uint8_t> KindsIn(const std::filesystem::path& path, bool* cut = nullptr,
                             std::string* magic = nullptr);
// Every file under `dir`, sorted by path.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir);
// Whether the simulator's port went into logging mode within ms.
bool WaitForSimLogging(int ms);

}  // namespace jobtest
