#pragma once
// The client side of the log configuration: CPro2LogCfgClient holds the
// configuration of the local server while it lives (when the user has the
// right to change log settings) and CPro2LogJobClient speaks for one job.
// Every request goes through the process's pipe client.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classlib/core/ClassLib.h"
#include "protolog/jobs/JobProfileText.h"
#include "protolog/plc/S5Frames.h"

class CPro2LogJobClient;

namespace logclient {
// One request; the answer body replaces `body` when one came (TRUE).
// `account`: the token of an account the user logged on as for it.
bool Ask(uint16_t id, std::vector<uint8_t>& body, bool answered, DWORD timeoutMs = 10000,
         HANDLE account = nullptr);
}  // namespace logclient

class CPro2LogCfgClient {
 public:
  // Asks for the configuration; without the right nothing is sent.
  CPro2LogCfgClient();
  ~CPro2LogCfgClient();  // gives it back
  CPro2LogCfgClient(const CPro2LogCfgClient&) = delete;
  CPro2LogCfgClient& operator=(const CPro2LogCfgClient&) = delete;

  bool IsOwner() const { return m_owner != 0; }
  void Done();
  void Save();
  uint8_t IsLogging();
  uint8_t LogOn();
  uint8_t LogOff();
  bool DeleteJob(uint32_t index);
  uint32_t GetJobCount();
  std::unique_ptr<CPro2LogJobClient> GetJob(uint32_t index);
  std::unique_ptr<CPro2LogJobClient> AddJob();
  uint8_t IsLogSwitchBusy();

 private:
  uint64_t m_owner = 0;
};

class CPro2LogJobClient {
 public:
  explicit CPro2LogJobClient(uint32_t handle) : m_handle(handle) {}
  uint32_t Handle() const { return m_handle; }

  uint32_t GetHostCount();
  void SaveCfg();
  std::wstring GetName();
  std::wstring GetLogPath();
  std::wstring GetPathSpec();
  uint8_t GetHostAddress(uint32_t index, uint32_t* ipv4, uint16_t* port);
  uint8_t GetComPresence(uint32_t index, jobtext::ComSet* present, jobtext::ComSet* logged);
  uint8_t GetComLogged(uint32_t index, jobtext::ComSet* logged);
  uint8_t AddHost(uint32_t ipv4, uint16_t port);
  uint8_t RemoveHost(uint32_t ipv4, uint16_t port);
  void SetName(const std::wstring& name);
  uint8_t SetComLogged(uint32_t index, jobtext::ComSet* logged);
  uint8_t SetIncluded(bool included);
  uint8_t IsIncluded();
  std::wstring IsLogable(uint32_t ipv4, uint16_t port, uint32_t com);
  void SetPathSpec(const std::wstring& folder, const std::wstring& pattern);
  bool GetSpsSettings(PRO2SPSSETTINGS* settings);
  bool SetSpsSettings(const PRO2SPSSETTINGS& settings);
  uint8_t GetSeparateSeams();
  void SetSeparateSeams(bool separate);
  // The PLC test: the 2048-byte buffer goes and comes back; -1 without an answer.
  int TestSps(uint8_t* buffer, uint32_t* fetchMs, uint32_t* writeMs, CString* fetchError,
              CString* writeError);

 private:
  std::vector<uint8_t> Body(size_t size) const;
  std::wstring AskText(uint16_t id);
  uint8_t HostRequest(uint16_t id, uint32_t ipv4, uint16_t port);

  uint32_t m_handle;
};
