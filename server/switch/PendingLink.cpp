#include "server/switch/PendingLink.h"

#include <mmsystem.h>

#include <atomic>
#include <memory>

#include "foundation/threads/ThreadStart.h"
#include "server/rules/SwitchRules.h"
#include "server/switch/NetSwitch.h"
#include "server/switch/OlderLink.h"

PendingLink::PendingLink(CNetSwitch* sw, uint32_t ipv4, uint16_t port)
    : m_switch(sw), m_ipv4(ipv4), m_port(port) {}

uint64_t PendingLink::Key() const {
  return LinkKey(m_port, m_ipv4);
}

BOOL PendingLink::Start() {
  CWinThread* t = AfxBeginThread(ThreadProc, this, THREAD_PRIORITY_NORMAL, 0, 0, nullptr);
  // The attempt ends on its own thread, which then frees its thread object.
  return t != nullptr;
}

void PendingLink::Queue(const PACKET_HEADER& h, std::vector<uint8_t>&& body) {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  m_waiting.push_back(Waiting{h, std::move(body)});
}

UINT __cdecl PendingLink::ThreadProc(LPVOID self) {
  timeBeginPeriod(1);
  try {
    static_cast<PendingLink*>(self)->Run();
  } catch (...) {
    OutputDebugStringA("Z4Tool FATAL: Exception in thread");
  }
  timeEndPeriod(1);
  return 0;
}

namespace {

constexpr DWORD kRaceStepMs = 20;
constexpr int kRaceSteps = 200;  // 4 s for the first of the two to connect

// The TCP half of an attempt, on a thread of its own; shared with it so that
// neither outlives what the other still uses.
struct TcpAttempt {
  CNetSwitch* sw;
  uint32_t ipv4;
  uint16_t port;
  std::atomic<bool> abort{false};
  std::atomic<bool> done{false};
  NetPeer* link = nullptr;
};

UINT __cdecl TcpAttemptProc(LPVOID raw) {
  auto* held = static_cast<std::shared_ptr<TcpAttempt>*>(raw);
  std::shared_ptr<TcpAttempt> a = *held;
  delete held;
  a->link = NetPeer::Connect(a->sw, a->ipv4, a->port, kConnectAttemptMs, &a->abort);
  a->done = true;
  return 0;
}

void Discard(NetPeer* link) {
  if (!link) return;
  link->Close();
  delete link;
}

}  // namespace

// TCP and the older protocol are tried at once. TCP wins when it connects
// within its round (kConnectAttemptMs), also after the older handshake
// completed; otherwise the older link carries the traffic.
NetPeer* PendingLink::Race() {
  CNetSwitch* sw = m_switch;
  NetPeer* older = NetPeer::CreateOutgoingOlder(sw, m_ipv4, m_port);
  if (older) {
    CExclusiveLockGuard guard(&sw->m_connecting.Lock());
    if (sw->m_connecting.Find(older->Key())) {
      guard.Unlock();
      Discard(older);
      older = nullptr;
    } else {
      sw->m_connecting.Add(older->Key(), older);
    }
  }
  auto tcp = std::make_shared<TcpAttempt>();
  tcp->sw = sw;
  tcp->ipv4 = m_ipv4;
  tcp->port = m_port;
  if (!AfxBeginThread(TcpAttemptProc, new std::shared_ptr<TcpAttempt>(tcp), THREAD_PRIORITY_NORMAL, 0, 0,
                      nullptr))
    tcp->done = true;
  for (int step = 0; step < kRaceSteps && !sw->m_stopping.load(); ++step) {
    if (older && older->Older()->Connected()) break;
    if (tcp->done.load() && (tcp->link || !older)) break;
    Sleep(kRaceStepMs);
  }
  if (older) {
    CExclusiveLockGuard guard(&sw->m_connecting.Lock());
    sw->m_connecting.Remove(older->Key(), older);
  }
  // The TCP attempt keeps its whole round: a connection made after lost
  // SYNs (retransmitted after 1, 3 and 7 s) wins over the older link. Only
  // the switch's stop ends it at once.
  while (!tcp->done.load()) {
    if (sw->m_stopping.load()) tcp->abort = true;
    Sleep(10);
  }
  if (tcp->link) {
    Discard(older);
    return tcp->link;
  }
  if (older && !older->Older()->Connected()) {
    Discard(older);
    older = nullptr;
  }
  return older;
}

void PendingLink::Run() {
  CNetSwitch* sw = m_switch;
  NetPeer* link = sw->m_stopping.load() ? nullptr : Race();
  bool entered = false;
  std::vector<Waiting> waiting;
  {
    // Packets that looked for this attempt wait on the pending table's lock;
    // once it is released they find the link, behind the packets flushed here.
    CExclusiveLockGuard pending(&sw->m_pending.Lock());
    {
      CLockedCode guard(&m_lock, CExecutionLock::kForever);
      waiting.swap(m_waiting);
    }
    sw->m_pending.Remove(Key(), this);
    if (link && !sw->m_stopping.load()) {
      // Entered, given its packets and its reader in one hold of the table,
      // so that a closing switch takes it only with its reader in its slot.
      CExclusiveLockGuard outgoing(&sw->m_outgoing.Lock());
      if (sw->m_outgoing.Count() < kMaxLinks && !sw->m_outgoing.Find(link->Key())) {
        sw->m_outgoing.Add(link->Key(), link);
        entered = true;
        for (Waiting& w : waiting) sw->SendToServer(link, w.header, std::move(w.body));
        link->SetReaderThread(CNetSwitch::ServeOutgoingPeer);
      }
    }
  }
  if (!entered) {
    if (link) {
      link->Close();
      delete link;
    }
    for (Waiting& w : waiting) {
      if (w.header.id == PACKET_ID_NO_DST || w.header.id == PACKET_ID_ISCONNECTED) continue;
      MakeNoDestination(w.header);  // the source names the computer out of reach
      sw->RoutePacket(w.header, std::vector<uint8_t>());
    }
  }
  delete this;
  --sw->m_attempts;
}
