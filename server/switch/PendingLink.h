#pragma once
// A connection attempt to another computer: it collects the packets for that
// computer until a link is up (TCP or the older protocol, whichever
// connects first), then hands them to the link in order.
// When the attempt fails, every waiting packet is answered with NO_DST, so
// that the requesters learn at once that the computer cannot be reached.
#include <winsock2.h>
#include <windows.h>

#include <vector>

#include "devicelink/protocol/Packet.h"
#include "foundation/locks/ExecutionLock.h"

class CNetSwitch;
class NetPeer;

class PendingLink {
 public:
  // Enters nothing; the caller adds it to the pending table (exclusive) and
  // then calls Start.
  PendingLink(CNetSwitch* sw, uint32_t ipv4, uint16_t port);
  BOOL Start();
  // Under the pending table's exclusive lock: the packet waits for the link.
  void Queue(const PACKET_HEADER& h, std::vector<uint8_t>&& body);
  uint64_t Key() const;

 private:
  struct Waiting {
    PACKET_HEADER header;
    std::vector<uint8_t> body;
  };
  static UINT __cdecl ThreadProc(LPVOID self);
  void Run();
  NetPeer* Race();

  CNetSwitch* m_switch;
  uint32_t m_ipv4;
  uint16_t m_port;
  CExecutionLock m_lock;
  std::vector<Waiting> m_waiting;
};
