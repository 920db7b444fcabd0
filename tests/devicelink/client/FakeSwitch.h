#pragma once
// A stand-in for the packet switch in tests of the pipe client: it takes
// link requests on a well-known pipe of its own name, gives each client an
// inbound pipe, and hands every packet to the test's handler, which answers
// through Reply.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devicelink/pipeio/PipeIo.h"

class FakeSwitch {
 public:
  struct Client {
    HANDLE replyPipe = INVALID_HANDLE_VALUE;  // we write into the client's reply pipe
    HANDLE inbound = INVALID_HANDLE_VALUE;    // the client writes here
    std::wstring inboundName;
    std::thread reader;
    std::atomic<bool> served{false};          // the reader has ended
    std::mutex writeLock;
  };
  using Handler = std::function<void(FakeSwitch&, Client&, Z4Packet&)>;

  explicit FakeSwitch(Handler handler);
  ~FakeSwitch();
  const std::wstring& PipeName() const { return m_name; }

  // Answers a packet: addresses swapped, same sequence.
  void Reply(Client& c, const PACKET_HEADER& request, const void* body, uint32_t length,
             uint16_t id = 0);
  // Answers a PACKET_ID_CONNECTCLIENT as a server that accepts the holder.
  void AcceptConnectClient(Client& c, const Z4Packet& request);
  // Writes any packet to the client.
  void Write(Client& c, const PACKET_HEADER& header, const void* body);
  int Links() const { return m_links.load(); }
  // The next n link requests are refused, and the refused client's reply
  // pipe is closed at once, as a switch that drops it does.
  std::atomic<int> refuseLinks{0};
  int Refused() const { return m_refused.load(); }
  // Cuts every client's pipes (a switch that went away).
  void CutAll();

 private:
  void AcceptLoop();
  void Serve(Client* c);
  Handler m_handler;
  std::wstring m_name;
  HANDLE m_well = INVALID_HANDLE_VALUE;  // the well-known pipe's one instance
  std::thread m_accept;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_acceptEnded{false};
  std::atomic<int> m_links{0};
  std::atomic<int> m_refused{0};
  std::mutex m_clientsLock;
  std::vector<std::unique_ptr<Client>> m_clients;
};
