#pragma once
// One logging job: its servers with the COM ports to log, the log folder and
// file name pattern, the separate-seams flag and the PLC settings for part
// numbers. While it runs every logged COM port of each server has one file
// handler. Lives in the profile section "P2L%02d". Plain code.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protolog/jobs/JobProfileText.h"
#include "protolog/jobs/Pro2LogJobEnv.h"

class CPro2LogJobList;

// One server of a job.
struct CPro2LogHost {
  uint32_t ipv4 = jobtext::kOwnServer;  // network byte order
  uint16_t port = 0;
  jobtext::ComSet present{};
  jobtext::ComSet logged{};
  bool refresh = true;                                            // the present set must be asked again
  std::vector<std::pair<uint8_t, IPro2LogJobHandler*>> handlers;  // by COM
};

class CPro2LogJob {
 public:
  // Reads the section; `clean`: a fresh job (only AddJob) empties the
  // section first when it holds no servers.
  CPro2LogJob(CPro2LogJobList* owner, IPro2LogJobEnv* env, IPro2LogJobProfile* profile, std::wstring section,
              uint32_t handle, bool clean);
  ~CPro2LogJob();
  CPro2LogJob(const CPro2LogJob&) = delete;
  CPro2LogJob& operator=(const CPro2LogJob&) = delete;

  uint32_t Handle() const { return m_handle; }
  const std::wstring& Section() const { return m_section; }
  void Save();

  bool Start();
  void Stop();
  bool IsRunning();

  std::wstring GetName();
  void SetName(const std::wstring& name);
  std::wstring GetFolder();
  std::wstring GetPattern();
  std::wstring FullPattern();
  void SetPathSpec(const std::wstring& folder, const std::wstring& pattern);
  bool GetSeparateSeams();
  void SetSeparateSeams(bool separate);
  bool IsIncluded();
  bool SetIncluded(bool included);
  PRO2SPSSETTINGS GetPlcSettings();
  // New PLC address and ports (a running job's handlers get the new
  // connection), then the whole settings kept.
  void SetPlcSettings(const PRO2SPSSETTINGS& settings);
  Pro2LogPlcTest TestPlc(uint8_t* buffer);

  uint32_t GetHostCount();
  bool GetHostAddress(uint32_t index, uint32_t* ipv4, uint16_t* port);
  bool AddHost(uint32_t ipv4, uint16_t port);
  bool RemoveHost(uint32_t ipv4, uint16_t port);
  bool GetComLogged(uint32_t index, jobtext::ComSet* logged);
  bool GetComPresence(uint32_t index, jobtext::ComSet* present, jobtext::ComSet* logged);
  bool SetComLogged(uint32_t index, const jobtext::ComSet& logged);
  std::wstring IsLogable(uint32_t ipv4, uint16_t port, uint8_t com);
  // Server entries of the profile whose names did not resolve; kept as written.
  std::vector<std::wstring> UnresolvedHosts();

 private:
  void Load(bool clean);
  bool StartHost(CPro2LogHost& host);
  void StopHost(CPro2LogHost& host);
  void AttachPlc(IPro2LogJobHandler* handler);
  void Refresh(CPro2LogHost& host);
  CPro2LogHost* FindHost(uint32_t ipv4, uint16_t port);
  bool PlcWanted() const;

  CPro2LogJobList* m_owner;
  IPro2LogJobEnv* m_env;
  IPro2LogJobProfile* m_profile;
  const uint32_t m_handle;
  std::recursive_mutex m_lock;
  bool m_running = false;
  bool m_separateSeams = false;
  IPro2LogJobPlc* m_plc = nullptr;  // shared, from the job list
  std::wstring m_section;
  std::wstring m_name;
  bool m_included = true;
  std::vector<std::unique_ptr<CPro2LogHost>> m_hosts;
  std::vector<std::wstring> m_unresolved;  // "name:port" entries
  std::wstring m_folder;
  std::wstring m_pattern;
  PRO2SPSSETTINGS m_plcSettings{};
};
