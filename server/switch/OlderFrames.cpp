// Frames of the older peer protocol on the switch's UDP port: checked, then
// handed to the link of their sender, or making and ending links.
#include <winsock2.h>

#include "foundation/threads/ThreadStart.h"
#include "server/older/OldFrame.h"
#include "server/rules/SwitchRules.h"
#include "server/switch/NetSwitch.h"
#include "server/switch/OlderLink.h"

namespace {
size_t CountOlder(const std::vector<NetPeer*>& links) {
  size_t n = 0;
  for (const NetPeer* l : links)
    if (l->Kind() == LinkKind::Older) ++n;
  return n;
}
}  // namespace

UINT __cdecl CNetSwitch::CloseLinkProc(LPVOID raw) {
  NetPeer* link = static_cast<NetPeer*>(raw);
  CNetSwitch* sw = link->Owner();
  link->Close();
  delete link;
  --sw->m_attempts;
  return 0;
}

void CNetSwitch::CloseLinkElsewhere(NetPeer* link) {
  ++m_attempts;
  if (!AfxBeginThread(CloseLinkProc, link, THREAD_PRIORITY_NORMAL, 0, 0, nullptr)) {
    --m_attempts;
    link->Close();
    delete link;
  }
}

void CNetSwitch::HandleOldFrame(uint32_t ipv4, uint16_t port, const uint8_t* f, size_t length) {
  if (!older::CheckOldFrame(f, length)) return;
  const uint64_t key = LinkKey(port, ipv4);
  const uint8_t type = f[3];
  const bool unslotted = f[0] == older::kUnsequenced;
  if (older::IsRequestFrame(f)) {
    // From a client of this switch.
    if (type == older::kFrameDisconnect) {
      NetPeer* gone = nullptr;
      {
        CExclusiveLockGuard guard(&m_incoming.Lock());
        NetPeer* link = m_incoming.Find(key);
        if (link && link->Kind() == LinkKind::Older && m_incoming.Remove(key, link)) gone = link;
      }
      if (gone) CloseLinkElsewhere(gone);
      return;
    }
    if (unslotted && f[2] == older::kRequestBit) {
      if (type == older::kFrameInfo) AnswerOldInfoQuery(ipv4, port, f[1] == 0xFF);
      return;
    }
    if (type == older::kFrameConnect) {
      NetPeer* gone = nullptr;
      {
        CExclusiveLockGuard guard(&m_incoming.Lock());
        NetPeer* link = m_incoming.Find(key);
        if (!link) {
          if (m_incoming.Count() < kMaxLinks && CountOlder(m_incoming.All()) < kMaxIncomingOlderLinks &&
              !m_stopping.load()) {
            if (NetPeer* made = NetPeer::CreateIncomingOlder(this, f, ipv4, port)) {
              m_incoming.Add(key, made);
              made->SetReaderThread(ServeIncomingPeer);
            }
          }
        } else if (link->Kind() != LinkKind::Older || link->Older()->AnswerRepeatedConnect(f)) {
          // A resend of the connect that made the link, which crossed the
          // answer: answered again, the link kept.
        } else if (m_incoming.Remove(key, link)) {
          gone = link;  // the client connects anew; its next request makes the link
        }
      }
      if (gone) CloseLinkElsewhere(gone);
      return;
    }
    CSharedLockGuard guard(&m_incoming.Lock());
    NetPeer* link = m_incoming.Find(key);
    if (link && link->Kind() == LinkKind::Older) link->Older()->OnFrame(f, length);
    return;
  }
  // From a server this switch connected to.
  if (type == older::kFrameDisconnect) {
    NetPeer* gone = nullptr;
    {
      CExclusiveLockGuard guard(&m_outgoing.Lock());
      NetPeer* link = m_outgoing.Find(key);
      if (link && link->Kind() == LinkKind::Older && m_outgoing.Remove(key, link)) gone = link;
    }
    if (gone) CloseLinkElsewhere(gone);
    return;
  }
  if (unslotted && f[2] == 0) return;  // info answers are discovery's
  if (type == older::kFrameConnect) {
    {
      CSharedLockGuard guard(&m_connecting.Lock());
      if (NetPeer* link = m_connecting.Find(key)) {
        link->Older()->OnConnectAnswer(f);
        return;
      }
    }
    // A link that connects anew (its server had dropped it) waits in the
    // outgoing table.
    CSharedLockGuard guard(&m_outgoing.Lock());
    NetPeer* link = m_outgoing.Find(key);
    if (link && link->Kind() == LinkKind::Older) link->Older()->OnConnectAnswer(f);
    return;
  }
  CSharedLockGuard guard(&m_outgoing.Lock());
  NetPeer* link = m_outgoing.Find(key);
  if (link && link->Kind() == LinkKind::Older) link->Older()->OnFrame(f, length);
}
