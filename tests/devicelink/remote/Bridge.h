#pragma once
// A stand-in switch that links pipe clients of this process with a real
// server object, as the packet switch does for local clients: it fills in
// the source of every packet (client id, IPv4 0xFFFFFFFF), forwards port,
// file and holder packets into the server object and routes its answers
// back by destination. PACKET_ID_GETINFO is answered with the holder name.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "devicelink/serverobject/Z4ToolServer.h"
#include "tests/devicelink/client/FakeSwitch.h"

class Bridge {
 public:
  Bridge();
  ~Bridge();
  CZ4ToolServer& Server() { return *m_server; }
  const std::wstring& PipeName() const { return m_switch->PipeName(); }
  // Port commands the server object was given.
  int PortCommands() const { return m_portCommands.load(); }
  // While set, port commands are dropped: a server that does not answer.
  void DropPortCommands(bool on) { m_dropPort = on; }
  // The next port command waits, not yet given to the server object, until
  // Release: the port's worker is then inside that transfer for as long as
  // the test needs to post more work.
  void HoldNextPortCommand();
  // True once a held command has come (within ms).
  bool WaitUntilHeld(DWORD ms);
  void Release();

 private:
  void OnClientPacket(FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p);
  void ReadServer();
  uint16_t IdOf(FakeSwitch::Client* c);

  std::unique_ptr<CZ4ToolServer> m_server;
  std::unique_ptr<FakeSwitch> m_switch;
  HANDLE m_read = INVALID_HANDLE_VALUE, m_write = INVALID_HANDLE_VALUE;
  std::thread m_reader;
  std::mutex m_lock;
  std::map<FakeSwitch::Client*, uint16_t> m_ids;
  std::map<uint16_t, FakeSwitch::Client*> m_clients;
  std::atomic<int> m_portCommands{0};
  std::atomic<bool> m_dropPort{false};
  std::mutex m_holdLock;
  std::condition_variable m_holdChanged;
  enum class Hold { None, Armed, Holding } m_hold = Hold::None;
};
