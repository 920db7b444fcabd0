/*
 * Connects the pipe client, the registry of log workers and the callers that want handlers. Log
 * packets come in through the queue hook and are copied to the registry; new handlers go from the
 * Add functions to the worker of their source. Both reach the registry through Workers(), whose
 * shared pointer keeps it alive for the length of the call. The start fills the globals before it
 * installs the hook and the provider; the stop empties them first, then unhooks, and waits for the
 * last holder before it ends the workers.
 */
#include <winsock2.h>
#include <windows.h>

#include "protolog/wiring/ProtocolLogging.h"

#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "devicelink/client/ClientHooks.h"
#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/protocol/RemoteCommands.h"
#include "devicelink/remote/PollHandler.h"
#include "foundation/texts/ProgramInfo.h"
#include "protolog/handlers/Pro2LogFileHandler.h"
#include "protolog/handlers/Pro2PollHandler.h"
#include "protolog/wiring/WinLogFilePlatform.h"
#include "protolog/workers/Pro2LogWorkerList.h"
#include "server/switch/NetSwitch.h"

namespace protolog {
namespace {

// SourceOf stores this value for 0 as well, so that both spellings lead to the same worker;
// Register turns it back into 0 for the pipe client.
constexpr uint32_t kOwnServer = 0xFFFFFFFF;

// Listener registration at a source's server through the pipe client.
class CClientPortLink : public IPro2LogPortLink {
 public:
  void Register(const PRO2SOURCEID& source, bool add) override {
    CZ4ToolClient* client = CZ4ToolClient::Global();
    if (!client) return;
    uint32_t body[4] = {add ? uint32_t(RMTE_CMD_ADDPRO2LOG) : uint32_t(RMTE_CMD_REMOVEPRO2LOG),
                        source.com, 0, 0};
    const uint32_t ipv4 = source.ipv4 == kOwnServer ? 0 : source.ipv4;
    // The answers are not examined: a failed registration is repeated while
    // the source stays silent.
    client->RequestPort(ipv4, source.port, body, sizeof(body), add ? sizeof(body) : 0,
                        add ? 5000 : 10000);
  }
};

// The live lines of the server process's workers go to the clients that
// follow them through the switch; elsewhere there is no switch and they stay
// in the rings.
class CSwitchListOut : public IPro2LogListOut {
 public:
  void SendLogListMessage(const PRO2LOGLISTMSG& line) override {
    CNetSwitch::QueueLogListPacket(PACKET_ID_LOGLISTMESSAGE, &line, sizeof(line));
  }
  void SendLogListName(const PRO2LOGLISTNAME& name) override {
    CNetSwitch::QueueLogListPacket(PACKET_ID_LOGLISTNAME, &name, sizeof(name));
  }
  void SendDeleteLogList(const PRO2SOURCEID& source) override {
    CNetSwitch::QueueLogListPacket(PACKET_ID_DELLOGLIST, &source, sizeof(source));
  }
};

// Guards g_list, g_workers and g_lastUserGone. The stop must not hold it while it waits, because
// Workers() takes it too.
std::mutex g_lock;
CClientPortLink g_link;
CSwitchListOut g_listOut;
CWinLogFilePlatform g_files;
// The registry, and the handle its users hold: when the last of them lets
// go after the stop took it out, the stop goes on and ends the registry.
std::unique_ptr<CPro2LogWorkerList> g_list;
// Does not own the registry: its deleter only fulfils the promise behind g_lastUserGone, and
// g_list keeps the ownership.
std::shared_ptr<CPro2LogWorkerList> g_workers;
std::future<void> g_lastUserGone;
BOOL (*g_nextQueueHook)(const PRO2SOURCEID&, uint8_t*, uint32_t) = nullptr;

// Runs for each log packet of the pipe client. The local pointer holds the registry until the
// message is queued; an empty body is dropped, since a message is told apart by its first byte.
BOOL QueueLogMessage(const PRO2SOURCEID& source, uint8_t* body, uint32_t length) {
  const auto workers = Workers();
  if (workers && length) workers->QueueMessage(source, std::vector<uint8_t>(body, body + length));
  return FALSE;  // copied: the client frees its body
}

// Normalizes the caller's variables in place, which is why the Add functions call it and ignore
// the result. For the own server any port becomes 0: (0, 5000) turns into (kOwnServer, 0).
PRO2SOURCEID SourceOf(uint32_t& ipv4, uint16_t& port) {
  if (ipv4 == 0 || ipv4 == kOwnServer) {
    ipv4 = kOwnServer;
    port = 0;
  }
  return PRO2SOURCEID{0, port, ipv4};
}

// The range is checked before the cast to 8 bits, which would turn 257 into 1 and attach the
// handler to another port's log.
IPro2PollHandler* ProvideAdd(uint32_t ipv4, uint16_t port, uint32_t com, uint8_t options) {
  if (com == 0 || com > 255) return nullptr;
  return AddPollLogHandler(ipv4, port, uint8_t(com), options);
}

void ProvideRemove(IPro2PollHandler* handler) {
  RemoveLogHandler(static_cast<CPro2LogPollHandler*>(handler), kHandlerPoll);
}

bool ProvideIsValid(IPro2PollHandler* handler) {
  return IsValidPro2LogHandlerOfKind(static_cast<CPro2LogPollHandler*>(handler), kHandlerPoll);
}

}  // namespace

// The copy is made under the lock, so a caller gets either null or a pointer that the stop has to
// wait for.
std::shared_ptr<CPro2LogWorkerList> Workers() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_workers;
}

// A second call returns at g_list and so cannot save our own hook as the next one. The hook goes
// in after the lock is released and g_workers is set, so the first packet already finds the
// registry.
void StartProtocolLogging() {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_list) return;
    const CStringA version = GetProductVersionTextA();
    SetPro2LogVersionText(static_cast<const char*>(version));
    SetPro2LogFilePlatform(&g_files);
    g_list = std::make_unique<CPro2LogWorkerList>(&g_link, &g_listOut);
    // The deleter shares the promise, so it stays alive until the last user lets go, even after
    // the globals have been emptied.
    auto gone = std::make_shared<std::promise<void>>();
    g_lastUserGone = gone->get_future();
    g_workers =
        std::shared_ptr<CPro2LogWorkerList>(g_list.get(), [gone](CPro2LogWorkerList*) { gone->set_value(); });
  }
  Z4ClientHooks hooks = GetZ4ClientHooks();
  g_nextQueueHook = hooks.queueLogMessage;
  hooks.queueLogMessage = QueueLogMessage;
  SetZ4ClientHooks(hooks);
  static const Pro2PollHandlerProvider provider{ProvideAdd, ProvideRemove, ProvideIsValid};
  SetPro2PollHandlerProvider(&provider);
}

// Must not be called by a thread that still holds a pointer from Workers(): the wait would never
// end. Once the globals are emptied, new callers get null and only the present holders are waited
// for.
void StopProtocolLogging() {
  std::unique_ptr<CPro2LogWorkerList> list;
  std::shared_ptr<CPro2LogWorkerList> users;
  std::future<void> lastUserGone;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_list) return;
    list = std::move(g_list);
    users = std::move(g_workers);
    lastUserGone = std::move(g_lastUserGone);
  }
  SetPro2PollHandlerProvider(nullptr);
  Z4ClientHooks hooks = GetZ4ClientHooks();
  // Put back only while ours is the installed one; a hook that was set over it later stays.
  if (hooks.queueLogMessage == QueueLogMessage) hooks.queueLogMessage = g_nextQueueHook;
  SetZ4ClientHooks(hooks);
  // Our own reference has to go first, or the future below would never become ready.
  users.reset();
  lastUserGone.wait();
  // Deletes the workers with the handlers they own, so the file platform is withdrawn only
  // afterwards.
  list.reset();
  SetPro2LogFilePlatform(nullptr);
}

// The handler belongs to this function until AddHandler succeeds, hence the deletes on the failure
// paths; from then on its worker owns it. The worker is also its log list, so the lines it reports
// land in that worker's ring.
CPro2LogFileHandler* AddFileLogHandler(uint32_t ipv4, uint16_t port, uint8_t com,
                                       const std::wstring& pattern, bool separateSeams) {
  const auto workers = Workers();
  if (!workers) return nullptr;
  SourceOf(ipv4, port);
  auto* handler = new CPro2LogFileHandler;
  if (!handler->InitEx(ipv4, port, com, pattern, separateSeams)) {
    delete handler;
    return nullptr;
  }
  CPro2LogWorker* worker = workers->AddHandler(handler);
  if (!worker) {
    delete handler;
    return nullptr;
  }
  handler->SetLogList(worker);
  return handler;
}

CPro2LogPollHandler* AddPollLogHandler(uint32_t ipv4, uint16_t port, uint8_t com,
                                       uint8_t options) {
  const auto workers = Workers();
  if (!workers) return nullptr;
  SourceOf(ipv4, port);
  auto* handler = new CPro2LogPollHandler;
  // InitEx comes first because AddHandler picks the worker by the handler's source.
  if (!handler->InitEx(ipv4, port, com, options) || !workers->AddHandler(handler)) {
    delete handler;
    return nullptr;
  }
  return handler;
}

// Asks for deletion, but the worker deletes only handlers it owns: one attached with
// AttachOwnLogHandler is merely detached here.
bool RemoveLogHandler(CPro2LogHandler* handler, int expectedKind) {
  const auto workers = Workers();
  if (!workers || !IsValidPro2LogHandlerOfKind(handler, expectedKind)) return false;
  return workers->RemoveHandler(handler, true);
}

// Passes false for the ownership, so neither a removal nor the end of the worker deletes the
// handler.
bool AttachOwnLogHandler(CPro2LogHandler* handler, uint32_t ipv4, uint16_t port, uint8_t com) {
  const auto workers = Workers();
  if (!workers) return false;
  SourceOf(ipv4, port);
  return handler->Init(ipv4, port, com) && workers->AddHandler(handler, false) != nullptr;
}

bool DetachOwnLogHandler(CPro2LogHandler* handler) {
  const auto workers = Workers();
  return workers && workers->RemoveHandler(handler, false);
}

}  // namespace protolog
