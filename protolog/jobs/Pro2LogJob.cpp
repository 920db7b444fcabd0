/*
 * Keeps one job's settings in memory and, while the job runs, a file handler for the logged COM
 * ports of its servers. The constructor loads the settings from the profile section; the setters
 * change memory and pass the change on to live handlers, and Save writes everything back. Start
 * and Stop create and remove the handlers and take or return the shared PLC connection through the
 * owning list. The public methods lock m_lock, which is recursive because they call each other;
 * the private helpers rely on their caller holding it.
 */
#include "protolog/jobs/Pro2LogJob.h"

#include <cstring>

#include "protolog/jobs/Pro2LogJobList.h"
#include "protolog/records/Pro2LogFileName.h"

using namespace jobtext;

namespace {

constexpr wchar_t kName[] = L"Pro2JobName";
constexpr wchar_t kInclude[] = L"DoIncludeInPro2Log";
constexpr wchar_t kFolder[] = L"Pro2LogFilePath";
constexpr wchar_t kPatternKey[] = L"Pro2LogFileSpec";
constexpr wchar_t kSeparate[] = L"SeparateSeams";
constexpr wchar_t kHosts[] = L"Pro2LogHosts";

constexpr wchar_t kPlcGet[] = L"Pro2SPSGetPN";
constexpr wchar_t kPlcAddress[] = L"Pro2SPSIPAddr";
constexpr wchar_t kPlcPort[] = L"Pro2SPSTCPPort";
constexpr wchar_t kPlcType[] = L"Pro2SPSFetchType";
constexpr wchar_t kPlcDb[] = L"Pro2SPSDBNo";
constexpr wchar_t kPlcStart[] = L"Pro2SPSStart";
constexpr wchar_t kPlcWritePort[] = L"Pro2SPSWriteTCPPort";
constexpr wchar_t kPlcWriteType[] = L"Pro2SPSWriteType";
constexpr wchar_t kPlcWriteDb[] = L"Pro2SPSWriteDBNo";
constexpr wchar_t kPlcWriteStart[] = L"Pro2SPSWriteStart";
constexpr wchar_t kPlcBytes[] = L"Pro2SPSnBytes";

// The settings hold the address with its first octet in the most
// significant byte; the profile keeps the network-order value.
uint32_t Swap(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// Stored bytes are taken only when their length fits exactly; with another length the set starts
// out all zero.
ComSet ToSet(const std::vector<uint8_t>& bytes) {
  ComSet set{};
  if (bytes.size() == set.size()) std::memcpy(set.data(), bytes.data(), set.size());
  return CleanComSet(set);
}

}  // namespace

CPro2LogJob::CPro2LogJob(CPro2LogJobList* owner, IPro2LogJobEnv* env, IPro2LogJobProfile* profile,
                         std::wstring section, uint32_t handle, bool clean)
    : m_owner(owner), m_env(env), m_profile(profile), m_handle(handle), m_section(std::move(section)) {
  Load(clean);
}

CPro2LogJob::~CPro2LogJob() {
  Stop();
}

// Runs once, from the constructor, so the host list and the unresolved list are empty at the
// start. The simple settings are read first because the reports about bad server entries below
// need the job name.
void CPro2LogJob::Load(bool clean) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Read before the section may be deleted, because this value decides about the deletion.
  // kNoHosts stands for an empty server list, both as the default and as the text that Save
  // writes.
  const std::wstring hosts = m_profile->GetString(m_section, kHosts, kNoHosts);
  // A section taken for a new job starts clean; a listed job keeps its
  // settings while it has no servers.
  if (clean && hosts == kNoHosts) m_profile->DeleteSection(m_section);
  // A job without a stored name is called after its section.
  m_name = m_profile->GetString(m_section, kName, m_section);
  m_included = m_profile->GetInt(m_section, kInclude, 1) != 0;
  m_folder = m_profile->GetString(m_section, kFolder, m_env->ProgramFolder());
  m_pattern = m_profile->GetString(m_section, kPatternKey, kDefaultLogNamePattern);
  m_separateSeams = m_profile->GetInt(m_section, kSeparate, 0) != 0;
  PRO2SPSSETTINGS& s = m_plcSettings;
  s.fetchPartNumber = m_profile->GetInt(m_section, kPlcGet, 0) ? 1 : 0;
  s.ipv4 = Swap(static_cast<uint32_t>(m_profile->GetInt(m_section, kPlcAddress, 0)));
  s.fetchPort = static_cast<uint16_t>(m_profile->GetInt(m_section, kPlcPort, 0));
  s.fetchArea = static_cast<uint8_t>(m_profile->GetInt(m_section, kPlcType, 0));
  s.fetchDb = static_cast<uint8_t>(m_profile->GetInt(m_section, kPlcDb, 1));
  s.fetchStart = static_cast<uint16_t>(m_profile->GetInt(m_section, kPlcStart, 0));
  s.writePort = static_cast<uint16_t>(m_profile->GetInt(m_section, kPlcWritePort, 0));
  s.writeArea = static_cast<uint8_t>(m_profile->GetInt(m_section, kPlcWriteType, 0));
  s.writeDb = static_cast<uint8_t>(m_profile->GetInt(m_section, kPlcWriteDb, 1));
  s.writeStart = static_cast<uint16_t>(m_profile->GetInt(m_section, kPlcWriteStart, 0));
  s.byteCount = static_cast<uint16_t>(m_profile->GetInt(m_section, kPlcBytes, 1));
  if (hosts == kNoHosts) return;
  for (const std::wstring& entry : SplitList(hosts)) {
    std::wstring name;
    uint16_t port = 0;
    uint32_t ipv4 = 0;
    // An entry that cannot be used goes to m_unresolved instead of being dropped, so the next Save
    // writes it back and a server that is unknown today can be found at a later load.
    if (!SplitHostEntry(entry, &name, &port)) {
      m_unresolved.push_back(entry);
      m_env->Report(L"Logging job " + m_name + L": server entry \"" + entry + L"\" is not valid");
      continue;
    }
    // Dotted text is parsed first, so the environment is asked only for real names.
    if (!ParseDotted(name, &ipv4) && !m_env->Resolve(name, &ipv4)) {
      // Never taken for the own server: kept as written, reported.
      m_unresolved.push_back(entry);
      m_env->Report(L"Logging job " + m_name + L": server \"" + name + L"\" is not found");
      continue;
    }
    if (ipv4 == 0x0100007F || ipv4 == kOwnServer) ipv4 = kOwnServer;
    // Two entries that end at the same address and port become one server; a second one would put
    // two handlers on each of its COM ports.
    if (FindHost(ipv4, port)) continue;
    auto host = std::make_unique<CPro2LogHost>();
    host->ipv4 = ipv4;
    host->port = port;
    std::vector<uint8_t> bytes;
    if (m_profile->GetBinary(m_section, HostKey(HostEntry(ipv4, port)), bytes)) host->logged = ToSet(bytes);
    m_hosts.push_back(std::move(host));
  }
}

// Writes the whole job, changed or not. The values must mirror what Load reads, including the
// swapped PLC address.
void CPro2LogJob::Save() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_profile->WriteString(m_section, kName, m_name);
  m_profile->WriteInt(m_section, kInclude, m_included ? 1 : 0);
  m_profile->WriteString(m_section, kFolder, m_folder);
  m_profile->WriteString(m_section, kPatternKey, m_pattern);
  m_profile->WriteInt(m_section, kSeparate, m_separateSeams ? 1 : 0);
  const PRO2SPSSETTINGS& s = m_plcSettings;
  m_profile->WriteInt(m_section, kPlcGet, s.fetchPartNumber ? 1 : 0);
  m_profile->WriteInt(m_section, kPlcAddress, static_cast<int>(Swap(s.ipv4)));
  m_profile->WriteInt(m_section, kPlcPort, s.fetchPort);
  m_profile->WriteInt(m_section, kPlcType, s.fetchArea);
  m_profile->WriteInt(m_section, kPlcDb, s.fetchDb);
  m_profile->WriteInt(m_section, kPlcStart, s.fetchStart);
  m_profile->WriteInt(m_section, kPlcWritePort, s.writePort);
  m_profile->WriteInt(m_section, kPlcWriteType, s.writeArea);
  m_profile->WriteInt(m_section, kPlcWriteDb, s.writeDb);
  m_profile->WriteInt(m_section, kPlcWriteStart, s.writeStart);
  m_profile->WriteInt(m_section, kPlcBytes, s.byteCount);
  std::vector<std::wstring> entries;
  for (auto& host : m_hosts) {
    const std::wstring entry = HostEntry(host->ipv4, host->port);
    m_profile->WriteBinary(m_section, HostKey(entry),
                           std::vector<uint8_t>(host->logged.begin(), host->logged.end()));
    entries.push_back(entry);
  }
  // Unresolved entries follow the usable servers, so they may change their place in the list but
  // are not lost.
  for (const std::wstring& entry : m_unresolved) entries.push_back(entry);
  m_profile->WriteString(m_section, kHosts, entries.empty() ? kNoHosts : JoinList(entries));
}

// A connection is wanted only when part numbers are to be fetched and an address is set; zero
// means no address.
bool CPro2LogJob::PlcWanted() const {
  return m_plcSettings.fetchPartNumber && m_plcSettings.ipv4 != 0;
}

// True means that nothing went wrong, not that the job runs: an excluded job also returns true,
// because the list takes false as a reason to switch logging off for all jobs. After a failure the
// handlers made so far remain and m_running stays false; Stop must clear them before another
// Start, since StartHost refuses a server that still has handlers.
bool CPro2LogJob::Start() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_included) return true;
  if (m_running) return true;
  // Taken before the handlers are made, so that StartHost can attach it to each of them. A
  // connection that cannot be had does not stop the job from logging.
  if (PlcWanted() && !m_plc) m_plc = m_owner->AcquirePlc(m_plcSettings);
  for (auto& host : m_hosts) {
    if (!StartHost(*host)) return false;
  }
  m_running = true;
  return true;
}

// Does not look at m_running, so it also cleans up after a Start that failed halfway, and a second
// call does no harm. The handlers go first because they may still hold the PLC pointer that is
// released next.
void CPro2LogJob::Stop() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (auto& host : m_hosts) StopHost(*host);
  if (m_plc) m_owner->ReleasePlc(m_plc);
  m_plc = nullptr;
  m_running = false;
}

bool CPro2LogJob::IsRunning() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_running;
}

// Does nothing without a connection. It therefore cannot detach an old one; SetPlcSettings does
// that itself by passing null.
void CPro2LogJob::AttachPlc(IPro2LogJobHandler* handler) {
  if (m_plc) handler->SetPlc(m_plc, m_plcSettings);
}

// Makes one handler for each logged COM port from 1 to 99. A server with nothing logged succeeds
// without handlers, provided there is a client. On a failure the handlers already made stay in the
// host for StopHost to remove.
bool CPro2LogJob::StartHost(CPro2LogHost& host) {
  if (!m_env->HasClient() || !host.handlers.empty()) return false;
  const std::wstring pattern = FullPattern();
  for (int com = 1; com <= 99; ++com) {
    if (!HasCom(host.logged, com)) continue;
    IPro2LogJobHandler* handler =
        m_env->AddFileHandler(host.ipv4, host.port, uint8_t(com), pattern, m_separateSeams);
    if (!handler) return false;
    AttachPlc(handler);
    host.handlers.emplace_back(uint8_t(com), handler);
  }
  return true;
}

void CPro2LogJob::StopHost(CPro2LogHost& host) {
  // The environment deletes the handler, so the pointers are dead after this loop and the list is
  // cleared at once.
  for (auto& [com, handler] : host.handlers) m_env->RemoveFileHandler(handler);
  host.handlers.clear();
}

std::wstring CPro2LogJob::GetName() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_name;
}

void CPro2LogJob::SetName(const std::wstring& name) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_name = name;
}

std::wstring CPro2LogJob::GetFolder() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_folder;
}

std::wstring CPro2LogJob::GetPattern() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_pattern;
}

std::wstring CPro2LogJob::FullPattern() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return AppendPath(m_folder, m_pattern);
}

// Equal values return early and leave the running handlers alone. In a stopped job the new path is
// only stored, and StartHost reads it when the handlers are made.
void CPro2LogJob::SetPathSpec(const std::wstring& folder, const std::wstring& pattern) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (folder == m_folder && pattern == m_pattern) return;
  m_folder = folder;
  m_pattern = pattern;
  if (!m_running) return;
  const std::wstring full = FullPattern();
  for (auto& host : m_hosts)
    for (auto& [com, handler] : host->handlers) handler->SetPattern(full);
}

bool CPro2LogJob::GetSeparateSeams() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_separateSeams;
}

void CPro2LogJob::SetSeparateSeams(bool separate) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (separate == m_separateSeams) return;
  m_separateSeams = separate;
  if (!m_running) return;
  for (auto& host : m_hosts)
    for (auto& [com, handler] : host->handlers) handler->SetSeparateSeams(separate);
}

bool CPro2LogJob::IsIncluded() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_included;
}

// Starts or stops the job at once when logging is on; otherwise only the flag changes and the next
// switch-on follows it. False comes only from a failed Start, and the job then still counts as
// included.
bool CPro2LogJob::SetIncluded(bool included) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (included == m_included) return true;
  m_included = included;
  // IsEnabled does not take the list's m_lock. The list calls into jobs while it holds that lock,
  // so waiting for it here, under the job's lock, could deadlock.
  if (!m_owner->IsEnabled()) return true;
  if (included) return Start();
  Stop();
  return true;
}

PRO2SPSSETTINGS CPro2LogJob::GetPlcSettings() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_plcSettings;
}

// Decides whether the connection can stay. Address, both ports and the fetch flag determine it;
// the other fields only say what is read or written. Changing fetchDb from 1 to 5 keeps the
// connection, changing fetchPort from 2000 to 2001 replaces it.
void CPro2LogJob::SetPlcSettings(const PRO2SPSSETTINGS& settings) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  PRO2SPSSETTINGS next = settings;
  // All bits set is treated as no address, so PlcWanted sees zero.
  if (next.ipv4 == 0xFFFFFFFF) next.ipv4 = 0;
  const bool sameAddress = next.ipv4 == m_plcSettings.ipv4 && next.fetchPort == m_plcSettings.fetchPort &&
                           next.writePort == m_plcSettings.writePort &&
                           next.fetchPartNumber == m_plcSettings.fetchPartNumber;
  const PRO2SPSSETTINGS old = m_plcSettings;
  m_plcSettings = next;
  if (!m_running) return;
  if (sameAddress) {
    // Same controller: the handlers take the new areas.
    for (auto& host : m_hosts)
      for (auto& [com, handler] : host->handlers) AttachPlc(handler);
    return;
  }
  // The order matters: every handler lets go of the old connection before it is released, because
  // the release may destroy it. Only then is the new one acquired and attached.
  for (auto& host : m_hosts)
    for (auto& [com, handler] : host->handlers) handler->SetPlc(nullptr, old);
  if (m_plc) m_owner->ReleasePlc(m_plc);
  m_plc = PlcWanted() ? m_owner->AcquirePlc(m_plcSettings) : nullptr;
  for (auto& host : m_hosts)
    for (auto& [com, handler] : host->handlers) AttachPlc(handler);
}

// Works on a copy of the settings and does not hold the job's lock during the test, so a slow
// controller does not block the other methods. The test counts as a user of the connection, which
// keeps it alive even if the job gives it up meanwhile. The fetch flag is not asked, so a
// controller can be tested before fetching is switched on.
Pro2LogPlcTest CPro2LogJob::TestPlc(uint8_t* buffer) {
  PRO2SPSSETTINGS settings = GetPlcSettings();
  Pro2LogPlcTest result;
  IPro2LogJobPlc* plc = m_owner->AcquirePlc(settings);
  if (!plc) {
    // Zero bytes tell a missing connection from a failed fetch, which is negative.
    result.fetched = 0;
    return result;
  }
  result = plc->Test(buffer, settings);
  m_owner->ReleasePlc(plc);
  return result;
}

uint32_t CPro2LogJob::GetHostCount() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return static_cast<uint32_t>(m_hosts.size());
}

// The outputs are written only when the index is valid.
bool CPro2LogJob::GetHostAddress(uint32_t index, uint32_t* ipv4, uint16_t* port) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (index >= m_hosts.size()) return false;
  *ipv4 = m_hosts[index]->ipv4;
  *port = m_hosts[index]->port;
  return true;
}

CPro2LogHost* CPro2LogJob::FindHost(uint32_t ipv4, uint16_t port) {
  for (auto& host : m_hosts)
    if (host->ipv4 == ipv4 && host->port == port) return host.get();
  return nullptr;
}

// False means that the server is already in the job. The server list in the profile does not
// change until Save.
bool CPro2LogJob::AddHost(uint32_t ipv4, uint16_t port) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (ipv4 == 0 || ipv4 == 0x0100007F) ipv4 = kOwnServer;
  if (FindHost(ipv4, port)) return false;
  auto host = std::make_unique<CPro2LogHost>();
  host->ipv4 = ipv4;
  host->port = port;
  std::vector<uint8_t> bytes;
  // Bytes still stored for this server bring back its earlier choice of COM ports; without them
  // nothing is logged.
  if (m_profile->GetBinary(m_section, HostKey(HostEntry(ipv4, port)), bytes)) host->logged = ToSet(bytes);
  if (m_running) StartHost(*host);
  m_hosts.push_back(std::move(host));
  return true;
}

bool CPro2LogJob::RemoveHost(uint32_t ipv4, uint16_t port) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (ipv4 == 0 || ipv4 == 0x0100007F) ipv4 = kOwnServer;
  for (size_t i = 0; i < m_hosts.size(); ++i) {
    if (m_hosts[i]->ipv4 != ipv4 || m_hosts[i]->port != port) continue;
    StopHost(*m_hosts[i]);
    // Save writes keys only for listed servers and would leave this one behind, and a later
    // AddHost of the same server would then find the old COM ports again.
    m_profile->DeleteKey(m_section, HostKey(HostEntry(ipv4, port)));
    // The servers behind it move down by one: after index 1 of three is removed, the former index
    // 2 answers at 1. Indexes read earlier must be fetched again.
    m_hosts.erase(m_hosts.begin() + static_cast<long>(i));
    return true;
  }
  return false;
}

bool CPro2LogJob::GetComLogged(uint32_t index, ComSet* logged) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (index >= m_hosts.size()) return false;
  *logged = m_hosts[index]->logged;
  return true;
}

// Asks the server for its COM ports until it has answered once, then uses the stored set. Bit 1
// decides: flags 0x03 count as present, 0x01 do not.
void CPro2LogJob::Refresh(CPro2LogHost& host) {
  if (!host.refresh) return;
  uint8_t flags[100] = {};
  if (!m_env->GetComs(host.ipv4, host.port, flags)) return;  // asked again next time
  ComSet present{};
  for (int com = 1; com <= 99; ++com) SetCom(present, com, (flags[com] & 0x02) != 0);
  host.present = present;
  host.refresh = false;
}

// Also true when the server did not answer; the present set is then the last known one, empty at
// first.
bool CPro2LogJob::GetComPresence(uint32_t index, ComSet* present, ComSet* logged) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (index >= m_hosts.size()) return false;
  Refresh(*m_hosts[index]);
  *present = m_hosts[index]->present;
  *logged = m_hosts[index]->logged;
  return true;
}

// Changes a running job by the difference only. With COM 1 and 2 logged and 2 and 3 wanted, the
// handler of 1 is removed, that of 2 carries on undisturbed and one for 3 is added.
bool CPro2LogJob::SetComLogged(uint32_t index, const ComSet& wanted) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (index >= m_hosts.size()) return false;
  CPro2LogHost& host = *m_hosts[index];
  const ComSet next = CleanComSet(wanted);
  if (m_running) {
    auto& handlers = host.handlers;
    // The index moves on only when nothing was erased, because erasing brings the next handler to
    // the same place.
    for (size_t i = 0; i < handlers.size();) {
      if (!HasCom(next, handlers[i].first)) {
        m_env->RemoveFileHandler(handlers[i].second);
        handlers.erase(handlers.begin() + static_cast<long>(i));
      } else {
        ++i;
      }
    }
    const std::wstring pattern = FullPattern();
    for (int com = 1; com <= 99; ++com) {
      if (!HasCom(next, com) || HasCom(host.logged, com)) continue;
      if (IPro2LogJobHandler* handler =
              m_env->AddFileHandler(host.ipv4, host.port, uint8_t(com), pattern, m_separateSeams)) {
        AttachPlc(handler);
        handlers.emplace_back(uint8_t(com), handler);
      }
    }
  }
  // Set last, because the loop above compares the wanted ports with the old set.
  host.logged = next;
  return true;
}

// Empty for a server outside the job and for a COM port that is not present; the environment is
// asked about the machine only after both checks.
std::wstring CPro2LogJob::IsLogable(uint32_t ipv4, uint16_t port, uint8_t com) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (ipv4 == 0 || ipv4 == 0x0100007F) ipv4 = kOwnServer;
  CPro2LogHost* host = FindHost(ipv4, port);
  if (!host) return std::wstring();
  Refresh(*host);
  if (!HasCom(host->present, com)) return std::wstring();
  return m_env->IsLogable(ipv4, port, com);
}

std::vector<std::wstring> CPro2LogJob::UnresolvedHosts() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_unresolved;
}
