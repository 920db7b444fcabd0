#pragma once
// A server object for tests: it links to the switch exactly as the real one
// does (an anonymous inbound pipe, CONNECTPIPE, answers with the addresses
// swapped) and keeps the blocks of its "machines" in memory. Block reads of a
// block never written give bytes (block number + offset) & 0xFF.
#include <winsock2.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <map>
#include <vector>

#include "classlib/core/ClassLib.h"
#include "classlib/core/ClThread.h"
#include "devicelink/protocol/RemoteCommands.h"
#include "foundation/locks/ExecutionLock.h"
#include "server/switch/ServerObjectLink.h"

class CStandInServer : public ISwitchServerObject {
 public:
  CStandInServer();
  ~CStandInServer() override;
  HANDLE InboundPipe() override { return m_inboundWrite; }
  void GetHolder(char name[128], SW_ADDR* address) override;

  // One log message to every listener of the port, as a port worker sends it;
  // the number of listeners it went to.
  size_t EmitLog(uint16_t com, const std::vector<uint8_t>& message);
  size_t ListenerCount(uint16_t com);
  std::vector<SW_ADDR> Listeners(uint16_t com);
  // Packets that announced a gone client (NO_DST) so far.
  uint32_t NoDestinationCount() const { return m_noDst.load(); }
  bool Linked() const { return m_outbound != INVALID_HANDLE_VALUE; }

  static ISwitchServerObject* Make() { return new CStandInServer(); }

 private:
  static UINT __cdecl ReaderProc(LPVOID self);
  void ReadLoop();
  void Handle(PACKET_HEADER& h, std::vector<uint8_t>& body);
  void Reply(PACKET_HEADER h, const void* body, uint32_t length);
  void Write(const PACKET_HEADER& h, const void* body);

  HANDLE m_inboundRead = INVALID_HANDLE_VALUE;
  HANDLE m_inboundWrite = INVALID_HANDLE_VALUE;
  HANDLE m_outbound = INVALID_HANDLE_VALUE;
  CWinThread* m_reader = nullptr;
  CExecutionLock m_lock;  // outbound writes, listeners, holder, memory
  std::map<uint16_t, std::vector<SW_ADDR>> m_listeners;
  std::map<uint32_t, std::array<uint8_t, 256>> m_blocks;  // (com << 16 | block)
  char m_holderName[128] = {};
  SW_ADDR m_holder{};
  std::atomic<uint32_t> m_noDst{0};
};
