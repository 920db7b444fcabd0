#include "server/switch/PendingLink.h"

#include <mmsystem.h>

#include "foundation/threads/ThreadStart.h"
#include "server/rules/SwitchRules.h"
#include "server/switch/NetSwitch.h"

PendingLink::PendingLink(CNetSwitch* sw, uint32_t ipv4, uint16_t port)
    : m_switch(sw), m_ipv4(ipv4), m_port(port) {}

uint64_t PendingLink::Key() const { return LinkKey(m_port, m_ipv4); }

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

void PendingLink::Run() {
  CNetSwitch* sw = m_switch;
  NetPeer* link = NetPeer::Connect(sw, m_ipv4, m_port, kConnectAttemptMs, sw->StoppingFlag());
  bool entered = false;
  std::vector<Waiting> waiting;
  {
    // Packets that looked for this attempt wait on the pending table's lock;
    // once it is released they find the link, behind the packets flushed here.
    CTableExclusive pending(&sw->m_pending.Lock());
    if (link && !sw->m_stopping.load()) {
      CTableExclusive outgoing(&sw->m_outgoing.Lock());
      if (sw->m_outgoing.Count() < kMaxLinks && !sw->m_outgoing.Find(link->Key())) {
        sw->m_outgoing.Add(link->Key(), link);
        entered = true;
      }
    }
    {
      CLockedCode guard(&m_lock, CExecutionLock::kForever);
      waiting.swap(m_waiting);
    }
    sw->m_pending.Remove(Key(), this);
    if (entered)
      for (Waiting& w : waiting) link->Send(w.header, std::move(w.body));
  }
  if (entered) {
    link->SetReaderThread(CNetSwitch::ServeOutgoingPeer);
  } else {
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
