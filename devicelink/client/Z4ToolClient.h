#pragma once
// The process's link to the server of its own computer. Requests leave as
// packets through a send queue and its sender thread; replies come back on
// the client's own reply pipe, read by a reader thread, and are matched to
// their request by sequence number in one of 256 reply slots. The client
// also remembers the servers whose COM ports it holds.
//
// The first client constructed becomes the process's global client;
// Reconnect replaces it after a dead link, so code always asks Global().
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <cstdint>
#include <vector>

#include "classlib/core/ClassLib.h"
#include "devicelink/client/ClientHooks.h"
#include "devicelink/client/ReplySlots.h"
#include "devicelink/pipeio/PacketSendQueue.h"
#include "devicelink/protocol/Packet.h"
#include "devicelink/protocol/RemoteCommands.h"
#include "foundation/locks/ExecutionLock.h"

#pragma pack(push, 1)
struct CLIENT_CONNECTION {
  uint32_t ipv4;  // 0 = free entry
  uint16_t port;
  uint8_t useCount;
};
static_assert(sizeof(CLIENT_CONNECTION) == 7);
#pragma pack(pop)

class CZ4ToolClient {
 public:
  static constexpr int kReplySlots = 256;
  static constexpr int kConnections = 200;
  // Reply length that hands the reply body, whatever its length, to the caller.
  static constexpr uint32_t kAnyLength = 0xFFFFFFFF;

  CZ4ToolClient();
  virtual ~CZ4ToolClient();
  CZ4ToolClient(const CZ4ToolClient&) = delete;
  CZ4ToolClient& operator=(const CZ4ToolClient&) = delete;

  static CZ4ToolClient* Global();
  // Replaces the global client when it is `failed` (a dead link met by its
  // reader or sender); the old one is shut on a thread of its own. Other
  // threads may still be inside the old one (they fail at once), so its
  // memory is kept until the end of the program.
  static void Reconnect(CZ4ToolClient* failed);
  // For the end of the program: deletes the global client and the replaced ones.
  static void DestroyGlobal();
  // Shuts a replaced client (run on a short thread of its own).
  static UINT __cdecl DeleteClientThreadProc(LPVOID client);

  // A thread's hold on the client while it goes on calling it after the
  // code that started it is gone (a window's check of a server): the
  // client's end waits until every hold is given back, and its requests
  // fail at once by then. Taken where the client is known to live.
  class Hold {
   public:
    explicit Hold(CZ4ToolClient* client);
    Hold(Hold&& other) noexcept : m_client(other.m_client) { other.m_client = nullptr; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    Hold& operator=(Hold&&) = delete;
    ~Hold();
    CZ4ToolClient* operator->() const { return m_client; }
    CZ4ToolClient* Get() const { return m_client; }

   private:
    CZ4ToolClient* m_client;
  };
  int Holds() const { return m_holds.load(); }

  // Links with the server (handshake within 5000 ms); FALSE when linked already.
  BOOL Connect();
  BOOL IsLinked() const { return m_serverPipe != nullptr; }

  // Queues a copy of header and body; connects first when not linked.
  BOOL Post(const PACKET_HEADER& header, const void* body);

  // Sends a request and waits for the reply (see the .cpp for the length
  // rules). The result is the caller's body, the reply body (reply length
  // kAnyLength or no body given: free it with FreeReply), a non-null marker
  // for reply length 0, or nullptr on failure. ipv4 0 = the local server.
  // `receivedLength`, when given, gets the reply body's length.
  // `account`, when given, is the token of an account the user logged on
  // as for this request: the request is written as that account, so that
  // the server checks its rights (the handle stays the caller's).
  void* Request(uint32_t ipv4, uint16_t port, uint16_t id, void* body, uint32_t requestLength,
                uint32_t replyLength, DWORD timeout, uint32_t* receivedLength = nullptr,
                HANDLE account = nullptr);
  void* RequestLocal(uint16_t id, void* body, uint32_t requestLength, uint32_t replyLength, DWORD timeout) {
    return Request(0, 0, id, body, requestLength, replyLength, timeout);
  }
  void* RequestPort(uint32_t ipv4, uint16_t port, void* body, uint32_t requestLength, uint32_t replyLength,
                    DWORD timeout);
  void* RequestConnected(uint32_t ipv4, uint16_t port, void* body, uint32_t requestLength,
                         uint32_t replyLength, DWORD timeout);
  static void FreeReply(void* body);

  // Reply slots.
  uint32_t AllocReplySlot(DWORD lockTimeout);
  int FindReplySlot(uint32_t sequence, DWORD lockTimeout);
  void FreeReplySlot(int index, uint32_t sequence, DWORD lockTimeout);
  BOOL WaitReply(uint32_t sequence, DWORD timeout);
  int SlotsInUse();

  // Holding a server's COM ports.
  BOOL ConnectClient(uint32_t ipv4, uint16_t* port, char* holderName, size_t holderSize = 128);
  BOOL DisconnectClient(uint32_t ipv4, uint16_t port);
  void ForgetConnection(uint32_t ipv4, uint16_t port);
  int FindConnection(uint32_t ipv4, uint16_t port) const;  // table lock held
  int UseCount(uint32_t ipv4, uint16_t port);

  // Queries of the local server and of servers' COM ports.
  BOOL GetServerInfo(const char* computerName, uint16_t port, SERVER_INFO* info, DWORD timeout);
  BOOL GetServers(SERVER_LIST* list);
  BOOL GetServerState(uint8_t state[5]);
  BOOL IsPro2LogOn();
  // 0 off, 1 on, 3 inverts the server's logging state; passed unchanged.
  BOOL Pro2LogOnOff(uint32_t mode);
  BOOL ToggleLogJob(uint32_t job);
  BOOL AllLogJobsOnOff(BOOL on);
  BOOL GetPro2LogNames(uint8_t* out /* 12776 bytes */);
  void SendSecurityUpdate();
  BOOL GetComs(uint32_t ipv4, uint16_t port, uint8_t* flags /* 100 bytes or null */);
  BOOL IsPro2Logable(uint32_t ipv4, uint16_t port, uint32_t com, char* name, size_t nameSize = 260);
  int GetPro2LogEnabled(uint32_t ipv4, uint16_t port, uint32_t com);

  // Test aid: the process id of the server the client is linked with (0 before).
  DWORD ServerProcessId() const { return m_serverPid; }

 private:
  static UINT __cdecl ReaderProc(LPVOID self);
  void ReaderLoop();
  // The sender's write: FALSE (the sender ends) after a failed write.
  bool WriteQueued(uint8_t* packet);
  // TRUE to go on reading.
  bool DispatchPacket(PACKET_HEADER& header, uint8_t*& body);
  void StopThreads();
  // Ends the link for good: requests fail, threads and pipes go. The object
  // stays usable as a failing client.
  void Shut();
  // Ends what a Connect that failed had started; FALSE for its caller.
  BOOL Unlink();
  BOOL WriteDirect(HANDLE pipe, const PACKET_HEADER& header, const void* body);
  HANDLE CreateReplyPipe();
  BOOL QueryU32(uint16_t id, uint32_t value, DWORD right);
  // The account a queued request is to be written as, taken from the
  // table (null: the process's own).
  HANDLE TakeWritingAccount(uint32_t sequence);

  CExecutionLock m_tableLock;
  CExecutionLock m_requestLock;
  CExecutionLock m_slotLock;
  CExecutionLock m_connectLock;
  CLIENT_CONNECTION m_table[kConnections] = {};
  CReplySlots m_slots{m_slotLock};
  HANDLE m_replyPipe = INVALID_HANDLE_VALUE;
  HANDLE m_replyWrite = INVALID_HANDLE_VALUE;  // Windows 9x: write end of the reply pipe
  std::atomic<HANDLE> m_serverPipe{nullptr};
  uint32_t m_replyPipeNumber = 0;
  DWORD m_serverPid = 0;
  CWinThread* m_reader = nullptr;
  HANDLE m_readerStop = nullptr;  // manual reset: ends the reader's waits
  HANDLE m_replyListening = nullptr;  // manual reset: the reader listens for the server
  std::atomic<bool> m_dying{false};
  std::atomic<int> m_holds{0};
  // Set while the client itself ends its reader (Windows 9x: with an end
  // header in its own reply pipe), which is no dead link; cleared when a new
  // reader starts.
  std::atomic<bool> m_stoppingReader{false};
  // A reader whose link ends while Connect still makes it leaves the failure
  // to Connect; one that ends later replaces the client. Guarded by m_linkLock.
  std::mutex m_linkLock;
  bool m_linking = false;
  bool m_readerEnded = false;
  // Requests to be written as another account: sequence, token (owned).
  std::mutex m_accountLock;
  std::vector<std::pair<uint32_t, HANDLE>> m_writingAccounts;
  // Towards the server: Post waits 1000 ms for the queue, the sender 500 ms.
  CPacketSendQueue m_sendQueue{[this](uint8_t* p) { return WriteQueued(p); }, 1000, 500};
  bool m_win9x;
};

// RMTE_CMD_BEEP to a server.
BOOL RemoteBeep(uint32_t ipv4, uint16_t port);

// Test aid: the well-known pipe the client connects to (nullptr: the
// server's own, "\\.\Pipe\Z4TOOL_SERVER_PIPE").
// The client pipes are named after it: the name followed by "%08X".
void SetServerPipeName(const wchar_t* name);
// Test aid: the registry key of the Windows 9x rendezvous under HKLM
// (nullptr: "Software\ZNT\Z4Tool").
void SetRendezvousKey(const wchar_t* key);

// Test aid: take the Windows 9x rendezvous (registry and anonymous pipes) on
// any system.
void ForceWin9xRendezvous(BOOL force);
