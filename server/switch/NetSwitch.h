#pragma once
// The packet switch of the server process: it links the local client
// processes (named pipes), the server object of its own process (one pipe
// link) and the switches of other computers (TCP), and routes every packet
// by its destination address.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <deque>
#include <string>
#include <vector>

#include "classlib/core/ClassLib.h"
#include "classlib/core/ClThread.h"
#include "devicelink/protocol/RemoteCommands.h"
#include "foundation/locks/ExecutionLock.h"
#include "foundation/names/ServerNames.h"
#include "server/rules/LinkGrants.h"
#include "server/rules/AskerRateLimit.h"
#include "server/rules/RateLimit.h"
#include "server/switch/LogConfigService.h"
#include "server/switch/NetPeer.h"
#include "server/switch/PeerTable.h"
#include "server/switch/ServerObjectLink.h"

class PendingLink;

// The datagram to 255.255.255.255:port on every adapter with an address.
void BroadcastOnAllAdapters(uint16_t port, const void* data, size_t length);

constexpr size_t kMaxClients = 200;
constexpr size_t kMaxLinks = 200;
constexpr uint16_t kDefaultSwitchPort = 5551;
// Where GETSERVERS broadcasts its queries, whatever port the switch uses.
constexpr uint16_t kDiscoveryPort = 5551;
constexpr DWORD kConnectAttemptMs = 20000;
// Links that other computers opened with the older protocol's connect frame
// (spoofable UDP) take at most this many places of the incoming table.
constexpr size_t kMaxIncomingOlderLinks = 64;
// What the work queues may hold: about twenty server-list requests (54 KB
// each), a few hundred log configuration bodies, a long burst of list lines.
constexpr size_t kServerQueueBytes = 1u << 20;
constexpr size_t kLogConfigQueueBytes = 4u << 20;
constexpr size_t kLogListQueueBytes = 8u << 20;
// Answers to GETINFO datagrams (each a broadcast on every adapter, which
// takes the UDP thread a good part of a second under Wine): a burst of this
// many, then one per interval, so that a flood of queries leaves the thread
// time for the older links' frames.
constexpr unsigned kGetInfoAnswerBurst = 4;
constexpr DWORD kGetInfoAnswerIntervalMs = 500;
// The older protocol's info queries that ask for a broadcast answer. A
// server-list request asks twice, and each query arrives once per adapter
// the asker broadcasts on; the next request may follow at once (a program's
// check of the servers, then the server choice the user opens). So each
// asker (by address) is answered 8 times at once, then once per 250 ms; all
// askers together 16 times at once, then 8 times a second, so that queries
// with spoofed senders make no flood on the networks and leave the UDP
// thread to discovery and the older links.
constexpr size_t kOldInfoAskers = 64;
constexpr unsigned kOldInfoAskerBurst = 8;
constexpr DWORD kOldInfoAskerIntervalMs = 250;
constexpr unsigned kOldInfoBroadcastBurst = 16;
constexpr DWORD kOldInfoBroadcastIntervalMs = 125;

// Whether a token holds an access right of this computer's rights object:
// the test of what a local client asks for.
using ClientRightCheck = BOOL (*)(HANDLE token, DWORD right);
// Whether a token is an administrator's: the test of what a local client
// may make the service write or connect to.
using ClientAdministratorCheck = BOOL (*)(HANDLE token);

struct SwitchOptions {
  uint16_t port = kDefaultSwitchPort;
  // The well-known pipe; the pipes of the clients are this name plus "%08X".
  std::wstring pipeName = z4::kServerPipe;
  // The Windows 9x rendezvous (anonymous pipes published in the registry);
  // chosen on 9x, and forced where a test wants it.
  bool anonymousPipes = false;
  std::wstring registryKey = z4::kRendezvousKey;
  // Address of the TCP and UDP sockets (network byte order). A switch bound
  // to one address (tests on the loopback) sends no broadcasts.
  uint32_t tcpAddress = INADDR_ANY;
  bool firewallEntries = true;
  ServerObjectFactory serverObject = nullptr;   // null: the registered factory
  LogConfigServiceFactory logConfig = nullptr;  // null: the registered factory
  // Who may claim the log configuration and switch logging; null: the
  // registered check, and without one every client may.
  ClientRightCheck clientRights = nullptr;
  // Who may switch logging on and change where the jobs write and connect;
  // null: the registered check, and without one every client may.
  ClientAdministratorCheck clientAdministrator = nullptr;
};

class CNetSwitch {
 public:
  // The process-wide switch: made once on that port, deleted by Destroy;
  // its sockets on that one address (network byte order) or on every one.
  static void Create(uint16_t port, uint32_t address = INADDR_ANY);
  static void Destroy();
  static CNetSwitch* Instance();
  // A notice for the users of this computer: every local client gets it;
  // TRUE when a tray (a client that shows notices) took it. Otherwise it
  // goes to the sink below and waits for the next tray that links.
  static BOOL PostTrayMessage(LPCWSTR caption, LPCWSTR text);
  // Where a tray message goes that no tray took (the program's event log);
  // none: nowhere.
  using UndeliveredTraySink = void (*)(LPCWSTR caption, LPCWSTR text);
  static void SetUndeliveredTraySink(UndeliveredTraySink sink);
  static BOOL BroadcastSecurityUpdate();
  // The check of local clients' rights for switches made from here on.
  static void SetClientRightCheck(ClientRightCheck check);
  static void SetClientAdministratorCheck(ClientAdministratorCheck check);
  // A live log list packet (DELLOGLIST, LOGLISTMESSAGE, LOGLISTNAME) for the
  // clients registered with LOGDLG_ADD; FALSE when no switch exists.
  static BOOL QueueLogListPacket(uint16_t id, const void* body, uint32_t length);

  explicit CNetSwitch(const SwitchOptions& options);
  virtual ~CNetSwitch();
  CNetSwitch(const CNetSwitch&) = delete;
  CNetSwitch& operator=(const CNetSwitch&) = delete;

  BOOL SendTrayMessage(LPCWSTR caption, LPCWSTR text);
  BOOL SendSecurityUpdate();
  // Delivery to a local client by the destination id; a packet for a client
  // that is gone becomes NO_DST towards its sender. The body is taken over.
  int RoutePacket(PACKET_HEADER h, std::vector<uint8_t>&& body);
  // Delivery to a local client alone: FALSE when it is gone (no NO_DST, no
  // other table taken), for callers that hold a link's own locks.
  bool DeliverToClient(PACKET_HEADER h, std::vector<uint8_t>&& body);
  // An answer of the server `server` (a link key) that reached its client.
  void AnswerTaken(uint64_t server, const PACKET_HEADER& h);
  // A client's request that its link to `server` (whose address is
  // `remote`) gave up: answered as failed. Takes no peer table, for callers
  // that hold a link's own locks.
  void FailWaitingRequest(uint64_t server, const SW_ADDR& remote, uint16_t client, uint32_t sequence);
  // Every request still waiting on that link (its serial) when it ended.
  void FailWaitingRequests(uint64_t server, uint32_t link, const SW_ADDR& remote);
  // Packets waiting in a local client's link; -1 when the client is gone.
  int ClientBacklog(uint16_t clientId);
  // Delivery to another computer by the destination address.
  void ForwardToMachine(PACKET_HEADER h, std::vector<uint8_t>&& body);
  BOOL SendToAllClients(uint16_t id, const void* body, uint32_t length);
  // The first 268 bytes of this switch's SERVER_INFO.
  void FillServerInfo(uint8_t out[kServerInfoDatagramBody]);
  BOOL AddServer(const SW_ADDR& source, const uint8_t* info);
  void RebuildServerList();
  // Discovery over UDP: the own INFO (or query) to ipv4:port; 0xFFFFFFFF
  // broadcasts on every adapter and adds the older protocol's query.
  void BroadcastInfo(uint32_t ipv4, uint16_t port, uint16_t id);
  void SendUdp(uint32_t ipv4, uint16_t port, const void* data, size_t length);

  // For the links and attempts.
  std::wstring ClientPipeName(uint32_t n) const;
  DWORD PipeModeFlags() const { return m_pipeModeFlags; }
  uint16_t Port() const { return m_options.port; }
  const std::atomic<bool>* StoppingFlag() const { return &m_stopping; }
  bool Started() const { return m_started; }
  // The system's error when the well-known endpoint could not be made.
  DWORD StartError() const { return m_startError; }

  // Views for tests.
  size_t ClientCount();
  size_t LinkCount();  // incoming and outgoing
  size_t OutgoingLinkCount();
  void SetLastClientIdForTest(uint16_t id) { m_lastClientId = id; }
  bool HasServerLink() const { return m_serverLink.load() != nullptr; }
  // The link to the server object is torn down as a fault would (tests).
  void BreakServerLinkForTest();
  uint64_t LogConfigOwner() const { return m_logConfigOwner.load(); }
  ILogConfigService* LogConfig() const { return m_logConfig; }
  size_t QueuedBytesForTest(int queue);

 private:
  friend class PendingLink;
  struct QueuedRequest {
    PACKET_HEADER header;
    std::vector<uint8_t> body;
  };

  static UINT __cdecl ServePipeProc(LPVOID self);
  static UINT __cdecl TcpThreadProc(LPVOID self);
  static UINT __cdecl UdpThreadProc(LPVOID self);
  static UINT __cdecl ServerQueueProc(LPVOID self);
  static UINT __cdecl ServePipeClient(LPVOID link);
  static UINT __cdecl ReadServerLink(LPVOID link);
  static UINT __cdecl ServeIncomingPeer(LPVOID link);
  static UINT __cdecl ServeOutgoingPeer(LPVOID link);

  void ServePipe();
  bool ReadWellKnownPacket(PACKET_HEADER* h, std::vector<uint8_t>* body);
  // CONNECTPIPE written by the process `sender` (0: unknown).
  void ConnectClient(const PACKET_HEADER& h, const CONNECTPIPE_BODY& body, DWORD sender);
  void ListenTcp();
  void ListenUdp();
  void HandleDatagram(uint32_t ipv4, uint16_t port, const uint8_t* data, size_t length);
  // Every datagram that is no discovery packet: a frame of the older peer
  // protocol, checked, then handed to its link.
  void HandleOldFrame(uint32_t ipv4, uint16_t port, const uint8_t* data, size_t length);
  void AnswerOldInfoQuery(uint32_t ipv4, uint16_t port, bool broadcast);
  // A link taken out of its table is closed on a thread of its own, so that
  // the UDP thread never waits for a link's threads.
  void CloseLinkElsewhere(NetPeer* link);
  static UINT __cdecl CloseLinkProc(LPVOID link);
  bool IsOwnAddress(uint32_t ipv4);
  void FirewallEntries(bool add);
  void ServerQueueLoop();
  void HandleForSwitch(NetPeer* link, PACKET_HEADER& h, std::vector<uint8_t>& body);
  void AnswerGetInfo(NetPeer* link, PACKET_HEADER& h, std::vector<uint8_t>& body);
  void ToServerLink(PACKET_HEADER h, std::vector<uint8_t>&& body);
  void FanOutFromServer(const PACKET_HEADER& h, const std::vector<uint8_t>& body);
  // A fan-out from a linked server: to the local listeners that asked the
  // server `server` (its link key) for that port's log; null: to every one.
  void FanOutFromPeer(const uint64_t* server, const PACKET_HEADER& h, std::vector<uint8_t>& body);
  // Whether a packet that server addressed to a local client is one the
  // client asked it for (an answer is counted off).
  bool MayDeliverFromServer(uint64_t server, const PACKET_HEADER& h);
  // A packet for a server of another computer on its link; a local
  // client's request is noted for its answer first.
  void SendToServer(NetPeer* link, const PACKET_HEADER& h, std::vector<uint8_t>&& body);
  void EndLink(PeerTable<NetPeer>& table, NetPeer* link);
  void CloseTable(PeerTable<NetPeer>& table);

  // A work queue: server-list requests (queue 1), live log lists (queue 2)
  // and the log configuration (queue 3), each bounded by its bytes.
  struct WorkQueue {
    explicit WorkQueue(size_t bytes) : maxBytes(bytes) {}
    CExecutionLock lock;
    std::deque<QueuedRequest> items;
    size_t bytes = 0;  // headers and bodies queued
    const size_t maxBytes;
    HANDLE event = nullptr;
    CWinThread* thread = nullptr;
  };
  static UINT __cdecl LogConfigQueueProc(LPVOID self);
  static UINT __cdecl LogListQueueProc(LPVOID self);
  void StartLogQueues();
  void StopLogQueues();
  // FALSE when the queue is full or stopped; `always` takes the packet even
  // then (a gone client's removal, which must not be lost).
  bool QueueWork(WorkQueue& queue, const PACKET_HEADER& h, std::vector<uint8_t>&& body, bool always = false);
  bool TakeWork(WorkQueue& queue, QueuedRequest* out);
  void ClearWork(WorkQueue& queue);
  // A request of a local client that no queue could take: NO_DST to it at
  // once, so that it does not wait out its time-out.
  void RefuseRequest(NetPeer* link, PACKET_HEADER h);
  // A request of a local client that needs a right the client's token does
  // not hold, or an administrator's that it is not, is answered as refused
  // here; TRUE when it was.
  void RefuseAdministratorChange(NetPeer* link, PACKET_HEADER& h, std::vector<uint8_t>& body);
  bool RefuseWithoutRight(NetPeer* link, PACKET_HEADER& h, std::vector<uint8_t>& body);
  // The link to the server object: made at the start and again by queue 1
  // after the link failed. `replacing`: the server object still holds the
  // old link's pipe and is told to drop it first.
  bool MakeServerLink(bool replacing);
  // A request of a local client for the log configuration or the live
  // lists; FALSE when it is none of them.
  bool HandleLogPacket(NetPeer* link, PACKET_HEADER& h, std::vector<uint8_t>& body);
  void ServeLogConfigQueue();
  void ServeLogListQueue();
  struct PendingReplay;
  // One pass over the replays not yet sent in full; those done or whose
  // client is gone leave the list.
  void PassReplays(std::vector<PendingReplay>& replays, DWORD now);
  void AnswerLog(QueuedRequest& q);
  // The end of a client's link: its configuration and live list registration end.
  void LogClientGone(uint16_t clientId);

  SwitchOptions m_options;
  DWORD m_pipeModeFlags = 0;
  bool m_started = false;
  DWORD m_startError = 0;
  bool m_wsa = false;
  std::atomic<bool> m_stopping{false};
  std::atomic<int> m_attempts{0};  // connection attempts whose threads still run
  HANDLE m_wellKnown = INVALID_HANDLE_VALUE;
  HANDLE m_writeEnd9x = INVALID_HANDLE_VALUE;
  HANDLE m_stopEvent = nullptr;
  SOCKET m_listen = INVALID_SOCKET;
  CWinThread* m_pipeThread = nullptr;
  CWinThread* m_tcpThread = nullptr;
  SOCKET m_udp = INVALID_SOCKET;
  CWinThread* m_udpThread = nullptr;
  std::vector<uint32_t> m_ownAddresses;  // the UDP thread alone uses these and the rate
  CRateLimit m_getInfoAnswers{kGetInfoAnswerBurst, kGetInfoAnswerIntervalMs};
  CAskerRateLimit m_oldInfoBroadcasts{kOldInfoAskers, kOldInfoAskerBurst, kOldInfoAskerIntervalMs,
                                      kOldInfoBroadcastBurst, kOldInfoBroadcastIntervalMs};
  DWORD m_ownAddressesTime = 0;
  bool m_ownAddressesRead = false;
  PeerTable<NetPeer> m_outgoing;
  PeerTable<NetPeer> m_incoming;
  PeerTable<PendingLink> m_pending;
  PeerTable<NetPeer> m_connecting;  // older-protocol links waiting for the connect answer
  PeerTable<NetPeer> m_clients;
  CExecutionLock m_serverListLock;
  SERVER_LIST m_serverList;
  ISwitchServerObject* m_serverObject = nullptr;
  // Sending holds the lock shared; whoever takes the link out of its slot
  // holds it exclusive, so that no packet is handed to a deleted link.
  CReadWriteLock m_serverLinkLock;
  std::atomic<NetPeer*> m_serverLink{nullptr};
  std::atomic<bool> m_serverLinkLost{false};  // queue 1 makes it again
  CExecutionLock m_queueLock;
  std::vector<uint8_t> m_pendingTray;  // guarded by m_queueLock
  uint16_t m_lastClientId = 0;         // the pipe server thread alone uses it
  // The job list; the client readers ask it under the lock shared, the
  // shut-down takes it out exclusive before it deletes it.
  CReadWriteLock m_logConfigLock;
  ILogConfigService* m_logConfig = nullptr;
  std::atomic<uint64_t> m_logConfigOwner{0};  // table key of the holder, 0: nobody
  // The holder's claim was written by an administrator: its changes may
  // take effect.
  std::atomic<bool> m_logConfigByAdministrator{false};
  CLinkGrants m_linkGrants;  // what the linked servers may deliver to whom
  WorkQueue m_serverRequests{kServerQueueBytes};
  WorkQueue m_logConfigQueue{kLogConfigQueueBytes};
  WorkQueue m_logListQueue{kLogListQueueBytes};
};
