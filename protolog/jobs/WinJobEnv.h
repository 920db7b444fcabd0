#pragma once
// The jobs' environment in the server process: file handlers attached
// through the process's log workers, the servers asked through its pipe
// client, host names through the resolver, PLC connections over Winsock,
// switching on threads of the program.
#include <winsock2.h>
#include <windows.h>

#include <mutex>
#include <vector>

#include "classlib/core/ClassLib.h"
#include "protolog/jobs/Pro2LogJobEnv.h"

class CWinJobEnv : public IPro2LogJobEnv {
 public:
  using ReportFn = void (*)(const wchar_t* text);
  using TrustFn = bool (*)(std::wstring* why);
  // A null trust lets every job start.
  CWinJobEnv(ReportFn report, TrustFn trust) : m_report(report), m_trust(trust) {}
  ~CWinJobEnv() override;  // waits for its threads

  bool HasClient() override;
  IPro2LogJobHandler* AddFileHandler(uint32_t ipv4, uint16_t port, uint8_t com, const std::wstring& fullPattern,
                                     bool separateSeams) override;
  void RemoveFileHandler(IPro2LogJobHandler* handler) override;
  bool GetComs(uint32_t ipv4, uint16_t port, uint8_t flags[100]) override;
  std::wstring IsLogable(uint32_t ipv4, uint16_t port, uint8_t com) override;
  bool Resolve(const std::wstring& name, uint32_t* ipv4) override;
  std::unique_ptr<IPro2LogJobPlc> MakePlc(const PRO2SPSSETTINGS& settings) override;
  std::wstring ProgramFolder() override;
  void RunAsync(std::function<void()> work) override;
  void Report(const std::wstring& text) override;
  bool MayStartJobs(std::wstring* why) override;

 private:
  static UINT __cdecl RunProc(LPVOID work);
  ReportFn m_report;
  TrustFn m_trust;
  std::mutex m_threadsLock;
  std::vector<CWinThread*> m_threads;
};
