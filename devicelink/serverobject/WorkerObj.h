#pragma once
// One worker of the server object: for a COM port (packet id 0x0200 + COM
// number) it is that port's Z4_COM and executes the port commands one after
// the other on its own thread; for PACKET_ID_FILE it answers the file
// commands. It also keeps the Protocol 2 log listeners of its port: the
// first listener puts the port into logging mode, the port's delivery thread
// hands every message to this worker, which sends it to the listeners, and
// the last listener gone ends logging.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "classlib/core/ClassLib.h"
#include "devicelink/pipeio/PacketSendQueue.h"
#include "devicelink/protocol/Packet.h"
#include "devicelink/protocol/PacketReader.h"
#include "devicelink/serial/Pro2LogOwner.h"
#include "devicelink/serial/Z4Com.h"
#include "foundation/locks/ExecutionLock.h"

class CZ4ToolServer;

class CWorkerObj : public Z4_COM, public CPro2LogOwner {
 public:
  CWorkerObj(uint16_t packetId, CZ4ToolServer* owner);
  ~CWorkerObj() override;

  // FALSE when the pipe or a thread could not be made.
  BOOL IsRunning() const { return m_handler != nullptr && m_sendQueue.IsRunning(); }
  uint16_t PacketId() const { return m_packetId; }

  // Queues a copy of the packet for the handler.
  BOOL Post(const PACKET_HEADER& header, const void* body);

  // Log listeners of this port (kept sorted, each once).
  BOOL AddPro2LogListener(const SW_ADDR& address);
  BOOL RemovePro2LogListener(const SW_ADDR& address);
  // Sends one logged message to every listener as one fan-out packet through
  // the owner; FALSE without listeners (the port then leaves logging mode).
  BOOL SendPro2LogMessage(const uint8_t* message, size_t length) override;
  size_t ListenerCount();
  std::vector<SW_ADDR> Listeners();

  // The port is open / in Protocol 2 logging mode (for the COM flags).
  BOOL PortHeldOpen() const { return IsOpen(); }
  BOOL InLoggingMode() const;

 private:
  static UINT __cdecl ThreadProc(LPVOID self);
  // TRUE when the handler ended on PACKET_ID_ENDTHREAD (the owner deletes
  // the worker), FALSE when its pipe failed.
  BOOL ComHandler();
  BOOL FileHandler();
  bool WriteQueued(uint8_t* packet);
  void ExecutePortCommand(const PACKET_HEADER& header, uint8_t* body, size_t length);
  void ExecuteFileCommand(const PACKET_HEADER& header, uint8_t* body, size_t length);
  void SendDeviceName(const PACKET_HEADER& request);
  void ReleaseAfterPipeFailure();
  static void Tones();

  uint16_t m_packetId;
  CZ4ToolServer* m_owner;
  CWinThread* m_handler = nullptr;
  HANDLE m_pipeRead = INVALID_HANDLE_VALUE;
  HANDLE m_pipeWrite = INVALID_HANDLE_VALUE;
  CExecutionLock m_lock;  // listener list
  std::vector<SW_ADDR> m_listeners;
  // Into the worker's own pipe, for its handler; no lock time-outs.
  CPacketSendQueue m_sendQueue{[this](uint8_t* p) { return WriteQueued(p); }};
  // Set while the worker is being deleted: queued commands are dropped
  // instead of run, so that the end is not held up by a slow device.
  std::atomic<bool> m_ending{false};
};
