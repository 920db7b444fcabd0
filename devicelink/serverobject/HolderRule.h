#pragma once
// Which single client holds a server's COM ports. Only the holder may open,
// close and write; anyone may read. A holder that has sent nothing for
// 15000 ms lapses when another client's packet arrives. Plain code: the
// clock is passed in.
#include <cstddef>
#include <cstdint>

#include "devicelink/protocol/Packet.h"
#include "devicelink/protocol/RemoteCommands.h"

constexpr size_t kHolderNameSize = 128;  // 127 characters and the NUL
constexpr uint32_t kHolderLapseMs = 15000;
constexpr uint32_t kConnectKindHolder = 2;

class CHolderRule {
 public:
  // Applies the rule to a packet about to be dispatched: TRUE when it comes
  // from the holder (its time becomes the holder's last time); a packet of
  // anyone else lets a silent holder lapse.
  bool NotePacket(const SW_ADDR& source, uint32_t nowMs);

  // Same source IPv4 and endpoint id as the holder (ports are not compared).
  bool IsHolder(const SW_ADDR& source) const;
  bool HasHolder() const { return m_set; }

  // Answers a PACKET_ID_CONNECTCLIENT in place: accepted (1 at 138, the
  // destination IPv4 at 132 and port at 136) when nobody holds or the sender
  // holds already, and the kind is 2; else the holder's name at 0 and 0 at 138.
  bool Connect(const PACKET_HEADER& header, CONNECTCLIENT_BODY& body, uint32_t nowMs);

  // PACKET_ID_DISCONNECTCLIENT: clears the holder when it comes from it.
  void Disconnect(const SW_ADDR& source);
  void Clear();

  const char* Name() const { return m_name; }
  SW_ADDR Address() const { return m_address; }

 private:
  bool m_set = false;
  SW_ADDR m_address = {};
  char m_name[kHolderNameSize] = {};
  uint32_t m_lastMs = 0;
};
