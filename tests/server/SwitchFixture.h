#pragma once
// Switches for tests: each on a pipe name and TCP port of its own (bound to
// the loopback address only), with a stand-in server object whose machines
// are memory.
#include <memory>
#include <string>

#include "server/standin/StandInServer.h"
#include "server/switch/NetSwitch.h"
#include "tests/server/support/PipeTestClient.h"

struct TestSwitch {
  explicit TestSwitch(bool tcp = false, bool anonymous = false);
  ~TestSwitch();
  // tray: a client that shows the server's notices.
  std::unique_ptr<CPipeTestClient> NewClient(bool tray = false);
  SW_ADDR TcpAddress() const { return CPipeTestClient::RemoteServer(htonl(INADDR_LOOPBACK), port); }
  void Stop();

  CNetSwitch* sw = nullptr;
  CStandInServer* server = nullptr;  // owned by the switch
  std::wstring pipe;
  std::wstring registryKey;
  uint16_t port = 0;
  bool anonymous = false;
};

// A raw TCP connection to the loopback port; INVALID_SOCKET on failure.
SOCKET ConnectLoopback(uint16_t port);
// A server played by a test on a free loopback port: a raw TCP listener,
// and the UDP port of that number held, so that no older-protocol server of
// another process on this machine takes the switch's connection attempt.
struct RawServerPort {
  RawServerPort();
  ~RawServerPort();
  RawServerPort(const RawServerPort&) = delete;
  RawServerPort& operator=(const RawServerPort&) = delete;
  bool Ready() const { return tcp != INVALID_SOCKET; }
  void Close();

  uint16_t port = 0;
  SOCKET tcp = INVALID_SOCKET;
  SOCKET udp = INVALID_SOCKET;
};
bool SendPacket(SOCKET s, PACKET_HEADER h, const void* body);
// The next packet on the socket (keep-alives skipped), within timeoutMs.
bool RecvPacket(SOCKET s, Z4Packet* out, DWORD timeoutMs);
