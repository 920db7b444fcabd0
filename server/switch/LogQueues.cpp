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
// Besides the bytes: a flood of empty packets must not fill memory either.
constexpr size_t kMaxQueuedRequests = 65536;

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
  return sw->QueueWork(sw->m_logListQueue, h, std::move(copy)) ? TRUE : FALSE;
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
  // The jobs end while the links still carry their handlers' goodbyes; the
  // client readers that still ask the job list are waited for, later ones
  // find none.
  ILogConfigService* jobs;
  {
    CTableExclusive guard(&m_logConfigLock);
    jobs = m_logConfig;
    m_logConfig = nullptr;
  }
  delete jobs;
  ClearWork(m_logConfigQueue);
  ClearWork(m_logListQueue);
}

namespace {
size_t QueuedSize(const std::vector<uint8_t>& body) {
  return sizeof(PACKET_HEADER) + body.size();
}
}  // namespace

bool CNetSwitch::QueueWork(WorkQueue& queue, const PACKET_HEADER& h, std::vector<uint8_t>&& body,
                           bool always) {
  CLockedCode guard(&queue.lock, CExecutionLock::kForever);
  if (!queue.event) return false;
  const size_t size = QueuedSize(body);
  if (!always && (queue.items.size() >= kMaxQueuedRequests || queue.bytes + size > queue.maxBytes))
    return false;
  queue.items.push_back(QueuedRequest{h, std::move(body)});
  queue.bytes += size;
  SetEvent(queue.event);
  return true;
}

bool CNetSwitch::TakeWork(WorkQueue& queue, QueuedRequest* out) {
  CLockedCode guard(&queue.lock, CExecutionLock::kForever);
  if (queue.items.empty()) {
    if (queue.event) ResetEvent(queue.event);
    return false;
  }
  *out = std::move(queue.items.front());
  queue.items.pop_front();
  queue.bytes -= QueuedSize(out->body);
  return true;
}

void CNetSwitch::ClearWork(WorkQueue& queue) {
  CLockedCode guard(&queue.lock, CExecutionLock::kForever);
  queue.items.clear();
  queue.bytes = 0;
}

size_t CNetSwitch::QueuedBytesForTest(int queue) {
  WorkQueue& q = queue == 1 ? m_serverRequests : queue == 2 ? m_logListQueue : m_logConfigQueue;
  CLockedCode guard(&q.lock, CExecutionLock::kForever);
  return q.bytes;
}

void CNetSwitch::RefuseRequest(NetPeer* link, PACKET_HEADER h) {
  MakeNoDestination(h);
  link->Send(h, std::vector<uint8_t>());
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
      bool jobs;
      {
        CTableShared guard(&m_logConfigLock);
        jobs = m_logConfig != nullptr;
      }
      if (body.empty() && jobs && m_logConfigOwner.compare_exchange_strong(none, key)) {
        // Before the answer: the holder's changes come after it.
        m_logConfigByAdministrator.store(link->WrittenByAdministrator());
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
      if (!QueueWork(m_logListQueue, h, std::move(body))) RefuseRequest(link, h);
      return true;
    default:
      break;
  }
  if (IsLogSwitchRequest(h.id) || m_logConfigOwner.load() == key) {
    if (!QueueWork(m_logConfigQueue, h, std::move(body))) RefuseRequest(link, h);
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
  QueueWork(m_logListQueue, h, std::vector<uint8_t>(), true);
}

void CNetSwitch::AnswerLog(QueuedRequest& q) {
  Swap(q.header);
  DeliverToClient(q.header, std::move(q.body));
}

void CNetSwitch::ServeLogConfigQueue() {
  HANDLE event = m_logConfigQueue.event;
  for (;;) {
    QueuedRequest q;
    if (!TakeWork(m_logConfigQueue, &q)) {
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
    if (!TakeWork(m_logListQueue, &q)) {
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
