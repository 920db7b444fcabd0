#pragma once
// The server object: executes the port and file commands that the packet
// switch hands it, with one worker per packet id (one per COM port and one
// for PACKET_ID_FILE), and decides which single client holds the server's
// COM ports.
//
// How the switch uses it:
//  - construct it (it creates its inbound pipe and starts its reader and
//    sender at once);
//  - duplicate InboundWriteHandle() for its server link and write packets into
//    it: first a PACKET_ID_CONNECTPIPE whose 12-byte body is (its own process
//    id, the handle value of the write end of a pipe it reads, 0). The server
//    object duplicates that handle, answers on it (accepted = 1 for the first
//    link, 0 afterwards) and from then on writes every reply and every
//    PACKET_ID_PRO2LOG fan-out packet into it;
//  - write into the inbound pipe the packets addressed to the local server
//    with id PACKET_ID_FILE or 0x0201-0x02FF and the control packets
//    CONNECTCLIENT, DISCONNECTCLIENT, ISCONNECTED and NO_DST, with the source
//    address filled in by the switch;
//  - Stop() (or the destructor) ends its threads, workers and ports.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "classlib/core/ClassLib.h"
#include "devicelink/pipeio/PacketSendQueue.h"
#include "devicelink/protocol/Packet.h"
#include "devicelink/serverobject/HolderRule.h"
#include "foundation/locks/ExecutionLock.h"
#include "foundation/locks/ReadWriteLock.h"

class CWorkerObj;

class CZ4ToolServer {
 public:
  static constexpr DWORD kPipeBufferSize = 32768;

  CZ4ToolServer();
  ~CZ4ToolServer();
  CZ4ToolServer(const CZ4ToolServer&) = delete;
  CZ4ToolServer& operator=(const CZ4ToolServer&) = delete;

  // FALSE when the inbound pipe or a thread could not be made.
  BOOL IsRunning() const;

  // The write end of the inbound pipe (owned here; duplicate it to keep it).
  HANDLE InboundWriteHandle() const { return m_inWrite; }

  // Writes one packet (header sealed here) into the inbound pipe, as the
  // switch does; serialised, so several threads may use it.
  BOOL WriteInbound(const PACKET_HEADER& header, const void* body);

  // Ends the reader (the workers and ports with it) and the sender; closes
  // the link towards the switch. Idempotent; the destructor calls it.
  void Stop();

  // The client that holds the server's ports (name empty and address zero
  // when nobody does).
  void GetHolder(char name[kHolderNameSize], SW_ADDR* address) const;
  // The holder's name cut to size bytes with NUL (for SERVER_INFO at 136).
  void GetHolderName(char* out, size_t size) const;
  SW_ADDR GetHolderAddress() const;
  // The source is the holder (checked by the workers before opening,
  // closing and writing).
  BOOL IsHolder(const SW_ADDR& source) const;

  // Log listeners registered on all workers.
  LONG ListenerCount() const { return m_listenerCount.load(); }

  // Queues a packet towards the switch (copy of header and body).
  BOOL Post(const PACKET_HEADER& header, const void* body);
  // Swaps source and destination, then Post.
  BOOL PostReply(const PACKET_HEADER& header, const void* body);

  // The RMTE_CMD_GET_COMS flags: one byte per COM number 0..99.
  void GetComFlags(uint8_t flags[100]);

  // Worker registry (used by the workers themselves).
  void RouteToWorker(const PACKET_HEADER& header, const uint8_t* body);
  void BroadcastToWorkers(const PACKET_HEADER& header, const uint8_t* body);
  void DestroyAllWorkers();
  // A worker whose pipe failed takes itself out; FALSE when it was not listed.
  BOOL RemoveWorker(CWorkerObj* worker);
  void AddListenerCount(LONG delta) { m_listenerCount += delta; }

 private:
  static UINT __cdecl ReaderProc(LPVOID self);
  void ReaderLoop();
  bool WriteQueued(uint8_t* packet);
  void Dispatch(const PACKET_HEADER& header, uint8_t* body);
  void OnConnectPipe(const PACKET_HEADER& header, uint8_t* body);
  void OnConnectClient(const PACKET_HEADER& header, uint8_t* body);
  void CloseOutbound();
  BOOL WriteToSwitch(HANDLE pipe, const PACKET_HEADER& header, const void* body);

  std::atomic<LONG> m_listenerCount{0};

  CReadWriteLock m_registry;
  std::vector<CWorkerObj*> m_workers;       // all workers
  CWorkerObj* m_workerById[0x0300] = {};    // map: packet id -> worker (0x0100, 0x0201-0x02FF)

  mutable CExecutionLock m_holderLock;      // guards m_holder (read from other threads)
  CHolderRule m_holder;

  CExecutionLock m_outLock;                 // the outbound pipe and writes into it
  CExecutionLock m_inboundLock;             // writers into the inbound pipe
  HANDLE m_inRead = INVALID_HANDLE_VALUE;
  HANDLE m_inWrite = INVALID_HANDLE_VALUE;
  HANDLE m_outbound = nullptr;
  CWinThread* m_reader = nullptr;
  std::atomic<bool> m_stopped{false};
  // Towards the switch; no lock time-outs.
  CPacketSendQueue m_sendQueue{[this](uint8_t* p) { return WriteQueued(p); }};
};
