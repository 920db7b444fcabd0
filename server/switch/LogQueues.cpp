// The switch's work queues of the log configuration (queue 3) and of the
// live log lists (queue 2), and who holds the configuration.
#include "server/switch/NetSwitch.h"

#include <algorithm>
#include <cstring>

#include "foundation/threads/HandleSlots.h"
#include "foundation/threads/ThreadStart.h"
#include "server/rules/SwitchRules.h"

namespace {

LogConfigServiceFactory g_logConfigFactory = nullptr;

constexpr uint32_t kOwnerKeyBody = 8;
constexpr size_t kMaxQueuedLogPackets = 65536;  // a client that never reads must not fill memory

void Swap(PACKET_HEADER& h) {
  SW_ADDR t = h.dst;
  h.dst = h.src;
  h.src = t;
}

bool IsLiveListPacket(uint16_t id) {
  return id == PACKET_ID_DELLOGLIST || id == PACKET_ID_LOGLISTMESSAGE || id == PACKET_ID_LOGLISTNAME;
}

}  // namespace

void SetLogConfigServiceFactory(LogConfigServiceFactory factory) {
  g_logConfigFactory = factory;
}
LogConfigServiceFactory GetLogConfigServiceFactory() {
  return g_logConfigFactory;
}

BOOL CNetSwitch::QueueLogListPacket(uint16_t id, const void* body, uint32_t length) {
  CNetSwitch* sw = Instance();
  if (!sw || !IsLiveListPacket(id)) return FALSE;
  PACKET_HEADER h{};
  h.id = id;
  h.length = length;
  std::vector<uint8_t> copy;
  if (length && body)
    copy.assign(static_cast<const uint8_t*>(body), static_cast<const uint8_t*>(body) + length);
  sw->QueueLog(sw->m_logListQueue, h, std::move(copy));
  return TRUE;
}

void CNetSwitch::StartLogQueues() {
  LogConfigServiceFactory factory = m_options.logConfig ? m_options.logConfig : g_logConfigFactory;
  if (factory) m_logConfig = factory();
  m_logConfigQueue.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_logListQueue.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_logConfigQueue.thread = StartThread(LogConfigQueueProc, this);
  m_logListQueue.thread = StartThread(LogListQueueProc, this);
}

void CNetSwitch::StopLogQueues() {
  StopEventThread(&m_logConfigQueue.event, &m_logConfigQueue.thread);
  StopEventThread(&m_logListQueue.event, &m_logListQueue.thread);
  // The jobs end while the links still carry their handlers' goodbyes.
  delete m_logConfig;
  m_logConfig = nullptr;
  for (LogQueue* q : {&m_logConfigQueue, &m_logListQueue}) {
    CLockedCode guard(&q->lock, CExecutionLock::kForever);
    q->items.clear();
  }
}

void CNetSwitch::QueueLog(LogQueue& queue, const PACKET_HEADER& h, std::vector<uint8_t>&& body) {
  CLockedCode guard(&queue.lock, CExecutionLock::kForever);
  if (queue.items.size() >= kMaxQueuedLogPackets || !queue.event) return;
  queue.items.push_back(QueuedRequest{h, std::move(body)});
  SetEvent(queue.event);
}

bool CNetSwitch::TakeLog(LogQueue& queue, QueuedRequest* out) {
  CLockedCode guard(&queue.lock, CExecutionLock::kForever);
  if (queue.items.empty()) {
    if (queue.event) ResetEvent(queue.event);
    return false;
  }
  *out = std::move(queue.items.front());
  queue.items.pop_front();
  return true;
}

UINT __cdecl CNetSwitch::LogConfigQueueProc(LPVOID self) {
  static_cast<CNetSwitch*>(self)->ServeLogConfigQueue();
  return 0;
}

UINT __cdecl CNetSwitch::LogListQueueProc(LPVOID self) {
  static_cast<CNetSwitch*>(self)->ServeLogListQueue();
  return 0;
}

bool CNetSwitch::HandleLogPacket(NetPeer* link, PACKET_HEADER& h, std::vector<uint8_t>& body) {
  const uint64_t key = link->Key();
  switch (h.id) {
    case PACKET_ID_LOGCFG: {
      uint64_t none = 0;
      Swap(h);
      if (body.empty() && m_logConfig && m_logConfigOwner.compare_exchange_strong(none, key)) {
        std::vector<uint8_t> owner(kOwnerKeyBody);
        std::memcpy(owner.data(), &key, sizeof(key));
        link->Send(h, std::move(owner));
      } else {
        link->Send(h, std::move(body));  // unchanged: refused
      }
      return true;
    }
    case PACKET_ID_LOGDLG_ADD:
    case PACKET_ID_LOGDLG_DEL:
      QueueLog(m_logListQueue, h, std::move(body));
      return true;
    default:
      break;
  }
  if (IsLogSwitchRequest(h.id) || m_logConfigOwner.load() == key) {
    QueueLog(m_logConfigQueue, h, std::move(body));
    return true;
  }
  return false;
}

void CNetSwitch::LogClientGone(uint16_t clientId) {
  uint64_t key = ClientKey(clientId);
  m_logConfigOwner.compare_exchange_strong(key, 0);
  // Queue 2 alone keeps its registrations: the end goes there as a removal.
  PACKET_HEADER h{};
  h.id = PACKET_ID_LOGDLG_DEL;
  h.src.id = clientId;
  QueueLog(m_logListQueue, h, std::vector<uint8_t>());
}

void CNetSwitch::AnswerLog(QueuedRequest& q) {
  Swap(q.header);
  DeliverToClient(q.header, std::move(q.body));
}

void CNetSwitch::ServeLogConfigQueue() {
  HANDLE event = m_logConfigQueue.event;
  for (;;) {
    QueuedRequest q;
    if (!TakeLog(m_logConfigQueue, &q)) {
      DWORD r = WaitForSingleObject(event, 1500);
      if ((r != WAIT_OBJECT_0 && r != WAIT_TIMEOUT) || m_stopping.load()) return;
      continue;
    }
    if (m_stopping.load()) return;
    const uint64_t key = ClientKey(q.header.src.id);
    const uint64_t owner = m_logConfigOwner.load();
    if (q.header.id == PACKET_ID_LOGCFGDONE) {
      uint64_t expected = key;
      m_logConfigOwner.compare_exchange_strong(expected, 0);
      continue;
    }
    if (!m_logConfig) continue;
    ILogConfigService::Outcome outcome;
    if (IsLogSwitchRequest(q.header.id)) {
      outcome = m_logConfig->Handle(q.header.id, q.body, owner == key, owner != 0);
    } else if (owner == key) {
      outcome = m_logConfig->Handle(q.header.id, q.body, true, true);
    } else {
      continue;  // the holder gave the configuration back meanwhile
    }
    if (outcome == ILogConfigService::Outcome::kAnswer) AnswerLog(q);
  }
}

void CNetSwitch::ServeLogListQueue() {
  HANDLE event = m_logListQueue.event;
  std::vector<uint16_t> registered;
  for (;;) {
    QueuedRequest q;
    if (!TakeLog(m_logListQueue, &q)) {
      DWORD r = WaitForSingleObject(event, 1500);
      if ((r != WAIT_OBJECT_0 && r != WAIT_TIMEOUT) || m_stopping.load()) return;
      continue;
    }
    if (m_stopping.load()) return;
    const uint16_t client = q.header.src.id;
    switch (q.header.id) {
      case PACKET_ID_LOGDLG_ADD: {
        if (std::find(registered.begin(), registered.end(), client) != registered.end()) break;
        registered.push_back(client);
        if (!m_logConfig) break;
        PACKET_HEADER to = q.header;
        Swap(to);
        m_logConfig->ReplayLiveLists([&](uint16_t id, std::vector<uint8_t>&& body) {
          PACKET_HEADER h = to;
          h.id = id;
          DeliverToClient(h, std::move(body));
        });
        break;
      }
      case PACKET_ID_LOGDLG_DEL:
        registered.erase(std::remove(registered.begin(), registered.end(), client), registered.end());
        break;
      case PACKET_ID_DELLOGLIST:
      case PACKET_ID_LOGLISTMESSAGE:
      case PACKET_ID_LOGLISTNAME:
        for (uint16_t id : registered) {
          PACKET_HEADER h = q.header;
          h.dst = SW_ADDR{id, 0, 0};
          h.src = SW_ADDR{kEndpointLocalServer, 0, kOwnComputer};
          DeliverToClient(h, std::vector<uint8_t>(q.body));
        }
        break;
      default:
        break;
    }
  }
}
