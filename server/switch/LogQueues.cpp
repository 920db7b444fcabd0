// The switch's work queues of the log configuration (queue 3) and of the
// live log lists (queue 2), and who holds the configuration.
#include "server/switch/NetSwitch.h"

#include <mmsystem.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/threads/HandleSlots.h"
#include "foundation/threads/ThreadStart.h"
#include "server/rules/SwitchRules.h"
#include "server/switch/NetPeer.h"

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

// The replay of the live lists to a newly registered client (a name and up
// to 1024 lines per log worker) goes out in passes, as the older links'
// channels hand out their messages: a pass tops the client's link up to this
// many queued packets, and the next follows this much later. Live list
// packets for the client wait behind its replay. A link that takes nothing
// for kDeadLinkMs, or falls this many packets behind, gets the rest at once,
// and its own limit decides.
constexpr size_t kLogReplayPassPackets = 512;
constexpr DWORD kLogReplayPassMs = 50;
constexpr size_t kLogReplayMaxBehind = 2 * kMaxQueuedPackets;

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
    CExclusiveLockGuard guard(&m_logConfigLock);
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
        CSharedLockGuard guard(&m_logConfigLock);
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

// What a newly registered client is still to get: its replay, then the
// live list packets that came meanwhile, in order.
struct CNetSwitch::PendingReplay {
  uint16_t client = 0;
  std::deque<std::pair<PACKET_HEADER, std::vector<uint8_t>>> packets;
  DWORD fullSince = 0;  // when a pass last found the link full; 0: it had room
};

void CNetSwitch::PassReplays(std::vector<PendingReplay>& replays, DWORD now) {
  for (PendingReplay& r : replays) {
    const int backlog = ClientBacklog(r.client);
    if (backlog < 0) {
      r.packets.clear();  // the client is gone
      continue;
    }
    size_t room = size_t(backlog) < kLogReplayPassPackets ? kLogReplayPassPackets - size_t(backlog) : 0;
    if (room) {
      r.fullSince = 0;
    } else if (!r.fullSince) {
      r.fullSince = now ? now : 1;
    }
    if ((r.fullSince && now - r.fullSince >= kDeadLinkMs) || r.packets.size() > kLogReplayMaxBehind)
      room = r.packets.size();  // the link takes nothing: its own limit decides
    for (; room && !r.packets.empty(); --room) {
      if (!DeliverToClient(r.packets.front().first, std::move(r.packets.front().second))) {
        r.packets.clear();
        break;
      }
      r.packets.pop_front();
    }
  }
  replays.erase(std::remove_if(replays.begin(), replays.end(),
                               [](const PendingReplay& r) { return r.packets.empty(); }),
                replays.end());
}

void CNetSwitch::ServeLogListQueue() {
  HANDLE event = m_logListQueue.event;
  std::vector<uint16_t> registered;
  std::vector<PendingReplay> replays;
  DWORD lastPass = timeGetTime();
  auto pendingFor = [&](uint16_t client) -> PendingReplay* {
    for (PendingReplay& r : replays)
      if (r.client == client) return &r;
    return nullptr;
  };
  for (;;) {
    if (!replays.empty() && timeGetTime() - lastPass >= kLogReplayPassMs) {
      lastPass = timeGetTime();
      PassReplays(replays, lastPass);
    }
    QueuedRequest q;
    if (!TakeWork(m_logListQueue, &q)) {
      DWORD r = WaitForSingleObject(event, replays.empty() ? 1500 : kLogReplayPassMs);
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
        // Taken at once (the lists' locks are held for no sending), handed
        // out in passes.
        PendingReplay replay;
        replay.client = client;
        m_logConfig->ReplayLiveLists([&](uint16_t id, std::vector<uint8_t>&& body) {
          PACKET_HEADER h = to;
          h.id = id;
          replay.packets.emplace_back(h, std::move(body));
        });
        if (replay.packets.empty()) break;
        replays.push_back(std::move(replay));
        lastPass = timeGetTime();
        PassReplays(replays, lastPass);
        break;
      }
      case PACKET_ID_LOGDLG_DEL:
        registered.erase(std::remove(registered.begin(), registered.end(), client), registered.end());
        replays.erase(std::remove_if(replays.begin(), replays.end(),
                                     [&](const PendingReplay& r) { return r.client == client; }),
                      replays.end());
        break;
      case PACKET_ID_DELLOGLIST:
      case PACKET_ID_LOGLISTMESSAGE:
      case PACKET_ID_LOGLISTNAME:
        for (uint16_t id : registered) {
          PACKET_HEADER h = q.header;
          h.dst = SW_ADDR{id, 0, 0};
          h.src = SW_ADDR{kEndpointLocalServer, 0, kOwnComputer};
          if (PendingReplay* r = pendingFor(id))
            r->packets.emplace_back(h, std::vector<uint8_t>(q.body));
          else
            DeliverToClient(h, std::vector<uint8_t>(q.body));
        }
        break;
      default:
        break;
    }
  }
}
