/*
 * Runs a logging server inside the test process and reads back what it logged. The constructor
 * hands the jobs over before the switch starts and starts protocol logging last; the destructor
 * stops both before it frees anything. The free functions need no server object: they list and
 * decode log files or poll the simulator.
 */
#include "tests/protolog/jobs/LoggingServer.h"

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "devicelink/client/Z4ToolClient.h"
#include "foundation/profile/Profile.h"
#include "protolog/jobs/LoggingJobs.h"
#include "protolog/records/Pro2LogFile.h"
#include "protolog/wiring/ProtocolLogging.h"
#include "server/switch/SwitchServerObject.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/server/InProcessSwitch.h"

namespace jobtest {

CLoggingServer::CLoggingServer(const std::filesystem::path& profile) {
  m_profile = new z4::CProfile(profile.wstring());
  // Jobs stored by an earlier run would otherwise be loaded again.
  DeleteFileW(m_profile->Path().c_str());
  m_switch = new switchtest::CInProcessSwitch(L"JOBSE2E");
  // The switch takes the logging jobs over when it starts.
  protolog::InstallLoggingJobs(m_profile, nullptr);
  m_switch->Start(CSwitchServerObject::Make);
  protolog::StartProtocolLogging();
}

CLoggingServer::~CLoggingServer() {
  m_switch->StopSwitch();
  protolog::StopProtocolLogging();
  delete m_switch;
  protolog::RemoveLoggingJobs();
  // Goes last, because the installed jobs were given this pointer.
  delete m_profile;
}

bool CLoggingServer::Started() const {
  return m_switch->Started();
}

std::vector<uint8_t> KindsIn(const std::filesystem::path& path, bool* cut, std::string* magic) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<uint8_t> kinds;
  PRO2LOGHEADER header;
  size_t used = 0;
  // An unreadable header gives an empty list and leaves `cut` and `magic` untouched.
  if (!ParsePro2LogHeader(bytes.data(), bytes.size(), header, used)) return kinds;
  if (magic) *magic = std::string(header.magic, 8);
  CPro2LogFileWalker walker(bytes.data(), bytes.size(), used);
  Pro2LogEntry e;
  while (walker.Next(e)) kinds.push_back(e.record.kind);
  if (cut) *cut = walker.Cut();
  return kinds;
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  // With an error code, a missing folder gives an empty list instead of an exception.
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file()) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

bool WaitForSimLogging(int ms) {
  // Counts just the sleeps: 120 ms asks at 0, 50 and 100, and zero never asks.
  for (int waited = 0; waited < ms; waited += 50) {
    if (z4sim::Field(z4sim::Ask("{\"cmd\": \"state\"}"), "logging") == "true") return true;
    Sleep(50);
  }
  return false;
}

}  // namespace jobtest
