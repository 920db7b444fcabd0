#pragma once
// The older peer protocol on a NetPeer: the link's frame lock, its receive
// event and the host services (routing, datagrams, time, the cache files)
// around the plain protocol core.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <vector>

#include "devicelink/protocol/PacketReader.h"
#include "server/older/OldPeerCore.h"

class CNetSwitch;

class COlderLink : public older::COldPeerHost {
 public:
  COlderLink(CNetSwitch* sw, const SW_ADDR& own, const SW_ADDR& remote);
  ~COlderLink() override;

  // Client side: queues the connect request. Server side: answers the
  // client's connect frame.
  void StartClient();
  void StartServer(const uint8_t* connectFrame);
  bool Connected();
  SW_ADDR OwnAddress();

  // The UDP thread: a checked frame for this link.
  void OnFrame(const uint8_t* frame, size_t length);
  void OnConnectAnswer(const uint8_t* frame);
  // Server side: TRUE when the client's connect frame repeats the one that
  // made the link (its answer is sent again); otherwise the client connects anew.
  bool AnswerRepeatedConnect(const uint8_t* frame);
  // The sender thread: a packet taken from the send queue, then what is due.
  void SendPacket(const PACKET_HEADER& header, const uint8_t* body, size_t length);
  void SendDue();
  // The reader thread: the next packet; FALSE when the link ends or, with a
  // time-out, when nothing arrived for min(timeoutMs, kDeadLinkMs).
  BOOL ReadPacket(Z4Packet& out, DWORD timeoutMs, const std::atomic<bool>& tornDown);
  // Wakes the reader for good.
  void Stop();
  // The disconnect frame, when the handshake was complete.
  void SendDisconnect();
  DWORD LastReceive();

  // COldPeerHost
  bool Route(PACKET_HEADER& header, std::vector<uint8_t>& body) override;
  void SendNow(const older::Frame& frame) override;
  uint32_t NowMs() override;
  uint64_t NowFileTime() override;
  older::Frame OwnInfoAnswer() override;
  uint32_t DeviceDateTime() override;
  bool LoadImageCache(unsigned com, std::vector<uint8_t>& image) override;
  bool SaveImageCache(unsigned com, const uint8_t* image, size_t size) override;
  void RequestFailed(uint16_t requester, uint32_t tag) override;

 private:
  std::wstring CacheFile(unsigned com);

  CNetSwitch* m_switch;
  SW_ADDR m_remote;
  CRITICAL_SECTION m_frameLock;
  HANDLE m_receiveEvent = nullptr;
  std::atomic<bool> m_stopped{false};
  older::COldPeerCore m_core;
};
