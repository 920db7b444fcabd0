/*
 * Connects the logging jobs to the server process: file handlers are attached through the log
 * workers, servers are asked through the pipe client, and work runs on program threads.
 * CWinJobHandler wraps a file handler and owns its PLC link, a CWatchedPlcLink working over the
 * connection inside a CWinJobPlc. After a fetch or write the link reports the result to that
 * CWinJobPlc, which decides whether the users get a notice. A PLC object must outlive the links
 * built on it, so SetPlc or RemoveFileHandler has to come before it is freed.
 */
#include "protolog/jobs/WinJobEnv.h"

#include <atomic>
#include <cwchar>

#include "devicelink/client/Z4ToolClient.h"
#include "foundation/hosts/HostAddress.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/status/UserNotices.h"
#include "foundation/texts/Texts.h"
#include "foundation/threads/ThreadStart.h"
#include "protolog/handlers/Pro2LogFileHandler.h"
#include "protolog/plc/S5Connection.h"
#include "protolog/plc/S5PlcLink.h"
#include "protolog/plc/S5Test.h"
#include "protolog/wiring/ProtocolLogging.h"
#include "resources/ids/notices.h"

namespace {

constexpr uint32_t kOwnServer = 0xFFFFFFFF;

// The pipe client names the own server by 0.
uint32_t ClientAddress(uint32_t ipv4) {
  // GetComs and IsLogable also send port 0 along with this 0, so the port a caller passes has no
  // effect for the own server.
  return ipv4 == kOwnServer ? 0 : ipv4;
}

class CWinJobPlc : public IPro2LogJobPlc {
 public:
  explicit CWinJobPlc(const PRO2SPSSETTINGS& settings) : m_connection(settings) {}
  // After each fetch or write of the jobs: the users hear once that the PLC
  // does not answer, and again only after it has answered in between.
  void Answered(bool ok, uint32_t ipv4, uint16_t port) {
    if (ok) {
      m_unreachable = false;
      return;
    }
    // The low 32 bits hold the stage, the high 32 a second code for the error text. The value is
    // the connection's last error, so Answered has to follow the failed operation directly.
    const uint64_t error = m_connection.GetLastError();
    const DWORD stage = DWORD(error & 0xFFFFFFFF);
    // A disabled fetch returns before the exchange and leaves the flag alone. Otherwise exchange
    // yields the old value: the first failure gets false and goes on to notify, the next gets true
    // and stops, even when two jobs fail at once.
    if (stage == kS5FetchDisabled || m_unreachable.exchange(true)) return;
    wchar_t dotted[16];
    swprintf(dotted, 16, L"%u.%u.%u.%u", (ipv4 >> 24) & 0xFF, (ipv4 >> 16) & 0xFF, (ipv4 >> 8) & 0xFF,
             ipv4 & 0xFF);
    CString reason = CS5Connection::FormatErrorText(stage, DWORD(error >> 32));
    reason.Replace(L"\n", L" ");
    CString text;
    FormatResString(text, IDS_NOTICE_PLC_UNREACHABLE, dotted, unsigned(port), static_cast<LPCWSTR>(reason));
    NotifyUsers(IDS_NOTICE_LOGGING, text);
  }
  // Uses the shared connection but bypasses Answered, so a test neither raises the notice nor
  // rearms it.
  Pro2LogPlcTest Test(uint8_t* buffer, const PRO2SPSSETTINGS& settings) override {
    const S5TestResult r = RunS5Test(m_connection, buffer, settings);
    Pro2LogPlcTest out;
    out.fetched = r.fetched;
    out.fetchMs = r.fetchMs;
    out.writeMs = r.writeMs;
    out.fetchError = r.fetchError;
    out.writeError = r.writeError;
    return out;
  }
  CS5Connection* Connection() { return &m_connection; }

 private:
  CS5Connection m_connection;
  std::atomic<bool> m_unreachable{false};
};

// A file handler's link to its job's PLC, which reports how each operation went.
class CWatchedPlcLink : public CS5PlcLink {
 public:
  CWatchedPlcLink(CWinJobPlc* plc, const PRO2SPSSETTINGS& settings)
      : CS5PlcLink(plc->Connection(), settings), m_plc(plc), m_settings(settings) {}
  int Fetch(uint8_t* out, size_t room, uint32_t timeoutMs) override {
    const int n = CS5PlcLink::Fetch(out, room, timeoutMs);
    // A fetch of zero bytes still counts as an answer; a negative result is the failure.
    m_plc->Answered(n >= 0, m_settings.ipv4, m_settings.fetchPort);
    return n;
  }
  bool Write(const uint8_t* data, size_t size, uint32_t timeoutMs) override {
    const bool written = CS5PlcLink::Write(data, size, timeoutMs);
    m_plc->Answered(written, m_settings.ipv4, m_settings.writePort);
    return written;
  }

 private:
  CWinJobPlc* m_plc;
  PRO2SPSSETTINGS m_settings;
};

// A job's file handler with the PLC link it was given.
class CWinJobHandler : public IPro2LogJobHandler {
 public:
  explicit CWinJobHandler(CPro2LogFileHandler* handler) : m_handler(handler) {}
  void SetPattern(const std::wstring& fullPattern) override { m_handler->SetPattern(fullPattern); }
  void SetSeparateSeams(bool separate) override { m_handler->SetSeparateSeams(separate); }
  void SetPlc(IPro2LogJobPlc* plc, const PRO2SPSSETTINGS& settings) override {
    std::unique_ptr<CS5PlcLink> next;
    // With a null plc, next stays empty and the handler is given null, which detaches it. The cast
    // holds only for objects that came from MakePlc.
    if (plc) next = std::make_unique<CWatchedPlcLink>(static_cast<CWinJobPlc*>(plc), settings);
    m_handler->SetPlcConnection(next.get());  // the old link is not used after this
    // This assignment destroys the old link, so it must stay behind the handover to the handler.
    m_link = std::move(next);
  }
  CPro2LogFileHandler* Handler() { return m_handler; }

 private:
  CPro2LogFileHandler* m_handler;
  std::unique_ptr<CS5PlcLink> m_link;
};

}  // namespace

CWinJobEnv::~CWinJobEnv() {
  std::vector<CWinThread*> threads;
  {
    std::lock_guard<std::mutex> guard(m_threadsLock);
    // The list is emptied under the lock but the waiting happens outside it, because work that
    // still runs may itself call RunAsync, which takes the same lock.
    threads.swap(m_threads);
  }
  for (CWinThread*& t : threads) StopThreadWait(&t, kThreadStopWaitMs);
}

bool CWinJobEnv::HasClient() {
  return CZ4ToolClient::Global() != nullptr && protolog::Workers() != nullptr;
}

IPro2LogJobHandler* CWinJobEnv::AddFileHandler(uint32_t ipv4, uint16_t port, uint8_t com,
                                               const std::wstring& fullPattern, bool separateSeams) {
  CPro2LogFileHandler* handler = protolog::AddFileLogHandler(ipv4, port, com, fullPattern, separateSeams);
  // The caller holds the wrapper until RemoveFileHandler deletes it. It starts without a PLC link;
  // null means that no handler was attached.
  return handler ? new CWinJobHandler(handler) : nullptr;
}

void CWinJobEnv::RemoveFileHandler(IPro2LogJobHandler* job) {
  auto* wrapper = static_cast<CWinJobHandler*>(job);
  // The handler stops using its PLC link before the link goes.
  protolog::RemoveLogHandler(wrapper->Handler(), kHandlerFile);
  delete wrapper;
}

bool CWinJobEnv::GetComs(uint32_t ipv4, uint16_t port, uint8_t flags[100]) {
  CZ4ToolClient* client = CZ4ToolClient::Global();
  return client && client->GetComs(ClientAddress(ipv4), ipv4 == kOwnServer ? 0 : port, flags);
}

std::wstring CWinJobEnv::IsLogable(uint32_t ipv4, uint16_t port, uint8_t com) {
  CZ4ToolClient* client = CZ4ToolClient::Global();
  char name[260] = {};
  // An empty result stands for a missing client and for a refusal alike.
  if (!client ||
      !client->IsPro2Logable(ClientAddress(ipv4), ipv4 == kOwnServer ? 0 : port, com, name, sizeof(name)))
    return std::wstring();
  wchar_t wide[260] = {};
  MultiByteToWideChar(CP_ACP, 0, name, -1, wide, 260);
  return wide;
}

bool CWinJobEnv::Resolve(const std::wstring& name, uint32_t* ipv4) {
  // The resolver's failure value is also the broadcast address and the own
  // server: only that dotted text itself may give it.
  const uint32_t a = ResolveIPv4Address(name.c_str());
  // On failure *ipv4 keeps its old value, so callers have to check the result before using it.
  if (a == 0xFFFFFFFF && name != L"255.255.255.255") return false;
  *ipv4 = a;
  return true;
}

std::unique_ptr<IPro2LogJobPlc> CWinJobEnv::MakePlc(const PRO2SPSSETTINGS& settings) {
  // The unreachable flag lives in this object, so a new connection to the same PLC can raise the
  // notice again.
  return std::make_unique<CWinJobPlc>(settings);
}

std::wstring CWinJobEnv::ProgramFolder() {
  return z4::ProgramFolder();
}

UINT __cdecl CWinJobEnv::RunProc(LPVOID raw) {
  // Takes over the heap copy, which is thus freed after the work on both paths: as the entry of a
  // thread and when RunAsync calls it directly.
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(raw));
  (*work)();
  return 0;
}

void CWinJobEnv::RunAsync(std::function<void()> work) {
  auto* heap = new std::function<void()>(std::move(work));
  CWinThread* t = StartThread(RunProc, heap);
  if (!t) {
    // The work runs on the caller's thread here and RunAsync returns only when it is done, so a
    // caller must not hold a non-recursive lock that the work takes.
    RunProc(heap);  // no thread: done here rather than never
    return;
  }
  std::lock_guard<std::mutex> guard(m_threadsLock);
  // Threads that have ended are let go.
  for (size_t i = 0; i < m_threads.size();) {
    // A timeout of zero asks without waiting. After an erase the next entry moves into slot i, so
    // i advances only when nothing was removed.
    if (WaitForSingleObject(m_threads[i]->m_hThread, 0) == WAIT_OBJECT_0) {
      StopThreadWait(&m_threads[i], 0);
      m_threads.erase(m_threads.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  m_threads.push_back(t);
}

void CWinJobEnv::Report(const std::wstring& text) {
  if (m_report) m_report(text.c_str());
  OutputDebugStringW(text.c_str());
}

bool CWinJobEnv::MayStartJobs(std::wstring* why) {
  return !m_trust || m_trust(why);
}
