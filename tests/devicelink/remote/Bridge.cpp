/*
 * Runs a real server object behind a fake switch inside one process. Client packets arrive in the
 * switch's callback, get a source id and go on through WriteInbound; the server's packets return
 * over an anonymous pipe, where one reader thread finds the client by destination id. Both
 * directions share the id maps under m_lock, while the hold state has a lock of its own, so a held
 * command does not stop answers from being routed. The connect packet has to go first, as it hands
 * the server the pipe's write end.
 */
#include "tests/devicelink/remote/Bridge.h"

#include <chrono>
#include <cstring>

#include "devicelink/protocol/RemoteCommands.h"

Bridge::Bridge() : m_server(std::make_unique<CZ4ToolServer>()) {
  CreatePipe(&m_read, &m_write, nullptr, 65536);
  CONNECTPIPE_BODY body = {GetCurrentProcessId(), HandleValue(m_write), 0};
  PACKET_HEADER h = {};
  h.id = PACKET_ID_CONNECTPIPE;
  h.dst = {kEndpointRemoteServer, 0, 0};
  h.src = {kEndpointLocalServer, 0, 0};
  h.length = sizeof(body);
  m_server->WriteInbound(h, &body);
  CPacketReader reader;
  Z4Packet answer;
  // Read here before the reader thread starts, so that the two never compete for the pipe.
  ReadPipePacket(m_read, reader, answer);  // the link's answer
  m_reader = std::thread([this] { ReadServer(); });
  m_switch = std::make_unique<FakeSwitch>(
      [this](FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p) { OnClientPacket(s, c, p); });
}

Bridge::~Bridge() {
  // Release comes first, since a callback may be waiting in a hold. The server stops before its
  // write handle closes; that close ends the reader's loop, and the switch goes only after the
  // join because the reader writes through it.
  Release();
  m_server->Stop();
  CloseHandle(m_write);
  m_reader.join();
  CloseHandle(m_read);
  m_switch.reset();
  m_server.reset();
}

uint16_t Bridge::IdOf(FakeSwitch::Client* c) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_ids.find(c);
  if (it != m_ids.end()) return it->second;
  // Ids count up from 1 in order of first packet; entries are never removed, so the next id is not
  // one already in use.
  uint16_t id = uint16_t(m_ids.size() + 1);
  m_ids[c] = id;
  m_clients[id] = c;
  return id;
}

void Bridge::OnClientPacket(FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p) {
  p.header.src = {IdOf(&c), 0, kOwnComputer};
  const uint16_t id = p.header.id;
  if (id == PACKET_ID_GETINFO && p.body.size() == sizeof(SERVER_INFO)) {
    SERVER_INFO info;
    std::memcpy(&info, p.body.data(), sizeof(info));
    std::strcpy(info.version, "7.0");
    m_server->GetHolderName(info.holderName, sizeof(info.holderName));
    s.Reply(c, p.header, &info, sizeof(info));
    return;
  }
  if (id == PACKET_ID_FILE || (id >= 0x0201 && id <= 0x02FF) || id == PACKET_ID_CONNECTCLIENT ||
      id == PACKET_ID_DISCONNECTCLIENT || id == PACKET_ID_ISCONNECTED) {
    // Connect and disconnect packets are neither counted nor held. A dropped port command is not
    // counted, but a held one already is.
    if (id != PACKET_ID_CONNECTCLIENT && id != PACKET_ID_DISCONNECTCLIENT) {
      if (m_dropPort && id >= 0x0201 && id <= 0x02FF) return;
      ++m_portCommands;
      std::unique_lock<std::mutex> lock(m_holdLock);
      if (m_hold == Hold::Armed) {
        m_hold = Hold::Holding;
        m_holdChanged.notify_all();
        // The wait gives up m_holdLock, which lets Release change the state and wake it.
        m_holdChanged.wait(lock, [&] { return m_hold != Hold::Holding; });
      }
    }
    m_server->WriteInbound(p.header, p.body.data());
  }
}

void Bridge::HoldNextPortCommand() {
  std::lock_guard<std::mutex> lock(m_holdLock);
  m_hold = Hold::Armed;
}

bool Bridge::WaitUntilHeld(DWORD ms) {
  std::unique_lock<std::mutex> lock(m_holdLock);
  return m_holdChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_hold == Hold::Holding; });
}

void Bridge::Release() {
  std::lock_guard<std::mutex> lock(m_holdLock);
  m_hold = Hold::None;
  m_holdChanged.notify_all();
}

void Bridge::ReadServer() {
  CPacketReader reader;
  for (;;) {
    Z4Packet p;
    if (!ReadPipePacket(m_read, reader, p)) return;
    FakeSwitch::Client* c = nullptr;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      auto it = m_clients.find(p.header.dst.id);
      if (it != m_clients.end()) c = it->second;
    }
    // Written outside m_lock, so a slow client does not block IdOf; an answer for an unknown id is
    // discarded.
    if (c) m_switch->Write(*c, p.header, p.body.data());
  }
}
