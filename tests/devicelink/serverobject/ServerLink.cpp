/*
 * Plays the switch for a server object: the constructor hands over the write end of a pipe and
 * waits for the link answer, while a reader thread queues each packet that arrives on the read
 * end. Send goes straight into the server object, and Receive takes packets from the queue in
 * arrival order. Ask joins the two by sequence number.
 */
#include "tests/devicelink/serverobject/ServerLink.h"

#include <cstring>

ServerLink::ServerLink(CZ4ToolServer& server) : m_server(server) {
  CreatePipe(&m_read, &m_write, nullptr, 65536);
  m_reader = std::thread([this] { ReadLoop(); });
  CONNECTPIPE_BODY body = {GetCurrentProcessId(), HandleValue(m_write), 0};
  PACKET_HEADER h = {};
  h.id = PACKET_ID_CONNECTPIPE;
  h.dst = {kEndpointRemoteServer, 0, 0};
  h.src = {kEndpointLocalServer, 0, 0};
  h.length = sizeof(body);
  m_server.WriteInbound(h, &body);
  Z4Packet reply;
  if (Receive(reply, 5000) && reply.header.id == PACKET_ID_CONNECTPIPE &&
      reply.body.size() == sizeof(body)) {
    std::memcpy(&body, reply.body.data(), sizeof(body));
    m_linkResult = body.accepted;
  }
}

ServerLink::~ServerLink() {
  m_server.Stop();  // closes its copy of our write end
  // The reader returns when its read fails, which needs both write handles closed: the server's
  // copy and this one. Joining before this would hang.
  CloseHandle(m_write);
  if (m_reader.joinable()) m_reader.join();
  CloseHandle(m_read);
}

void ServerLink::ReadLoop() {
  CPacketReader reader;
  for (;;) {
    Z4Packet p;
    if (!ReadPipePacket(m_read, reader, p)) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_packets.push_back(std::move(p));
    m_cv.notify_all();
  }
}

void ServerLink::Send(uint16_t id, SW_ADDR source, const void* body, uint32_t length,
                      uint32_t sequence) {
  PACKET_HEADER h = {};
  h.id = id;
  h.dst = {kEndpointLocalServer, 0, kOwnComputer};
  h.src = source;
  h.sequence = sequence;
  h.length = length;
  m_server.WriteInbound(h, body);
}

bool ServerLink::Receive(Z4Packet& out, DWORD ms) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_packets.empty(); }))
    return false;
  out = std::move(m_packets.front());
  m_packets.pop_front();
  return true;
}

bool ServerLink::Ask(uint16_t id, SW_ADDR source, void* body, uint32_t length, DWORD ms,
                     Z4Packet* reply) {
  uint32_t seq = ++m_sequence;
  Send(id, source, body, length, seq);
  const DWORD start = GetTickCount();
  for (;;) {
    // The unsigned difference stays right when the tick count wraps, and packets that are skipped
    // use up the same time limit.
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= ms) return false;
    Z4Packet p;
    if (!Receive(p, ms - elapsed)) return false;
    // Packets with another sequence number are discarded, not put back, so replies still wanted
    // must be fetched before calling Ask.
    if (p.header.sequence != seq) continue;
    // The answer replaces the request in the caller's body, but a reply of another length leaves
    // it untouched.
    if (p.body.size() == length && body) std::memcpy(body, p.body.data(), length);
    if (reply) *reply = std::move(p);
    return true;
  }
}

bool ServerLink::Silent(DWORD ms) {
  Z4Packet p;
  return !Receive(p, ms);
}

CONNECTCLIENT_BODY HolderRequest(const char* name, uint32_t kind) {
  CONNECTCLIENT_BODY b = {};
  std::strncpy(b.clientName, name, sizeof(b.clientName) - 1);
  b.kind = kind;
  return b;
}
