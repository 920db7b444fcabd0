#pragma once
// A local client of the switch for tests and benchmarks: it connects through
// the well-known pipe the way client processes do (named pipes, or the 9x
// rendezvous with anonymous pipes), answers keep-alives, matches answers to
// requests by sequence number and keeps every other packet it receives.
#include <winsock2.h>
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devicelink/protocol/PacketReader.h"
#include "devicelink/protocol/RemoteCommands.h"

class CPipeTestClient {
 public:
  CPipeTestClient() = default;
  ~CPipeTestClient();
  CPipeTestClient(const CPipeTestClient&) = delete;
  CPipeTestClient& operator=(const CPipeTestClient&) = delete;

  // Set before linking: the client tells the switch that it shows the
  // server's notices, as a tray does.
  bool showsNotices = false;
  // Named-pipe rendezvous on pipeName. FALSE when refused or not answered.
  bool Connect(const std::wstring& pipeName, DWORD timeoutMs = 10000);
  // The Windows 9x rendezvous through the values under HKLM\registryKey.
  bool ConnectAnonymous(const std::wstring& registryKey);
  // The CONNECTPIPE answer of the last attempt (accepted = 0: refused).
  const CONNECTPIPE_BODY& LastAnswer() const { return m_answer; }
  uint16_t ClientId() const { return m_id; }

  // Writes one packet (sequence as given).
  bool Post(const PACKET_HEADER& h, const void* body);
  // Sends a request with a new sequence number and waits for the packet that
  // answers it (same sequence). FALSE on time-out.
  bool Request(PACKET_HEADER h, const void* body, Z4Packet* answer, DWORD timeoutMs = 5000);
  // How the last request of this client ended (answered by which packet and
  // when, not answered, the link broken): for the message of a failed case.
  std::string LastOutcome();
  // Block read and write of a machine of the server at `server`.
  bool ReadBlock(const SW_ADDR& server, uint16_t com, uint8_t block, uint8_t out[256],
                 uint16_t* answerId = nullptr, DWORD timeoutMs = 5000);
  bool WriteBlock(const SW_ADDR& server, uint16_t com, uint8_t block, const uint8_t data[256]);
  bool AddLogListener(const SW_ADDR& server, uint16_t com, DWORD timeoutMs = 5000);

  // Packets that answered nothing (log messages, tray messages, ...), taken
  // in order; waits up to timeoutMs for one with this id (0 = any).
  bool NextUnsolicited(uint16_t id, Z4Packet* out, DWORD timeoutMs);
  // Stops reading (the client is then a peer that takes nothing).
  void StopReading();
  // Reads again after StopReading (a reader that was busy for a while).
  void ResumeReading();
  // Closes every handle without a word, as a process that dies.
  void Drop();
  bool PipeBroken() const { return m_broken; }

  static SW_ADDR LocalServer() { return SW_ADDR{kEndpointLocalServer, 0, kOwnComputer}; }
  static SW_ADDR RemoteServer(uint32_t ipv4, uint16_t port) {
    return SW_ADDR{kEndpointRemoteServer, port, ipv4};
  }

 private:
  void ReadLoop();
  bool FinishConnect(HANDLE replyRead, bool named, const std::wstring& pipeName);

  HANDLE m_reply = INVALID_HANDLE_VALUE;  // packets from the switch
  bool m_overlapped = false;              // m_reply is a named pipe read with overlapped I/O
  HANDLE m_out = INVALID_HANDLE_VALUE;    // packets to the switch
  uint16_t m_id = 0;
  CONNECTPIPE_BODY m_answer{};
  std::thread m_reader;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<uint32_t, Z4Packet> m_answers;
  std::deque<Z4Packet> m_unsolicited;
  std::map<uint32_t, bool> m_waiting;
  std::mutex m_writeMutex;
  bool m_broken = false;
  bool m_paused = false;
  std::string m_outcome;  // of the last request (under m_mutex)
};

// A port number of the loopback address that neither a TCP nor a UDP socket
// holds right now: a switch takes both, and a number whose other half a
// server of another process holds would meet that server.
uint16_t FreeLoopbackPort();
