/*
 * Owns the jobs, switches logging on and off for all of them and shares PLC connections between
 * them. A switch runs on its own thread: StartSwitch marks the list busy, the work starts or stops
 * the jobs, and EndSwitch reports the thread as finished, which Close waits for. m_lock guards the
 * jobs, m_switchLock the switching state and m_plcLock the connections. Where m_lock and one of
 * the others are both needed, m_lock is taken first.
 */
#include "protolog/jobs/Pro2LogJobList.h"

using namespace jobtext;

namespace {
constexpr wchar_t kSetup[] = L"Setup";
constexpr wchar_t kJobs[] = L"Pro2LogJobs";
constexpr wchar_t kEnabled[] = L"Pro2LogEnabled";
constexpr wchar_t kHosts[] = L"Pro2LogHosts";
}  // namespace

CPro2LogJobList::CPro2LogJobList(IPro2LogJobEnv* env, IPro2LogJobProfile* profile)
    : m_env(env), m_profile(profile) {}

CPro2LogJobList::~CPro2LogJobList() {
  Close();
}

// Makes a job for each listed section, skipping repeated names, since two jobs would write to the
// same section. Logging counts as off until the switch thread has started the jobs.
void CPro2LogJobList::Load() {
  bool on;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_enabled = false;
    m_closed = false;
    for (const std::wstring& section : SplitList(m_profile->GetString(kSetup, kJobs, L""))) {
      bool known = false;
      for (auto& job : m_jobs) known = known || job->Section() == section;
      if (known) continue;
      m_jobs.push_back(std::make_unique<CPro2LogJob>(this, m_env, m_profile, section, m_nextHandle++, false));
    }
    on = m_profile->GetInt(kSetup, kEnabled, 0) == 1;
  }
  // Called after the lock is released, so the new thread can take m_lock at once.
  if (on) SwitchLoggingOn();
}

// Takes the first section that no job uses and that holds no servers: with section 0 in use and
// servers stored in section 1, the new job gets section 2. Null when all kMaxJobs sections are
// taken.
CPro2LogJob* CPro2LogJobList::AddJob() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (int n = 0; n < kMaxJobs; ++n) {
    const std::wstring section = SectionName(n);
    bool used = false;
    for (auto& job : m_jobs) used = used || job->Section() == section;
    // A section that holds servers belongs to somebody, listed or not.
    if (used || m_profile->GetString(section, kHosts, kNoHosts) != kNoHosts) continue;
    m_jobs.push_back(std::make_unique<CPro2LogJob>(this, m_env, m_profile, section, m_nextHandle++, true));
    CPro2LogJob* job = m_jobs.back().get();
    if (m_enabled) job->Start();
    Save();
    return job;
  }
  return nullptr;
}

// The job leaves the list first, so the Save at the end neither names its section nor writes it
// again after the deletion.
bool CPro2LogJobList::DeleteJob(uint32_t index) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (index >= m_jobs.size()) return false;
  std::unique_ptr<CPro2LogJob> job = std::move(m_jobs[index]);
  m_jobs.erase(m_jobs.begin() + static_cast<long>(index));
  job->Stop();
  // A copy, because Section() returns a reference into the job that is destroyed next.
  const std::wstring section = job->Section();
  job.reset();
  m_profile->DeleteSection(section);
  Save();
  return true;
}

// The lock is released on return, so the pointer is good only until the job is deleted or the list
// is closed.
CPro2LogJob* CPro2LogJobList::GetJob(uint32_t index) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return index < m_jobs.size() ? m_jobs[index].get() : nullptr;
}

CPro2LogJob* CPro2LogJobList::FindJob(uint32_t handle) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (handle == 0) return nullptr;
  for (auto& job : m_jobs)
    if (job->Handle() == handle) return job.get();
  return nullptr;
}

uint32_t CPro2LogJobList::JobCount() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return static_cast<uint32_t>(m_jobs.size());
}

bool CPro2LogJobList::IsEnabled() {
  return m_enabled;
}
bool CPro2LogJobList::IsBusy() {
  return m_busy;
}

// True says that the switch has begun, not that it succeeded; IsEnabled tells the result once
// IsBusy is false again.
bool CPro2LogJobList::StartSwitch(bool on) {
  {
    std::lock_guard<std::mutex> guard(m_switchLock);
    if (m_busy || m_closed) return false;
    m_busy = true;
    // Counted apart from m_busy, which the work clears before the thread has finished with this
    // object.
    ++m_switches;
  }
  m_env->RunAsync([this, on] {
    if (on)
      SwitchOnWork();
    else
      SwitchOffWork();
    EndSwitch();
  });
  return true;
}

void CPro2LogJobList::EndSwitch() {
  // Notifying under the lock keeps WaitIdle, and with it the destruction of the list, from going
  // ahead before notify_all is done.
  std::lock_guard<std::mutex> guard(m_switchLock);
  --m_switches;
  m_switchDone.notify_all();
}

bool CPro2LogJobList::SwitchLoggingOn() {
  return StartSwitch(true);
}
bool CPro2LogJobList::SwitchLoggingOff() {
  return StartSwitch(false);
}

void CPro2LogJobList::SwitchOnWork() {
  // Refused before any job starts; the stored setting stays as it is.
  std::wstring why;
  if (!m_env->MayStartJobs(&why)) {
    m_env->Report(why);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_refusedOn = !m_enabled;
    m_busy = false;
    return;
  }
  bool failed = false;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_refusedOn = false;
    if (!m_enabled) {
      // Set before the jobs start, because SwitchOffWork stops jobs only when this flag is set and
      // must be able to undo a half-finished start.
      m_enabled = true;
      for (auto& job : m_jobs) {
        if (!job->Start()) {
          failed = true;
          break;
        }
      }
    }
  }
  if (failed) {
    // One job that cannot start switches logging off for all.
    SwitchOffWork();
    // SwitchOffWork has already saved the off state and cleared m_busy.
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Save();
  }
  m_busy = false;
}

void CPro2LogJobList::SwitchOffWork() {
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const bool refused = m_refusedOn;
    m_refusedOn = false;
    if (m_enabled) {
      m_enabled = false;
      for (auto& job : m_jobs) job->Stop();
      Save();
    } else if (refused) {
      // Logging was already off, but the refused request still counts as on in the profile; this
      // save stores the off.
      Save();
    }
  }
  m_busy = false;
}

// Must not be called with m_lock held: the switch thread needs that lock to finish.
void CPro2LogJobList::WaitIdle() {
  std::unique_lock<std::mutex> guard(m_switchLock);
  m_switchDone.wait(guard, [this] { return m_switches == 0; });
}

void CPro2LogJobList::Save() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_closed) return;
  // A refused switch-on is stored as 1 although logging is off, so the next Load tries again.
  m_profile->WriteInt(kSetup, kEnabled, m_enabled || m_refusedOn ? 1 : 0);
  std::vector<std::wstring> sections;
  for (auto& job : m_jobs) {
    job->Save();
    sections.push_back(job->Section());
  }
  m_profile->WriteString(kSetup, kJobs, JoinList(sections));
}

void CPro2LogJobList::Close() {
  {
    std::lock_guard<std::mutex> guard(m_switchLock);
    if (m_closed) return;
  }
  WaitIdle();
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Saved while m_enabled still has its value, so logging that is on now comes on again at the
  // next Load. Once m_closed is set, Save does nothing and cannot store the emptied list.
  Save();
  {
    std::lock_guard<std::mutex> switchGuard(m_switchLock);
    m_closed = true;
  }
  if (m_enabled) {
    for (auto& job : m_jobs) job->Stop();
    m_enabled = false;
  }
  // The jobs go before the connections and before m_plcLock is taken: their destructors call Stop,
  // which may come back into ReleasePlc, and that mutex is not recursive.
  m_jobs.clear();
  std::lock_guard<std::mutex> plcGuard(m_plcLock);
  m_plcs.clear();
}

// Address and both ports identify a connection. Two jobs with the same three values get the same
// pointer with uses at 2, and each successful call needs one ReleasePlc. The lock is held while a
// connection is made, so two callers cannot both make one.
IPro2LogJobPlc* CPro2LogJobList::AcquirePlc(const PRO2SPSSETTINGS& settings) {
  if (settings.ipv4 == 0) return nullptr;
  std::lock_guard<std::mutex> guard(m_plcLock);
  for (SharedPlc& shared : m_plcs) {
    if (shared.ipv4 == settings.ipv4 && shared.fetchPort == settings.fetchPort &&
        shared.writePort == settings.writePort) {
      ++shared.uses;
      return shared.plc.get();
    }
  }
  std::unique_ptr<IPro2LogJobPlc> plc = m_env->MakePlc(settings);
  if (!plc) return nullptr;
  m_plcs.push_back(SharedPlc{settings.ipv4, settings.fetchPort, settings.writePort, 1, std::move(plc)});
  return m_plcs.back().plc.get();
}

void CPro2LogJobList::ReleasePlc(IPro2LogJobPlc* plc) {
  // Declared outside the locked block, so the last user's connection is destroyed after m_plcLock
  // is free and other jobs do not wait for it.
  std::unique_ptr<IPro2LogJobPlc> gone;
  {
    std::lock_guard<std::mutex> guard(m_plcLock);
    for (size_t i = 0; i < m_plcs.size(); ++i) {
      if (m_plcs[i].plc.get() != plc) continue;
      if (--m_plcs[i].uses == 0) {
        gone = std::move(m_plcs[i].plc);
        m_plcs.erase(m_plcs.begin() + static_cast<long>(i));
      }
      return;
    }
  }
}

size_t CPro2LogJobList::PlcCount() {
  std::lock_guard<std::mutex> guard(m_plcLock);
  return m_plcs.size();
}
