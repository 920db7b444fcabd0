#pragma once
// One link of the packet switch: a local client's pipe pair, the pipe link to
// the server object, or a TCP connection to or from another computer. A link
// owns its send queue and sender thread; a reader thread of the switch takes
// packets off it with ReadPacket.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <deque>
#include <vector>

#include "classlib/core/ClassLib.h"
#include "classlib/core/ClThread.h"
#include "devicelink/protocol/PacketReader.h"
#include "devicelink/protocol/RemoteCommands.h"
#include "foundation/locks/ExecutionLock.h"

#include <memory>

class COlderLink;

class CNetSwitch;

enum class LinkKind : uint8_t { PipeClient, ServerLink, Socket, Older };

constexpr DWORD kDeadLinkMs = 15000;        // nothing arrived: the link is torn down
constexpr DWORD kKeepAliveMs = 4900;        // idle links send ISCONNECTED this often
constexpr DWORD kOutgoingReadMs = 60000;    // one read budget on links this switch opened
constexpr DWORD kPipeClientOpenMs = 5000;   // a new client must open its pipe within this
constexpr size_t kMaxQueuedPackets = 4096;  // a link that takes no more is torn down
constexpr DWORD kSocketSendTimeoutMs = 15000;

class NetPeer {
 public:
  // A local client (Windows NT: named pipes; 9x: anonymous pipes). `output` is
  // the handle the switch writes to (owned from now on). NULL when the client
  // could not be answered or did not open its pipe in time.
  static NetPeer* CreatePipeClient(CNetSwitch* sw, uint16_t clientId, const PACKET_HEADER& request,
                                   HANDLE output, bool anonymous);
  // The link to the server object; `serverInbound` is a handle of its inbound
  // pipe (owned from now on). `replacing`: an earlier link failed, and the
  // server object, which still holds its pipe, is told to drop it first.
  static NetPeer* CreateServerLink(CNetSwitch* sw, HANDLE serverInbound, bool replacing = false);
  // A connection another computer opened.
  static NetPeer* CreateAccepted(CNetSwitch* sw, SOCKET s);
  // A connection to another computer; NULL when it could not be made within
  // timeoutMs or `abort` became true (the switch stops).
  static NetPeer* Connect(CNetSwitch* sw, uint32_t ipv4, uint16_t port, DWORD timeoutMs,
                          const std::atomic<bool>* abort);

  // A link of the older peer protocol (UDP frames) to the server at
  // ipv4:port, this switch being the client side; it sends its connect
  // frame at once and is connected when the answer comes (Older()->Connected()).
  static NetPeer* CreateOutgoingOlder(CNetSwitch* sw, uint32_t ipv4, uint16_t port);
  // The server side of an older-protocol link, from the client's connect frame.
  static NetPeer* CreateIncomingOlder(CNetSwitch* sw, const uint8_t* connectFrame, uint32_t ipv4,
                                      uint16_t port);

  ~NetPeer();

  // Queues a packet; the body is taken over. A source IPv4 of 0 gets the
  // link's own address and port. FALSE when the link takes no more.
  BOOL Send(PACKET_HEADER header, std::vector<uint8_t>&& body);
  BOOL Send(const PACKET_HEADER& header, const void* body);
  // Packets queued and not yet taken by the sender.
  size_t QueuedCount();
  // The next packet; keep-alives are skipped. timeoutMs 0: no time-out.
  BOOL ReadPacket(Z4Packet& out, DWORD timeoutMs);
  void SetReaderThread(AFX_THREADPROC proc);
  // The reader's claim to tear the link down: TRUE once, for the first caller.
  BOOL TakeReaderSlot(CWinThread** thread);
  // Ends the link: sender stopped, reader stopped (unless it is the caller).
  void Close();
  // Tears the link down as a fault does: the reader ends it (tests).
  void BreakForTest() { TearDown(); }

  CNetSwitch* Owner() const { return m_switch; }
  LinkKind Kind() const { return m_kind; }
  // Tells this link from earlier and later ones to the same computer.
  uint32_t Serial() const { return m_serial; }
  uint64_t Key() const { return m_key; }
  const SW_ADDR& OwnAddress() const { return m_own; }
  const SW_ADDR& RemoteAddress() const { return m_remote; }
  bool IsOutgoing() const {
    return m_remote.id == kEndpointRemoteServer && (m_kind == LinkKind::Socket || m_kind == LinkKind::Older);
  }
  COlderLink* Older() const { return m_older.get(); }
  // The token of the process (or impersonated account) that wrote the last
  // packet read from a local client's named pipe; the caller closes it.
  // Null for other links, the Windows 9x pipes and when it cannot be read.
  HANDLE OpenClientToken() const;
  // Whether the last request whose writer the switch checked was written by
  // an administrator; the reader of the link alone uses it.
  bool WrittenByAdministrator() const { return m_byAdministrator; }
  void SetWrittenByAdministrator(bool administrator) { m_byAdministrator = administrator; }
  // A local client that shows the server's notices (a tray); set before the
  // link is entered in its table.
  bool ShowsNotices() const { return m_showsNotices; }
  void SetShowsNotices(bool shows) { m_showsNotices = shows; }

 private:
  NetPeer(CNetSwitch* sw, LinkKind kind);
  BOOL StartSender();
  static UINT __cdecl SendThreadProc(LPVOID self);
  void SendLoop();
  bool WriteBlock(const std::vector<uint8_t>& block);
  void TearDown();
  // Fills m_parsed from the link; FALSE on end, failure or time-out.
  BOOL FillFromSocket(DWORD timeoutMs, DWORD startTick);
  BOOL FillFromPipe();
  bool TakeParsed(Z4Packet& out);

  std::atomic<CWinThread*> m_reader{nullptr};
  std::atomic<DWORD> m_lastReceive;
  std::atomic<DWORD> m_lastSend;
  CNetSwitch* m_switch;
  LinkKind m_kind;
  uint32_t m_serial;
  bool m_anonymous = false;   // 9x-style pipes (also the server link)
  bool m_overlapped = false;  // NT pipes: reads and writes can be stopped
  bool m_byAdministrator = false;
  bool m_showsNotices = false;
  SOCKET m_socket = INVALID_SOCKET;
  HANDLE m_writeEnd = INVALID_HANDLE_VALUE;  // our own anonymous pipe's write end
  HANDLE m_output = INVALID_HANDLE_VALUE;
  HANDLE m_input = INVALID_HANDLE_VALUE;
  uint32_t m_inputNumber = 0;
  SW_ADDR m_own{};
  SW_ADDR m_remote{};
  uint64_t m_key = 0;
  CRITICAL_SECTION m_sendLock;  // the send queue; held only to push or pop
  std::deque<std::vector<uint8_t>> m_queue;
  HANDLE m_sendEvent = nullptr;
  HANDLE m_stopEvent = nullptr;   // wakes the overlapped reader and writer
  HANDLE m_readEvent = nullptr;   // overlapped reads (reader thread)
  HANDLE m_writeEvent = nullptr;  // overlapped writes (sender thread)
  CWinThread* m_sender = nullptr;
  std::atomic<bool> m_tornDown{false};
  DWORD m_lastKeepAlive = 0;
  CPacketReader m_parser;
  std::vector<Z4Packet> m_parsed;
  size_t m_parsedNext = 0;
  std::vector<uint8_t> m_readBuffer;
  std::unique_ptr<COlderLink> m_older;
};

// Receive and send addresses for a socket.
bool SocketAddresses(SOCKET s, SW_ADDR* own, SW_ADDR* remote);
