#include "server/switch/NetSwitch.h"

#include "devicelink/client/ClientHooks.h"
#include "devicelink/pipeio/PipeTrust.h"

#include <ws2tcpip.h>
#include <mmsystem.h>

#include <cstring>
#include <string>

#include "foundation/hosts/HostAddress.h"
#include "foundation/osversion/GetOSVersionCode.h"
#include "foundation/texts/ProgramInfo.h"
#include "foundation/texts/Registry.h"
#include "foundation/texts/Texts.h"
#include "foundation/threads/HandleSlots.h"
#include "foundation/threads/ThreadStart.h"
#include "resources/ids/notices.h"
#include "server/rules/FanOut.h"
#include "server/rules/SwitchRules.h"
#include "server/switch/LinkIo.h"
#include "server/switch/PendingLink.h"

namespace {

std::atomic<CNetSwitch*> g_switch{nullptr};
std::atomic<CNetSwitch::UndeliveredTraySink> g_undeliveredTray{nullptr};
std::atomic<ClientRightCheck> g_clientRights{nullptr};
std::atomic<ClientAdministratorCheck> g_clientAdministrator{nullptr};
ServerObjectFactory g_factory = nullptr;

constexpr DWORD kWellKnownReadMs = 2000;  // one packet per connection, written at once
constexpr DWORD kAttemptsEndMs = 30000;
constexpr DWORD kServerLinkRetryMs = 1000;     // a failed server link is made again this often
constexpr DWORD kAcceptShortagePauseMs = 100;  // sockets or buffers free up meanwhile
constexpr DWORD kAcceptErrorPauseMs = 10;      // a lasting error does not spin the thread

// Timer resolution of 1 ms for the life of an I/O thread.
struct FineTimer {
  FineTimer() { timeBeginPeriod(1); }
  ~FineTimer() { timeEndPeriod(1); }
};

void SwapAddresses(PACKET_HEADER& h) {
  SW_ADDR t = h.dst;
  h.dst = h.src;
  h.src = t;
}

uint64_t NowFileTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

}  // namespace

void SetServerObjectFactory(ServerObjectFactory factory) {
  g_factory = factory;
}
ServerObjectFactory GetServerObjectFactory() {
  return g_factory;
}

// ---- process-wide switch ----------------------------------------------------

void CNetSwitch::Create(uint16_t port, uint32_t address) {
  if (g_switch.load()) return;
  SwitchOptions options;
  options.port = port;
  options.tcpAddress = address;
  options.anonymousPipes = IsWindows9x();
  CNetSwitch* sw = new CNetSwitch(options);
  if (g_switch.load() != sw) delete sw;  // another one was entered meanwhile
}

void CNetSwitch::Destroy() {
  CNetSwitch* sw = g_switch.exchange(nullptr);
  delete sw;
}

CNetSwitch* CNetSwitch::Instance() {
  return g_switch.load();
}

BOOL CNetSwitch::PostTrayMessage(LPCWSTR caption, LPCWSTR text) {
  CNetSwitch* sw = g_switch.load();
  return sw ? sw->SendTrayMessage(caption, text) : FALSE;
}

void CNetSwitch::SetUndeliveredTraySink(UndeliveredTraySink sink) {
  g_undeliveredTray.store(sink);
}

void CNetSwitch::SetClientRightCheck(ClientRightCheck check) {
  g_clientRights.store(check);
}

void CNetSwitch::SetClientAdministratorCheck(ClientAdministratorCheck check) {
  g_clientAdministrator.store(check);
}

BOOL CNetSwitch::BroadcastSecurityUpdate() {
  CNetSwitch* sw = g_switch.load();
  return sw ? sw->SendSecurityUpdate() : FALSE;
}

// ---- construction and destruction -------------------------------------------

CNetSwitch::CNetSwitch(const SwitchOptions& options) : m_options(options) {
  if (!m_options.clientRights) m_options.clientRights = g_clientRights.load();
  if (!m_options.clientAdministrator) m_options.clientAdministrator = g_clientAdministrator.load();
  std::memset(&m_serverList, 0, sizeof(m_serverList));
  WSADATA wsa;
  m_wsa = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
  m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);

  // The server object and the link to it.
  ServerObjectFactory factory = m_options.serverObject ? m_options.serverObject : g_factory;
  if (factory) m_serverObject = factory();
  MakeServerLink(false);

  // Work queue 1: server-list requests; it also makes a failed server link again.
  m_serverRequests.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_serverRequests.thread = StartThread(ServerQueueProc, this);

  // Queues 2 and 3 with the logging jobs.
  StartLogQueues();

  if (m_options.port) {
    m_tcpThread = StartThread(TcpThreadProc, this);
    m_udpThread = StartThread(UdpThreadProc, this);
  }

  // The well-known endpoint.
  if (!m_options.anonymousPipes) {
    // Clients of other computers come in over TCP only.
    // The first instance of the name, or none: a pipe that another process
    // made under the name while no server ran is not taken over.
    const DWORD open =
        PIPE_ACCESS_INBOUND | WRITE_DAC | WRITE_OWNER | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
    m_pipeModeFlags = PIPE_REJECT_REMOTE_CLIENTS;
    m_wellKnown = CreateNamedPipeW(m_options.pipeName.c_str(), open, PIPE_TYPE_BYTE | m_pipeModeFlags, 1, 0,
                                   0, 0, nullptr);
    if (m_wellKnown == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER) {
      m_pipeModeFlags = 0;  // a system without the flag
      m_wellKnown = CreateNamedPipeW(m_options.pipeName.c_str(), open, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    }
    if (m_wellKnown != INVALID_HANDLE_VALUE) GrantEveryoneAccess(m_wellKnown);
  } else {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (CreatePipe(&readEnd, &writeEnd, nullptr, 32768)) {
      m_wellKnown = readEnd;
      m_writeEnd9x = writeEnd;
      RegWriteDword(HKEY_LOCAL_MACHINE, m_options.registryKey.c_str(), z4::kRendezvousPid,
                    GetCurrentProcessId());
      RegWriteDword(HKEY_LOCAL_MACHINE, m_options.registryKey.c_str(), z4::kRendezvousPipe,
                    static_cast<DWORD>(reinterpret_cast<UINT_PTR>(writeEnd)));
    }
  }
  if (m_wellKnown == INVALID_HANDLE_VALUE) m_startError = GetLastError();
  if (m_wellKnown != INVALID_HANDLE_VALUE) m_pipeThread = StartThread(ServePipeProc, this);
  m_started = m_wellKnown != INVALID_HANDLE_VALUE && m_pipeThread != nullptr;

  CNetSwitch* none = nullptr;
  g_switch.compare_exchange_strong(none, this);
}

bool CNetSwitch::MakeServerLink(bool replacing) {
  if (!m_serverObject) return false;
  HANDLE dup = nullptr;
  HANDLE inbound = m_serverObject->InboundPipe();
  if (!IsValidHandle(inbound) || !DuplicateHandle(GetCurrentProcess(), inbound, GetCurrentProcess(), &dup, 0,
                                                  FALSE, DUPLICATE_SAME_ACCESS))
    return false;
  NetPeer* link = NetPeer::CreateServerLink(this, dup, replacing);
  if (!link) return false;
  {
    CExclusiveLockGuard guard(&m_serverLinkLock);
    m_serverLink = link;
  }
  link->SetReaderThread(ReadServerLink);
  return true;
}

void CNetSwitch::BreakServerLinkForTest() {
  CSharedLockGuard guard(&m_serverLinkLock);
  if (NetPeer* link = m_serverLink.load()) link->BreakForTest();
}

void CNetSwitch::CloseTable(PeerTable<NetPeer>& table) {
  CExclusiveLockGuard guard(&table.Lock());
  while (NetPeer* link = table.TakeFirst()) {
    guard.Unlock();
    link->Close();
    delete link;
    guard.Lock();
  }
}

CNetSwitch::~CNetSwitch() {
  m_stopping = true;
  {
    CLockedCode guard(&m_queueLock, CExecutionLock::kForever);
    m_pendingTray.clear();
  }
  StopLogQueues();
  // The well-known endpoint.
  if (m_stopEvent) SetEvent(m_stopEvent);
  if (m_options.anonymousPipes) {
    StopPipeReaderThread(&m_wellKnown, &m_writeEnd9x, &m_pipeThread);
  } else {
    StopPipeServerThread(m_options.pipeName.c_str(), &m_wellKnown, &m_pipeThread);
  }
  CloseTable(m_clients);
  if (m_options.anonymousPipes) {
    RegDeleteEntry(HKEY_LOCAL_MACHINE, m_options.registryKey.c_str(), z4::kRendezvousPid);
    RegDeleteEntry(HKEY_LOCAL_MACHINE, m_options.registryKey.c_str(), z4::kRendezvousPipe);
  }
  StopEventThread(&m_serverRequests.event, &m_serverRequests.thread);
  CloseTable(m_incoming);
  CloseTable(m_outgoing);
  StopSocketThread(&m_udp, &m_udpThread);
  StopSocketThread(&m_listen, &m_tcpThread);
  // Attempts end within moments once the stop flag is set.
  for (DWORD waited = 0; m_attempts.load() > 0 && waited < kAttemptsEndMs; waited += 55) Sleep(55);
  CloseTable(m_incoming);
  CloseTable(m_clients);
  CloseTable(m_outgoing);
  NetPeer* serverLink = nullptr;
  {
    CExclusiveLockGuard guard(&m_serverLinkLock);
    serverLink = m_serverLink.exchange(nullptr);
  }
  if (NetPeer* link = serverLink) {
    link->Close();
    delete link;
  }
  ClearWork(m_serverRequests);
  delete m_serverObject;
  m_serverObject = nullptr;
  CloseHandleSlot(&m_stopEvent, nullptr);
  CNetSwitch* self = this;
  g_switch.compare_exchange_strong(self, nullptr);
  if (m_wsa) WSACleanup();
}

std::wstring CNetSwitch::ClientPipeName(uint32_t n) const {
  return GetClientPipeName(n, m_options.pipeName);
}

size_t CNetSwitch::ClientCount() {
  CSharedLockGuard guard(&m_clients.Lock());
  return m_clients.Count();
}

size_t CNetSwitch::OutgoingLinkCount() {
  CSharedLockGuard guard(&m_outgoing.Lock());
  return m_outgoing.Count();
}

size_t CNetSwitch::LinkCount() {
  size_t n;
  {
    CSharedLockGuard guard(&m_incoming.Lock());
    n = m_incoming.Count();
  }
  CSharedLockGuard guard(&m_outgoing.Lock());
  return n + m_outgoing.Count();
}

// ---- the well-known pipe -----------------------------------------------------

UINT __cdecl CNetSwitch::ServePipeProc(LPVOID self) {
  FineTimer timer;
  static_cast<CNetSwitch*>(self)->ServePipe();
  return 0;
}

bool CNetSwitch::ReadWellKnownPacket(PACKET_HEADER* h, std::vector<uint8_t>* body) {
  if (m_options.anonymousPipes) return ReadPipePacket(m_wellKnown, h, body, MaxBodyLength);
  // Each client writes one packet at once; one that writes nothing is given up.
  CPacketReader reader(MaxBodyLength);
  Z4Packet p;
  auto read = [this](uint8_t* buffer, DWORD count) {
    return OverlappedTransfer(m_wellKnown, false, buffer, count, m_stopEvent, kWellKnownReadMs);
  };
  if (!ReadPacket(read, reader, p)) return false;
  *h = p.header;
  *body = std::move(p.body);
  return true;
}

void CNetSwitch::ServePipe() {
  for (;;) {
    // The process that writes the next packet: a client's pipe that it
    // names must be its own.
    DWORD sender = 0;
    if (!m_options.anonymousPipes) {
      WaitForPipeClient(m_wellKnown, INFINITE, m_stopEvent);
      if (m_stopping.load() || WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0) return;
      sender = NamedPipeClientProcessId(m_wellKnown);
    }
    PACKET_HEADER h{};
    std::vector<uint8_t> body;
    bool got = ReadWellKnownPacket(&h, &body);
    if (m_stopping.load()) return;
    if (!m_options.anonymousPipes) DisconnectNamedPipe(m_wellKnown);
    if (!got) {
      if (m_options.anonymousPipes) return;  // the pipe is gone
      continue;
    }
    switch (h.id) {
      case PACKET_ID_ENDTHREAD:
        // Only the 9x stop writes it into our own pipe; on NT the stop event
        // ends the loop and a client cannot.
        if (m_options.anonymousPipes) return;
        break;
      case PACKET_ID_CLOSECLIENTS:
        SendToAllClients(PACKET_ID_CLOSECLIENTS, nullptr, 0);
        break;
      case PACKET_ID_CONNECTPIPE:
        if (body.size() == sizeof(CONNECTPIPE_BODY)) {
          CONNECTPIPE_BODY b;
          std::memcpy(&b, body.data(), sizeof(b));
          ConnectClient(h, b, sender);
        }
        break;
      default:
        break;
    }
  }
}

void CNetSwitch::ConnectClient(const PACKET_HEADER& h, const CONNECTPIPE_BODY& body, DWORD sender) {
  bool anonymous = m_options.anonymousPipes;
  HANDLE output = INVALID_HANDLE_VALUE;
  if (anonymous) {
    output = DuplicateHandleFromProcess(body.a, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(body.b)));
  } else {
    // The pipe's server may identify the service by it, never act as it;
    // and it must be the process that asked, not a third one it names: the
    // open shows whose it is, and nothing is written to another's.
    output = CreateFileW(ClientPipeName(body.a).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION | FILE_FLAG_OVERLAPPED, nullptr);
    if (IsValidHandle(output) && !PipeServerIs(output, sender)) {
      CloseHandle(output);
      return;
    }
  }
  if (!IsValidHandle(output)) return;
  uint16_t id = 0;
  {
    CSharedLockGuard guard(&m_clients.Lock());
    if (m_clients.Count() < kMaxClients) {
      // Ids of connected clients are never given again.
      id = NextFreeClientId(m_lastClientId,
                            [this](uint16_t c) { return m_clients.Find(ClientKey(c)) != nullptr; });
    }
  }
  if (!id) {
    PACKET_HEADER answer = h;
    CONNECTPIPE_BODY refused = body;
    refused.accepted = 0;
    answer.length = sizeof(refused);
    if (anonymous) {
      WritePacket(output, answer, &refused);
    } else {
      answer.Seal();
      uint8_t block[sizeof(answer) + sizeof(refused)];
      std::memcpy(block, &answer, sizeof(answer));
      std::memcpy(block + sizeof(answer), &refused, sizeof(refused));
      OverlappedTransfer(output, true, block, sizeof(block), m_stopEvent, kPipeClientOpenMs);
    }
    CloseHandle(output);
    return;
  }
  // The client is answered and waited for without the client table held.
  NetPeer* link = NetPeer::CreatePipeClient(this, id, h, output, anonymous);
  if (!link) return;
  link->SetShowsNotices(body.accepted == kShowsNotices);
  m_lastClientId = id;
  CExclusiveLockGuard guard(&m_clients.Lock());
  m_clients.Add(link->Key(), link);
  link->SetReaderThread(ServePipeClient);
}

// ---- TCP ---------------------------------------------------------------------

UINT __cdecl CNetSwitch::TcpThreadProc(LPVOID self) {
  FineTimer timer;
  CNetSwitch* sw = static_cast<CNetSwitch*>(self);
  bool firewall = sw->m_options.firewallEntries && GetOSVersionCode() >= 0x10000;
  if (firewall) sw->FirewallEntries(true);
  sw->ListenTcp();
  if (firewall) sw->FirewallEntries(false);
  return 0;
}

void CNetSwitch::FirewallEntries(bool add) {
  static const wchar_t* const kKeys[] = {
      L"SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\StandardProfile\\Globa"
      L"llyOpenPorts\\List",
      L"SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\DomainProfile\\Globall"
      L"yOpenPorts\\List"};
  for (const wchar_t* key : kKeys) {
    for (const wchar_t* proto : {L"TCP", L"UDP"}) {
      wchar_t name[32], data[96];
      swprintf(name, 32, L"%d:%ls", m_options.port, proto);
      // Open to the computers of the local networks only: the servers that
      // discovery finds by broadcast are there.
      swprintf(data, 96, L"%d:%ls:LocalSubnet:Enabled:%ls", m_options.port, proto, L"Z4Tool Server");
      if (add)
        RegWriteString(HKEY_LOCAL_MACHINE, key, name, data);
      else
        RegDeleteEntry(HKEY_LOCAL_MACHINE, key, name);
    }
  }
}

void CNetSwitch::ListenTcp() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return;
  BOOL on = TRUE;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = m_options.tcpAddress;
  a.sin_port = htons(m_options.port);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(s, SOMAXCONN) != 0) {
    closesocket(s);
    return;
  }
  m_listen = s;
  if (m_stopping.load()) {
    // The stop may have looked at the slot before it was filled.
    SOCKET mine = reinterpret_cast<SOCKET>(InterlockedExchangePointer(
        reinterpret_cast<void**>(&m_listen), reinterpret_cast<void*>(INVALID_SOCKET)));
    if (mine != INVALID_SOCKET) closesocket(mine);
    return;
  }
  for (;;) {
    SOCKET c = accept(s, nullptr, nullptr);
    if (c == INVALID_SOCKET) {
      // Only the stop, which closes the socket, ends the listener: a
      // connection reset before it was taken, or no socket or buffer left
      // for a moment, is one connection lost, not the port.
      const int error = WSAGetLastError();
      if (m_stopping.load() || m_listen != s || error == WSAENOTSOCK) break;
      if (error == WSAEMFILE || error == WSAENOBUFS)
        Sleep(kAcceptShortagePauseMs);
      else if (error != WSAECONNRESET && error != WSAECONNABORTED)
        Sleep(kAcceptErrorPauseMs);
      continue;
    }
    CExclusiveLockGuard guard(&m_incoming.Lock());
    NetPeer* link = nullptr;
    if (m_incoming.Count() < kMaxLinks && !m_stopping.load())
      link = NetPeer::CreateAccepted(this, c);
    else {
      shutdown(c, SD_BOTH);
      closesocket(c);
    }
    if (link) {
      m_incoming.Add(link->Key(), link);
      link->SetReaderThread(ServeIncomingPeer);
    }
  }
}

// ---- delivery ----------------------------------------------------------------

void CNetSwitch::ToServerLink(PACKET_HEADER h, std::vector<uint8_t>&& body) {
  CSharedLockGuard guard(&m_serverLinkLock);
  if (NetPeer* link = m_serverLink.load()) link->Send(h, std::move(body));
}

bool CNetSwitch::DeliverToClient(PACKET_HEADER h, std::vector<uint8_t>&& body) {
  CSharedLockGuard guard(&m_clients.Lock());
  NetPeer* link = m_clients.Find(ClientKey(h.dst.id));
  return link && link->Send(h, std::move(body));
}

int CNetSwitch::ClientBacklog(uint16_t clientId) {
  CSharedLockGuard guard(&m_clients.Lock());
  NetPeer* link = m_clients.Find(ClientKey(clientId));
  return link ? static_cast<int>(link->QueuedCount()) : -1;
}

int CNetSwitch::RoutePacket(PACKET_HEADER h, std::vector<uint8_t>&& body) {
  {
    CSharedLockGuard guard(&m_clients.Lock());
    if (NetPeer* link = m_clients.Find(ClientKey(h.dst.id))) return link->Send(h, std::move(body));
  }
  if (h.id == PACKET_ID_NO_DST || h.id == PACKET_ID_ISCONNECTED) return 0;
  MakeNoDestination(h);
  body.clear();
  if (h.dst.ipv4 != 0 && h.dst.ipv4 != kOwnComputer)
    ForwardToMachine(h, std::move(body));
  else
    ToServerLink(h, std::move(body));
  return 0;
}

void CNetSwitch::ForwardToMachine(PACKET_HEADER h, std::vector<uint8_t>&& body) {
  if (IsServerOnlyPacketId(h.id)) return;  // these never leave this computer
  uint64_t key = LinkKey(h.dst.port, h.dst.ipv4);
  if (h.dst.id < kEndpointLocalServer) {
    {
      CSharedLockGuard guard(&m_incoming.Lock());
      if (NetPeer* link = m_incoming.Find(key)) {
        link->Send(h, std::move(body));
        return;
      }
    }
    if (h.id != PACKET_ID_NO_DST && h.id != PACKET_ID_ISCONNECTED) {
      MakeNoDestination(h);
      ToServerLink(h, std::vector<uint8_t>());
    }
    return;
  }
  {
    CSharedLockGuard guard(&m_outgoing.Lock());
    if (NetPeer* link = m_outgoing.Find(key)) {
      SendToServer(link, h, std::move(body));
      return;
    }
  }
  switch (h.id) {
    case PACKET_ID_ISCONNECTED:
    case PACKET_ID_DISCONNECTCLIENT:
    case PACKET_ID_NO_DST:
      return;  // these never open a connection
    default:
      break;
  }
  if (IsComPacketId(h.id) && body.size() >= 4) {
    uint32_t code;
    std::memcpy(&code, body.data(), 4);
    if (code == RMTE_CMD_CLOSE_COM) {
      MakeNoDestination(h);
      RoutePacket(h, std::vector<uint8_t>());
      return;
    }
    if (code == RMTE_CMD_REMOVEPRO2LOG) return;
  }
  if (h.dst.ipv4 == 0 || h.dst.ipv4 == kOwnComputer || m_stopping.load()) return;
  CExclusiveLockGuard pending(&m_pending.Lock());
  {
    // The attempt may have just entered its link.
    CSharedLockGuard guard(&m_outgoing.Lock());
    if (NetPeer* link = m_outgoing.Find(key)) {
      SendToServer(link, h, std::move(body));
      return;
    }
  }
  PendingLink* attempt = m_pending.Find(key);
  if (!attempt) {
    attempt = new PendingLink(this, h.dst.ipv4, h.dst.port);
    m_pending.Add(key, attempt);
    ++m_attempts;
    if (!attempt->Start()) {
      m_pending.Remove(key, attempt);
      --m_attempts;
      delete attempt;
      return;
    }
  }
  attempt->Queue(h, std::move(body));
}

void CNetSwitch::SendToServer(NetPeer* link, const PACKET_HEADER& h, std::vector<uint8_t>&& body) {
  // A local client's request is noted with its link before it leaves, so
  // that its answer finds it, and so that it is answered as failed when the
  // link ends or gives it up first.
  if (h.src.ipv4 == kOwnComputer && h.src.id && h.src.id < kEndpointLocalServer)
    m_linkGrants.NoteRequest(link->Key(), link->Serial(), h, body.data(), body.size());
  link->Send(h, std::move(body));
}

void CNetSwitch::AnswerTaken(uint64_t server, const PACKET_HEADER& h) {
  m_linkGrants.TakeAnswer(server, h.dst.id, h.id, h.sequence);
}

void CNetSwitch::FailWaitingRequest(uint64_t server, const SW_ADDR& remote, uint16_t client,
                                    uint32_t sequence) {
  WaitingRequest w;
  if (m_linkGrants.TakeRequest(server, client, sequence, &w)) DeliverToClient(FailedAnswer(w, remote), {});
}

void CNetSwitch::FailWaitingRequests(uint64_t server, uint32_t link, const SW_ADDR& remote) {
  for (const WaitingRequest& w : m_linkGrants.TakeWaiting(server, link))
    DeliverToClient(FailedAnswer(w, remote), {});
}

BOOL CNetSwitch::SendToAllClients(uint16_t id, const void* body, uint32_t length) {
  BOOL any = FALSE;
  CSharedLockGuard guard(&m_clients.Lock());
  for (NetPeer* link : m_clients.All()) {
    PACKET_HEADER h{};
    h.id = id;
    h.dst = SW_ADDR{0, 0, kOwnComputer};
    h.length = length;
    if (link->Send(h, body)) any = TRUE;
  }
  return any;
}

BOOL CNetSwitch::SendSecurityUpdate() {
  return SendToAllClients(PACKET_ID_SECURITY_UPD, nullptr, 0);
}

BOOL CNetSwitch::SendTrayMessage(LPCWSTR caption, LPCWSTR text) {
  if (!caption) caption = L"";
  if (!text) text = L"";
  size_t c = wcslen(caption) + 1, t = wcslen(text) + 1;
  std::vector<uint8_t> body((c + t) * sizeof(wchar_t));
  std::memcpy(body.data(), caption, c * sizeof(wchar_t));
  std::memcpy(body.data() + c * sizeof(wchar_t), text, t * sizeof(wchar_t));
  // Every local client gets it; it counts as taken when a tray took it.
  // Otherwise it is kept for the next tray that links: a tray's link takes
  // what is kept under the same lock, so that a tray that links meanwhile
  // either is among the clients here or finds it kept.
  BOOL any = FALSE;
  {
    CLockedCode kept(&m_queueLock, CExecutionLock::kForever);
    {
      CSharedLockGuard guard(&m_clients.Lock());
      for (NetPeer* link : m_clients.All()) {
        PACKET_HEADER h{};
        h.id = PACKET_ID_TRAYMESSAGE;
        h.dst = SW_ADDR{0, 0, kOwnComputer};
        h.length = static_cast<uint32_t>(body.size());
        if (link->Send(h, body.data()) && link->ShowsNotices()) any = TRUE;
      }
    }
    if (any)
      m_pendingTray.clear();
    else
      m_pendingTray = body;
  }
  if (!any) {
    if (UndeliveredTraySink sink = g_undeliveredTray.load()) sink(caption, text);
  }
  return any;
}

// ---- readers ---------------------------------------------------------------------

// Whoever takes a link out of its table closes it. A reader that finds its
// link taken already leaves its slot to the closer, which waits for it.
void CNetSwitch::EndLink(PeerTable<NetPeer>& table, NetPeer* link) {
  {
    CExclusiveLockGuard guard(&table.Lock());
    if (!table.Remove(link->Key(), link)) return;  // the switch is closing it
  }
  CWinThread* me = nullptr;
  if (link->TakeReaderSlot(&me)) me->m_bAutoDelete = TRUE;  // the thread object goes with the thread
  link->Close();
  delete link;
}

UINT __cdecl CNetSwitch::ServePipeClient(LPVOID raw) {
  FineTimer timer;
  NetPeer* link = static_cast<NetPeer*>(raw);
  CNetSwitch* sw = link->Owner();
  if (link->ShowsNotices()) {
    // The notice no tray has seen yet goes to the first tray that links.
    std::vector<uint8_t> tray;
    {
      CLockedCode guard(&sw->m_queueLock, CExecutionLock::kForever);
      tray.swap(sw->m_pendingTray);
    }
    if (!tray.empty()) {
      PACKET_HEADER h{};
      h.id = PACKET_ID_TRAYMESSAGE;
      h.dst.ipv4 = kOwnComputer;
      link->Send(h, std::move(tray));
    }
  }
  Z4Packet p;
  while (link->ReadPacket(p, 0)) {
    PACKET_HEADER& h = p.header;
    if (IsServerOnlyPacketId(h.id)) continue;
    if (sw->RefuseWithoutRight(link, h, p.body)) continue;
    if (h.dst.id != kEndpointLocalServer) {
      if (h.dst.ipv4 == kOwnComputer) {
        if (IsServerObjectRequestId(h.id)) sw->ToServerLink(h, std::move(p.body));
      } else {
        sw->ForwardToMachine(h, std::move(p.body));
      }
    } else if (IsServerObjectRequestId(h.id)) {
      // Port and file commands for the own server: the server object's.
      sw->ToServerLink(h, std::move(p.body));
    } else {
      sw->HandleForSwitch(link, h, p.body);
    }
  }
  sw->LogClientGone(static_cast<uint16_t>(link->Key()));
  sw->m_linkGrants.ClientGone(static_cast<uint16_t>(link->Key()));
  sw->EndLink(sw->m_clients, link);
  return 0;
}

bool CNetSwitch::RefuseWithoutRight(NetPeer* link, PACKET_HEADER& h, std::vector<uint8_t>& body) {
  const uint32_t right = m_options.clientRights ? RightForClientRequest(h.id) : 0;
  const bool claim = h.id == PACKET_ID_LOGCFG;
  const bool change = NeedsAdministrator(h.id, body);
  // A change of the configuration counts as its holder's claim did; one of
  // another client is dropped later anyway.
  const bool ofHolder = change && !IsLogSwitchRequest(h.id);
  if (ofHolder) {
    if (m_logConfigOwner.load() != link->Key() || m_logConfigByAdministrator.load()) return false;
    RefuseAdministratorChange(link, h, body);
    return true;
  }
  const bool askAdministrator = m_options.clientAdministrator && (claim || change);
  if (!right && !askAdministrator) {
    link->SetWrittenByAdministrator(true);
    return false;
  }
  // Checked with the token of whoever wrote the request: the client's
  // process, or the account the client logged on as for it.
  HANDLE token = link->OpenClientToken();
  const BOOL granted = !right || m_options.clientRights(token, right);
  const bool administrator = !askAdministrator || m_options.clientAdministrator(token);
  if (token) CloseHandle(token);
  link->SetWrittenByAdministrator(administrator);
  if (!granted) {
    if (MakeRefusedRequest(h, body)) link->Send(h, std::move(body));
    return true;
  }
  if (change && !administrator) {
    RefuseAdministratorChange(link, h, body);
    return true;
  }
  return false;
}

void CNetSwitch::RefuseAdministratorChange(NetPeer* link, PACKET_HEADER& h, std::vector<uint8_t>& body) {
  // A new log folder has no answer to refuse it with: the users hear of it.
  std::u16string folder, pattern;
  if (LogPathSpecOfRequest(h.id, body, &folder, &pattern)) {
    CString text;
    FormatResString(text, IDS_NOTICE_LOG_PATH_REFUSED, std::wstring(folder.begin(), folder.end()).c_str(),
                    std::wstring(pattern.begin(), pattern.end()).c_str());
    SendTrayMessage(LoadResString(IDS_NOTICE_LOGGING), text);
  }
  if (MakeAdministratorRefusal(h, body)) link->Send(h, std::move(body));
}

void CNetSwitch::HandleForSwitch(NetPeer* link, PACKET_HEADER& h, std::vector<uint8_t>& body) {
  switch (h.id) {
    case PACKET_ID_SECURITY_UPD:
      // The process's own rights first, then every client reloads its.
      if (GetZ4ClientHooks().securityUpdate) GetZ4ClientHooks().securityUpdate();
      SendSecurityUpdate();
      return;
    case PACKET_ID_GETINFO:
      AnswerGetInfo(link, h, body);
      return;
    case PACKET_ID_GETSERVERS: {
      if (body.size() != sizeof(SERVER_LIST)) return;
      if (!QueueWork(m_serverRequests, h, std::move(body))) RefuseRequest(link, h);
      return;
    }
    case PACKET_ID_GETSTATE: {
      if (body.size() < kGetStateReplyLength) return;
      SwitchState state;
      char name[128] = {};
      if (m_serverObject) m_serverObject->GetHolder(name, &state.holder);
      {
        CSharedLockGuard jobs(&m_logConfigLock);
        if (m_logConfig) {
          state.loggingOn = m_logConfig->IsLoggingOn();
          state.jobListBusy = m_logConfig->IsBusy();
        }
      }
      state.configHeld = m_logConfigOwner.load() != 0;
      FillStateAnswer(state, body.data());
      SwapAddresses(h);
      link->Send(h, std::move(body));
      return;
    }
    case PACKET_ID_ISPRO2LOGON: {
      std::vector<uint8_t> answer(4, 0);
      {
        CSharedLockGuard jobs(&m_logConfigLock);
        answer[0] = m_logConfig && m_logConfig->IsLoggingOn() ? 1 : 0;
      }
      SwapAddresses(h);
      link->Send(h, std::move(answer));
      return;
    }
    default:
      HandleLogPacket(link, h, body);  // the rest is dropped
      return;
  }
}

void CNetSwitch::AnswerGetInfo(NetPeer* link, PACKET_HEADER& h, std::vector<uint8_t>& body) {
  if (!CheckGetInfoRequest(body.data(), static_cast<uint32_t>(body.size()))) return;
  SERVER_INFO info;
  std::memcpy(&info, body.data(), sizeof(info));
  const char* name = info.computerName;
  // An empty name stands for this computer.
  const uint32_t address = name[0] ? ResolveIPv4AddressA(name) : 0;
  if (address == INADDR_NONE) {
    std::memset(body.data(), 0, body.size());
    SwapAddresses(h);
    link->Send(h, std::move(body));
    return;
  }
  if (address != 0 && address != htonl(INADDR_LOOPBACK)) {
    h.dst = SW_ADDR{kEndpointRemoteServer, info.port, address};
    body.resize(kServerInfoDatagramBody);
    h.length = kServerInfoDatagramBody;
    ForwardToMachine(h, std::move(body));
    return;
  }
  info.port = m_options.port;
  FillServerInfo(reinterpret_cast<uint8_t*>(&info));
  info.ipv4 = address;
  std::memcpy(body.data(), &info, sizeof(info));
  SwapAddresses(h);
  link->Send(h, std::move(body));
}

UINT __cdecl CNetSwitch::ReadServerLink(LPVOID raw) {
  FineTimer timer;
  NetPeer* link = static_cast<NetPeer*>(raw);
  CNetSwitch* sw = link->Owner();
  Z4Packet p;
  while (link->ReadPacket(p, 0)) {
    PACKET_HEADER& h = p.header;
    if (h.dst.id != kEndpointLocalServer) {
      if (h.dst.ipv4 == kOwnComputer)
        sw->RoutePacket(h, std::move(p.body));
      else
        sw->ForwardToMachine(h, std::move(p.body));
    } else if (h.id == PACKET_ID_PRO2LOG) {
      sw->FanOutFromServer(h, p.body);
    }
  }
  // The one that takes the link out of its slot closes it (see EndLink).
  NetPeer* expected = link;
  bool mine;
  {
    CExclusiveLockGuard guard(&sw->m_serverLinkLock);
    mine = sw->m_serverLink.compare_exchange_strong(expected, nullptr);
  }
  if (mine) {
    CWinThread* me = nullptr;
    if (link->TakeReaderSlot(&me)) me->m_bAutoDelete = TRUE;
    link->Close();
    delete link;
    // A read failure or a link that took no more: without the link the
    // server would be mute until restart, so queue 1 makes it again.
    if (!sw->m_stopping.load()) sw->m_serverLinkLost = true;
  }
  return 0;
}

void CNetSwitch::FanOutFromServer(const PACKET_HEADER& h, const std::vector<uint8_t>& body) {
  FanOutView view;
  if (!ParseFanOut(body.data(), body.size(), view)) return;
  for (FanOutTarget& target : SplitFanOut(view.listeners)) {
    PACKET_HEADER out = h;
    out.dst = target.listeners.front();
    if (target.local) {
      out.id = static_cast<uint16_t>(PACKET_ID_PRO2LOG + view.com);
      RoutePacket(out, std::vector<uint8_t>(view.message, view.message + view.messageLength));
    } else {
      out.id = PACKET_ID_PRO2LOG;
      ForwardToMachine(out, BuildFanOutBody(view.com, target.listeners, view.message, view.messageLength));
    }
  }
}

void CNetSwitch::FanOutFromPeer(const uint64_t* server, const PACKET_HEADER& h, std::vector<uint8_t>& body) {
  FanOutView view;
  if (!ParseFanOut(body.data(), body.size(), view)) return;
  std::vector<uint8_t> message(view.message, view.message + view.messageLength);
  if (!StampReceiptTime(message.data(), static_cast<uint32_t>(message.size()), NowFileTime())) return;
  for (const SW_ADDR& listener : view.listeners) {
    // Only the clients that asked that server for this port's log.
    if (server && !m_linkGrants.IsListener(*server, listener.id, view.com)) continue;
    PACKET_HEADER out = h;
    out.id = static_cast<uint16_t>(PACKET_ID_PRO2LOG + view.com);
    out.dst = listener;
    RoutePacket(out, std::vector<uint8_t>(message));
  }
}

UINT __cdecl CNetSwitch::ServeIncomingPeer(LPVOID raw) {
  FineTimer timer;
  NetPeer* link = static_cast<NetPeer*>(raw);
  CNetSwitch* sw = link->Owner();
  Z4Packet p;
  while (link->ReadPacket(p, 0)) {
    PACKET_HEADER& h = p.header;
    if (h.id == PACKET_ID_GETINFO) {
      if (p.body.size() < kServerInfoDatagramBody) continue;
      sw->FillServerInfo(p.body.data());
      SwapAddresses(h);
      link->Send(h, std::move(p.body));
    } else if (IsServerObjectRequestFromPeer(h.id)) {
      sw->ToServerLink(h, std::move(p.body));
    }
    // Everything else, above all what only the server's own processes may
    // send, is dropped; the link stays.
  }
  sw->EndLink(sw->m_incoming, link);
  return 0;
}

UINT __cdecl CNetSwitch::ServeOutgoingPeer(LPVOID raw) {
  FineTimer timer;
  NetPeer* link = static_cast<NetPeer*>(raw);
  CNetSwitch* sw = link->Owner();
  // The older protocol's link answers only the requests it carried (its own
  // request slots name the client); a TCP peer writes any destination.
  const bool checked = link->Kind() == LinkKind::Socket;
  const uint64_t server = link->Key();
  const uint32_t serial = link->Serial();
  const SW_ADDR remote = link->RemoteAddress();
  Z4Packet p;
  while (link->ReadPacket(p, kOutgoingReadMs)) {
    PACKET_HEADER& h = p.header;
    if (IsServerOnlyPacketId(h.id)) continue;
    if (h.id == PACKET_ID_GETINFO && h.dst.id == kEndpointLocalServer) {
      if (p.body.size() >= kServerInfoDatagramBody) sw->AddServer(h.src, p.body.data());
      continue;
    }
    if (h.id == PACKET_ID_PRO2LOG) {
      sw->FanOutFromPeer(checked ? &server : nullptr, h, p.body);
      continue;
    }
    if (checked) {
      if (!sw->MayDeliverFromServer(server, h)) continue;
    } else if (h.id == PACKET_ID_GETINFO || MayComeFromLinkedServer(h.id)) {
      sw->AnswerTaken(server, h);  // the older link's slots named the client already
    }
    if (h.id == PACKET_ID_GETINFO) {
      if (p.body.size() < kServerInfoDatagramBody) continue;
      if (p.body.size() != sizeof(SERVER_INFO)) {
        p.body.resize(sizeof(SERVER_INFO));
        SERVER_INFO* info = reinterpret_cast<SERVER_INFO*>(p.body.data());
        info->ipv4 = link->RemoteAddress().ipv4;
        info->port = link->RemoteAddress().port;
      }
      sw->RoutePacket(h, std::move(p.body));
    } else if (MayComeFromLinkedServer(h.id)) {
      sw->RoutePacket(h, std::move(p.body));
    }
    // Anything else (tray notices, security updates, log lists, requests
    // that only this computer's own processes make) stays out.
  }
  sw->EndLink(sw->m_outgoing, link);
  // What waited on the link gets its answer now: the request failed.
  sw->FailWaitingRequests(server, serial, remote);
  return 0;
}

bool CNetSwitch::MayDeliverFromServer(uint64_t server, const PACKET_HEADER& h) {
  if (h.id > PACKET_ID_PRO2LOG && h.id <= 0x40FF)
    return m_linkGrants.IsListener(server, h.dst.id, h.id - PACKET_ID_PRO2LOG);
  if (h.id != PACKET_ID_GETINFO && !MayComeFromLinkedServer(h.id)) return false;
  return m_linkGrants.TakeAnswer(server, h.dst.id, h.id, h.sequence);
}

// ---- server information and list ---------------------------------------------------

void CNetSwitch::FillServerInfo(uint8_t out[kServerInfoDatagramBody]) {
  std::memset(out, 0, kServerInfoDatagramBody);
  SERVER_INFO* info = reinterpret_cast<SERVER_INFO*>(out);
  CStringA version = GetProductVersionTextA();
  strncpy(info->version, version.GetString(), sizeof(info->version) - 1);
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof(name);
  if (GetComputerNameA(name, &size)) strncpy(info->computerName, name, sizeof(info->computerName) - 1);
  if (m_serverObject) {
    char holder[128] = {};
    SW_ADDR address{};
    m_serverObject->GetHolder(holder, &address);
    holder[127] = 0;
    strncpy(info->holderName, holder, sizeof(info->holderName) - 1);
  }
}

BOOL CNetSwitch::AddServer(const SW_ADDR& source, const uint8_t* raw) {
  SERVER_INFO in;
  std::memcpy(&in, raw, kServerInfoDatagramBody);
  in.version[sizeof(in.version) - 1] = 0;
  in.computerName[sizeof(in.computerName) - 1] = 0;
  in.holderName[sizeof(in.holderName) - 1] = 0;
  if (!in.version[0] || !in.computerName[0]) return FALSE;
  CLockedCode guard(&m_serverListLock, CExecutionLock::kForever);
  uint16_t count = m_serverList.count;
  for (uint16_t i = 1; i < count && i < kMaxServers; ++i) {
    SERVER_INFO& e = m_serverList.servers[i];
    if (e.ipv4 == source.ipv4 && e.port == source.port &&
        std::strncmp(e.computerName, in.computerName, sizeof(e.computerName)) == 0) {
      std::memcpy(&e, &in, kServerInfoDatagramBody);
      return FALSE;
    }
  }
  if (count >= kMaxServers) return FALSE;
  SERVER_INFO& e = m_serverList.servers[count];
  std::memcpy(&e, &in, kServerInfoDatagramBody);
  e.ipv4 = source.ipv4;
  e.port = source.port;
  m_serverList.count = count + 1;
  return TRUE;
}

void CNetSwitch::RebuildServerList() {
  uint8_t own[kServerInfoDatagramBody];
  FillServerInfo(own);
  {
    CLockedCode guard(&m_serverListLock, CExecutionLock::kForever);
    std::memset(&m_serverList, 0, sizeof(m_serverList));
    std::memcpy(&m_serverList.servers[0], own, sizeof(own));
    m_serverList.servers[0].ipv4 = kOwnComputer;
    m_serverList.servers[0].port = m_options.port;
    m_serverList.count = 1;
  }
  PACKET_HEADER h{};
  h.id = PACKET_ID_GETINFO;
  h.src.id = kEndpointLocalServer;
  h.length = sizeof(own);
  CSharedLockGuard guard(&m_outgoing.Lock());
  for (NetPeer* link : m_outgoing.All()) {
    PACKET_HEADER q = h;
    q.dst = link->RemoteAddress();
    link->Send(q, own);
  }
}

UINT __cdecl CNetSwitch::ServerQueueProc(LPVOID self) {
  static_cast<CNetSwitch*>(self)->ServerQueueLoop();
  return 0;
}

void CNetSwitch::ServerQueueLoop() {
  HANDLE event = m_serverRequests.event;
  bool took = false;
  for (;;) {
    DWORD r = took ? WAIT_OBJECT_0 : WaitForSingleObject(event, kServerLinkRetryMs);
    if ((r != WAIT_OBJECT_0 && r != WAIT_TIMEOUT) || m_stopping.load()) return;
    if (m_serverLinkLost.load() && MakeServerLink(true)) m_serverLinkLost = false;
    QueuedRequest q;
    took = TakeWork(m_serverRequests, &q);
    if (!took || q.header.id != PACKET_ID_GETSERVERS || q.body.size() != sizeof(SERVER_LIST)) continue;
    RebuildServerList();
    // The linked servers and those on the networks answer within moments.
    BroadcastInfo(kOwnComputer, kDiscoveryPort, PACKET_ID_GETINFO);
    Sleep(50);
    BroadcastInfo(kOwnComputer, kDiscoveryPort, PACKET_ID_GETINFO);
    for (int i = 0; i < 5 && !m_stopping.load(); ++i) Sleep(50);
    {
      CLockedCode guard(&m_serverListLock, CExecutionLock::kForever);
      std::memcpy(q.body.data(), &m_serverList, sizeof(m_serverList));
    }
    SwapAddresses(q.header);
    RoutePacket(q.header, std::move(q.body));
  }
}
