#pragma once
// The switch's side of the server object for tests: a pipe that the server
// object answers on, linked with PACKET_ID_CONNECTPIPE, and a reader thread
// that collects what the server object writes.
#include <winsock2.h>
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "devicelink/pipeio/PipeIo.h"
#include "devicelink/protocol/RemoteCommands.h"
#include "devicelink/serverobject/Z4ToolServer.h"

class ServerLink {
 public:
  explicit ServerLink(CZ4ToolServer& server);
  ~ServerLink();

  // The answer to the link request (accepted field), 0 when none came.
  uint32_t LinkResult() const { return m_linkResult; }

  // Writes a packet from a client into the server object.
  void Send(uint16_t id, SW_ADDR source, const void* body, uint32_t length, uint32_t sequence);
  // The next packet the server object wrote, within ms; false on time-out.
  bool Receive(Z4Packet& out, DWORD ms);
  // Sends and waits for the packet with the same sequence number.
  bool Ask(uint16_t id, SW_ADDR source, void* body, uint32_t length, DWORD ms = 5000,
           Z4Packet* reply = nullptr);
  // Nothing arrives within ms.
  bool Silent(DWORD ms);

  static SW_ADDR Client(uint16_t id, uint32_t ipv4 = kOwnComputer) { return {id, 0, ipv4}; }

 private:
  void ReadLoop();
  CZ4ToolServer& m_server;
  HANDLE m_read = INVALID_HANDLE_VALUE;
  HANDLE m_write = INVALID_HANDLE_VALUE;
  uint32_t m_linkResult = 0;
  std::thread m_reader;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Z4Packet> m_packets;
  uint32_t m_sequence = 1000;
};

// A CONNECTCLIENT body of kind 2 with this name.
CONNECTCLIENT_BODY HolderRequest(const char* name, uint32_t kind = 2);
