/*
 * Connects the job list to the server's packet switch. InstallLoggingJobs keeps the profile and
 * the two callbacks in globals and registers MakeService, which builds a service from them on
 * demand; without a profile it makes none. A service loads its own job list when it is made and
 * closes it when it is destroyed. In between, Handle picks the dispatcher for a request and
 * translates its outcome for the switch.
 */
#include <winsock2.h>
#include <windows.h>

#include "protolog/jobs/LoggingJobs.h"

#include <cstring>

#include "protolog/jobs/LogConfigDispatch.h"
#include "protolog/jobs/Pro2LogJobList.h"
#include "protolog/jobs/WinJobEnv.h"
#include "protolog/jobs/WinJobProfile.h"
#include "protolog/wiring/ProtocolLogging.h"
#include "protolog/workers/Pro2LogWorkerList.h"
#include "server/rules/SwitchRules.h"
#include "server/switch/LogConfigService.h"

namespace protolog {
namespace {

z4::CProfile* g_profile = nullptr;
JobReportFn g_report = nullptr;
JobTrustFn g_trust = nullptr;

// Length -1 makes the call convert and count the terminator too: "AB" gives n = 3 and is cut to 2
// characters. An empty text gives 1 and a failed call 0; both return an empty string.
std::string Ansi(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

template <class T>
std::vector<uint8_t> Bytes(const T& value) {
  std::vector<uint8_t> out(sizeof(T));
  std::memcpy(out.data(), &value, sizeof(T));
  return out;
}

class CLoggingJobsService : public ILogConfigService {
 public:
  CLoggingJobsService(z4::CProfile* profile, JobReportFn report, JobTrustFn trust)
      : m_env(report, trust), m_profile(profile), m_list(&m_env, &m_profile) {
    m_list.Load();
  }
  ~CLoggingJobsService() override { m_list.Close(); }

  Outcome Handle(uint16_t id, std::vector<uint8_t>& body, bool fromHolder, bool held) override {
    // Switch requests take the second path even when the holder sends them, and so does whatever
    // another client sends.
    LogCfgOutcome r = fromHolder && !IsLogSwitchRequest(id)
                          ? DispatchLogConfig(m_list, id, body)
                          : DispatchSwitchRequest(m_list, id, body, held, Ansi);
    switch (r) {
      case LogCfgOutcome::kAnswer:
        return Outcome::kAnswer;
      case LogCfgOutcome::kNoAnswer:
        return Outcome::kNoAnswer;
      default:
        return Outcome::kNotHandled;
    }
  }
  bool IsLoggingOn() override { return m_list.IsEnabled(); }
  bool IsBusy() override { return m_list.IsBusy(); }

  void ReplayLiveLists(const SendPacket& send) override {
    const auto workers = Workers();
    if (!workers) return;
    workers->ForEachWorker([&](CPro2LogWorker& worker) {
      send(PACKET_ID_LOGLISTNAME, Bytes(worker.GetLogListName()));
      PRO2LOGLISTMSG line;
      // A negative index ends the list, so a worker without lines sends only its name.
      for (int i = worker.GetFirstLogListMessage(line); i >= 0; i = worker.GetNextLogListMessage(i, line))
        send(PACKET_ID_LOGLISTMESSAGE, Bytes(line));
    });
  }

 private:
  // m_list is given the addresses of m_env and m_profile, so both must stay declared before it:
  // members are destroyed in reverse order.
  CWinJobEnv m_env;
  CWinJobProfile m_profile;
  CPro2LogJobList m_list;
};

ILogConfigService* MakeService() {
  return g_profile ? new CLoggingJobsService(g_profile, g_report, g_trust) : nullptr;
}

}  // namespace

void InstallLoggingJobs(z4::CProfile* profile, JobReportFn report, JobTrustFn trust) {
  g_profile = profile;
  g_report = report;
  g_trust = trust;
  SetLogConfigServiceFactory(MakeService);
}

void RemoveLoggingJobs() {
  // A factory that somebody else has set in the meantime stays in place.
  if (GetLogConfigServiceFactory() == MakeService) SetLogConfigServiceFactory(nullptr);
  g_profile = nullptr;
  g_report = nullptr;
  g_trust = nullptr;
}

}  // namespace protolog
