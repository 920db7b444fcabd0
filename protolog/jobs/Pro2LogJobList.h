#pragma once
// The logging jobs of the server, in profile order: loading, adding and
// deleting jobs, switching logging on and off on a thread of its own, the
// PLC connections the jobs share. Jobs are named to clients by handles,
// looked up by value. Plain code.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protolog/jobs/Pro2LogJob.h"

class CPro2LogJobList {
 public:
  CPro2LogJobList(IPro2LogJobEnv* env, IPro2LogJobProfile* profile);
  ~CPro2LogJobList();  // Close
  CPro2LogJobList(const CPro2LogJobList&) = delete;
  CPro2LogJobList& operator=(const CPro2LogJobList&) = delete;

  // Reads the jobs; switches logging on when the profile says so.
  void Load();
  CPro2LogJob* AddJob();
  bool DeleteJob(uint32_t index);
  CPro2LogJob* GetJob(uint32_t index);
  // The job of a handle this list gave out, else null.
  CPro2LogJob* FindJob(uint32_t handle);
  uint32_t JobCount();
  bool SwitchLoggingOn();
  bool SwitchLoggingOff();
  bool IsEnabled();
  bool IsBusy();
  // Waits until no switching thread runs (tests, the end).
  void WaitIdle();
  void Save();
  void Close();

  // Under the list lock: the job's included flags and names.
  template <class F>
  void ForEachJob(F f) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (auto& job : m_jobs) f(*job);
  }

  // A shared connection for the settings (the use count raised), or null.
  IPro2LogJobPlc* AcquirePlc(const PRO2SPSSETTINGS& settings);
  void ReleasePlc(IPro2LogJobPlc* plc);
  size_t PlcCount();

 private:
  struct SharedPlc {
    uint32_t ipv4;
    uint16_t fetchPort;
    uint16_t writePort;
    int uses;
    std::unique_ptr<IPro2LogJobPlc> plc;
  };
  void SwitchOnWork();
  void SwitchOffWork();
  bool StartSwitch(bool on);
  void EndSwitch();

  IPro2LogJobEnv* m_env;
  IPro2LogJobProfile* m_profile;
  std::recursive_mutex m_lock;
  std::vector<std::unique_ptr<CPro2LogJob>> m_jobs;
  std::mutex m_plcLock;
  std::vector<SharedPlc> m_plcs;
  std::atomic<bool> m_enabled{false};  // read by jobs under their own lock
  std::atomic<bool> m_busy{false};
  bool m_refusedOn = false;  // switched on, but not allowed to start: stored as on
  bool m_closed = false;
  uint32_t m_nextHandle = 1;
  std::mutex m_switchLock;
  std::condition_variable m_switchDone;
  int m_switches = 0;  // switching threads that still run
};
