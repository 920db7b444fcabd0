#pragma once
// One older-protocol link without its sockets, threads and locks: packets
// in and out, frames in and out, the channels with their listeners, events
// and device images. The owner (the switch's NetPeer) holds the link's frame
// lock around every call and does the sending, routing and file work
// through COldPeerHost. Plain code.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicelink/protocol/Packet.h"
#include "server/older/OldLinkState.h"
#include "server/older/PacketFrames.h"
#include "server/older/PeerChannel.h"

namespace older {

class COldPeerHost {
 public:
  virtual ~COldPeerHost() = default;
  // A packet to a local client or the switch (the switch's routing).
  virtual bool Route(PACKET_HEADER& header, std::vector<uint8_t>& body) = 0;
  // A datagram to the peer at once, outside the resend list.
  virtual void SendNow(const Frame& frame) = 0;
  virtual uint32_t NowMs() = 0;
  virtual uint64_t NowFileTime() = 0;
  // The 103-byte info answer naming this server.
  virtual Frame OwnInfoAnswer() = 0;
  // The local time packed as the devices keep it.
  virtual uint32_t DeviceDateTime() = 0;
  // The peer's cached image of a port: FALSE when there is no usable file.
  virtual bool LoadImageCache(unsigned com, std::vector<uint8_t>& image) = 0;
  virtual bool SaveImageCache(unsigned com, const uint8_t* image, size_t size) = 0;
  // A client's request (its sequence number `tag`) that the link gives up
  // or cannot carry: the client is to be told at once, not left waiting.
  virtual void RequestFailed(uint16_t requester, uint32_t tag) = 0;
};

class COldPeerCore {
 public:
  // own and remote: the link's addresses (the remote id 0xFFFF makes this
  // the client side, which sends requests).
  COldPeerCore(COldPeerHost& host, const SW_ADDR& own, const SW_ADDR& remote);

  bool ClientSide() const { return m_state.ClientSide(); }
  COldLinkState& State() { return m_state; }
  PeerChannel& Channel(unsigned c) { return m_channels[c & 0x0F]; }
  const SW_ADDR& Own() const { return m_own; }
  const SW_ADDR& Remote() const { return m_remote; }

  void StartClient(uint32_t now);
  void StartServer(const uint8_t* connectFrame, uint32_t now);
  // Client side: the server's connect answer; sends the acknowledgement.
  void OnConnectAnswer(const uint8_t* frame);
  // Server side: a connect frame of the linked client; TRUE when it repeats
  // the one that made the link (its answer is sent again).
  bool AnswerRepeatedConnect(const uint8_t* frame);

  // A packet taken from the link's send queue: queued as a frame, answered
  // here, or discarded (no frame form, or 32 frames in flight).
  void SendPacket(const PACKET_HEADER& header, const uint8_t* body, size_t length);
  // A checked frame for this link (UDP thread). Event frames are handled at
  // once; others wait to be taken.
  void OnFrame(const uint8_t* frame, size_t length);
  // The next packet the peer's frames give; FALSE when no frame is ready.
  bool TakePacket(PACKET_HEADER& header, std::vector<uint8_t>& body);
  // Datagrams due now (sends, resends, acknowledgements).
  void CollectDue(std::vector<Frame>& out);

  // The messages waiting on a channel, to its listeners.
  void DeliverChannel(unsigned c);
  bool FanOut(unsigned c, const Pro2Message& message);
  // TRUE when the channel has its image; otherwise starts a fill.
  bool EnsureChannelImage(unsigned c);
  // A read answer for the image fill.
  void OnImageBlock(const uint8_t* frame, size_t length);

 private:
  void OnEventFrame(const uint8_t* frame, size_t length);
  void FailRequest(const PACKET_HEADER& request);
  // Fills whose read went unanswered: sent again, or given up.
  void CheckFills();
  void OnLogOnAnswer(uint8_t* frame, unsigned c, uint16_t requester);
  void AnswerInfoQueries(const uint8_t* frame, size_t length);
  void AnswerHere(const PACKET_HEADER& request, const uint8_t* body, size_t length);
  void QueueImageRead(unsigned c, uint8_t addressByte, uint8_t blockByte);
  void QueueImageWrite(unsigned c, uint8_t addressByte, const uint8_t* data);
  uint8_t AddressByte(const PeerChannel& ch, unsigned network, unsigned node) const;
  void NextUsedBlock(unsigned c, unsigned network, unsigned node, unsigned block, bool fromStart);
  void FinishFill(unsigned c, const uint8_t* ident);
  bool Status(unsigned c, uint32_t code, uint32_t value);
  // 0 no usable file, 1 the file differs, 2 it matches (its image adopted).
  int LoadPeerCache(unsigned c, std::vector<uint8_t>& loaded);

  COldPeerHost& m_host;
  SW_ADDR m_own;
  SW_ADDR m_remote;
  COldLinkState m_state;
  unsigned m_reconnectsSeen = 0;
  PeerChannel m_channels[kMaxChannels];
};

// TRUE when the image is missing or its identification fields equal the
// other image's.
bool ImageMatches(const uint8_t* image, const uint8_t* other);

}  // namespace older
