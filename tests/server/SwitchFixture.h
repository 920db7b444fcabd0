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
  std::unique_ptr<CPipeTestClient> NewClient();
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
bool SendPacket(SOCKET s, PACKET_HEADER h, const void* body);
// The next packet on the socket (keep-alives skipped), within timeoutMs.
bool RecvPacket(SOCKET s, Z4Packet* out, DWORD timeoutMs);
