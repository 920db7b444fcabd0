// A logging job from end to end in one process: the real server object on
// the simulated machine's COM port, the packet switch owning the jobs, the
// process's pipe client with its log workers and the log configuration
// client that sets the job up and switches logging on. The machine's
// events become log files named by the job's pattern.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "devicelink/client/Z4ToolClient.h"
#include "foundation/profile/Profile.h"
#include "protolog/handlers/Pro2LogHandler.h"
#include "protolog/jobs/LogCfgClient.h"
#include "protolog/jobs/LoggingJobs.h"
#include "protolog/records/Pro2LogFile.h"
#include "protolog/records/Pro2LogRecord.h"
#include "protolog/wiring/ProtocolLogging.h"
#include "protolog/workers/Pro2LogWorkerList.h"
#include "server/switch/NetSwitch.h"
#include "server/switch/SwitchServerObject.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/protolog/jobs/LoggingServer.h"

namespace {

std::string Hex(const uint8_t* p, size_t n) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

// An event of part 3 in group 1: 'L', part and group, program and bank,
// event type, event info, the machine's time.
void SendEvent(uint8_t type, uint8_t info, uint32_t time) {
  uint8_t f[12] = {'L', 3 | (1 << 5), 0, type, info};
  for (int i = 0; i < 4; ++i) f[5 + i] = uint8_t(time >> (8 * i));
  z4sim::Ask("{\"cmd\": \"event\", \"frame\": \"" + Hex(f, 12) + "\"}");
}

using jobtest::FilesIn;
using jobtest::KindsIn;

TEST(JobsEndToEnd, JobLogsTheMachineIntoFilesNamedByItsPattern) {
  const unsigned com = z4sim::ComNumber();
  if (!com) GTEST_SKIP() << "not run with the simulator";
  const std::filesystem::path here = std::filesystem::current_path();
  const std::filesystem::path logs = here / "e2elogs";
  std::filesystem::remove_all(logs);
  std::optional<jobtest::CLoggingServer> server;
  server.emplace(here / "jobs_endtoend.ini");
  ASSERT_TRUE(server->Started());
  {
    CPro2LogCfgClient cfg;
    ASSERT_TRUE(cfg.IsOwner());
    std::unique_ptr<CPro2LogJobClient> job = cfg.AddJob();
    ASSERT_TRUE(job);
    job->SetPathSpec(logs.wstring(), L"%COM\\%Z4.LOG");
    ASSERT_EQ(job->AddHost(0, 0), 1);
    // (The port probe of the server takes a pseudo-terminal for no port, so
    // the job's present set is not looked at here.)
    jobtext::ComSet logged{};
    jobtext::SetCom(logged, int(com), true);
    ASSERT_EQ(job->SetComLogged(0, &logged), 1);
    ASSERT_EQ(cfg.LogOn(), 1);
    for (int i = 0; i < 500 && cfg.IsLogSwitchBusy(); ++i) Sleep(10);
    EXPECT_EQ(cfg.IsLogging(), 1);

    // The port is in logging mode once the worker registered.
    ASSERT_TRUE(jobtest::WaitForSimLogging(15000));
    // The part starts once the port's listener is in place: a start sent
    // before that is sent again.
    auto inFiles = [&](uint8_t kind) {
      for (const auto& p : FilesIn(logs)) {
        const std::vector<uint8_t> kinds = KindsIn(p);
        if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) return true;
      }
      return false;
    };
    bool started = false;
    for (int attempt = 0; attempt < 10 && !started; ++attempt) {
      SendEvent(2, 0, 1000);  // part start
      for (int i = 0; i < 40 && !(started = inFiles(kRecSeamStart)); ++i) Sleep(50);
    }
    EXPECT_TRUE(started);
    SendEvent(5, 1, 2000);  // the last seam ends
    bool partFile = false;
    for (int i = 0; i < 300 && !partFile; ++i) {
      for (const auto& p : FilesIn(logs)) {
        const std::vector<uint8_t> kinds = KindsIn(p);
        partFile = partFile || std::find(kinds.begin(), kinds.end(), kRecSeamEnd) != kinds.end();
      }
      if (!partFile) Sleep(50);
    }
    EXPECT_TRUE(partFile);
    EXPECT_EQ(cfg.LogOff(), 1);
    for (int i = 0; i < 500 && (cfg.IsLogging() || cfg.IsLogSwitchBusy()); ++i) Sleep(10);
    cfg.Save();
  }
  server.reset();

  const std::vector<std::filesystem::path> files = FilesIn(logs);
  ASSERT_FALSE(files.empty());
  wchar_t folder[16];
  swprintf(folder, 16, L"COM%02u", com);
  for (const auto& path : files) {
    EXPECT_EQ(path.parent_path(), logs / folder);
    bool cut = true;
    std::string magic;
    KindsIn(path, &cut, &magic);
    EXPECT_EQ(magic, "Z4PR2LOG") << path.string();  // no PLC: the short header
    EXPECT_FALSE(cut) << path.string();
  }
}

}  // namespace
