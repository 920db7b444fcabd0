/*
 * Builds the links of the packet switch and moves packets over pipes, TCP sockets and the older
 * protocol behind one interface. A factory sets up addresses, key and handles and starts the
 * sender last; the owner then attaches a reader thread. Outgoing packets are flattened into blocks
 * and queued under a lock, and the sender thread joins, writes and times them. Incoming bytes pass
 * through a parser into a list from which the reader takes one packet at a time. A fault only
 * marks the link torn down and wakes its reader; Close stops the threads first and releases the
 * handles afterwards.
 */
#include "server/switch/NetPeer.h"

#include <ws2tcpip.h>
#include <mmsystem.h>

#include <cstring>
#include <memory>

#include "foundation/threads/HandleSlots.h"
#include "foundation/threads/ThreadStart.h"
#include "server/rules/SwitchRules.h"
#include "server/switch/LinkIo.h"
#include "server/switch/NetSwitch.h"
#include "server/switch/OlderLink.h"

namespace {

constexpr DWORD kReadChunk = 65536;
// Limit for joining queued packets into one write. A single packet larger than this still goes
// out, alone.
constexpr size_t kMaxWriteBytes = 65536;
constexpr DWORD kPipeBuffer = 65536;
constexpr DWORD kAnonymousPipeBuffer = 32768;
// Shared by all links of the process and incremented before use, so numbering starts at 1 and
// m_inputNumber 0 can mean "no named pipe" in Close.
std::atomic<uint32_t> g_pipeCounter{0};
std::atomic<uint32_t> g_linkSerial{0};

void SetSocketOptions(SOCKET s) {
  BOOL on = TRUE;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
  DWORD ms = kSocketSendTimeoutMs;  // a peer that stops reading cannot hold the sender
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
}

}  // namespace

// Addresses stay in network byte order while ports are turned into host order. When the second
// query fails, *own is already filled, so the outputs count only on true.
bool SocketAddresses(SOCKET s, SW_ADDR* own, SW_ADDR* remote) {
  sockaddr_in a{};
  int len = sizeof(a);
  if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) return false;
  own->ipv4 = a.sin_addr.s_addr;
  own->port = ntohs(a.sin_port);
  len = sizeof(a);
  if (getpeername(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) return false;
  remote->ipv4 = a.sin_addr.s_addr;
  remote->port = ntohs(a.sin_port);
  return true;
}

NetPeer::NetPeer(CNetSwitch* sw, LinkKind kind)
    : m_lastReceive(timeGetTime()),
      m_lastSend(timeGetTime()),
      m_switch(sw),
      m_kind(kind),
      m_serial(++g_linkSerial),
      m_parser(kMaxPacketBody) {
  m_lastKeepAlive = timeGetTime();
  InitializeCriticalSection(&m_sendLock);
  // Manual reset: once set, the stop stays visible to the reader and the sender alike, and to
  // later waits.
  m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_readEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_writeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

// Factories delete a half-built link on failure, and this Close releases whatever they had stored
// by then. The switch calls Close before deleting, so Close has to tolerate a second run.
NetPeer::~NetPeer() {
  Close();
  DeleteCriticalSection(&m_sendLock);
}

HANDLE NetPeer::OpenClientToken() const {
  if (m_kind != LinkKind::PipeClient || m_anonymous || m_input == INVALID_HANDLE_VALUE) return nullptr;
  if (!ImpersonateNamedPipeClient(m_input)) return nullptr;
  HANDLE token = nullptr;
  // TRUE has the access check made as the process, not as the impersonated client, which may lack
  // the right to open the token.
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_DUPLICATE, TRUE, &token)) token = nullptr;
  // The reader goes on as the switch itself, whatever happened above.
  if (!RevertToSelf()) TerminateProcess(GetCurrentProcess(), ERROR_ACCESS_DENIED);
  return token;
}

// Runs in a fixed order: create the input pipe, answer the client, wait until it opens the pipe,
// start the sender. The answer is written directly because no sender exists yet. `output` belongs
// to the link from the first lines on, so every failure path closes it through delete.
NetPeer* NetPeer::CreatePipeClient(CNetSwitch* sw, uint16_t clientId, const PACKET_HEADER& request,
                                   HANDLE output, bool anonymous) {
  NetPeer* p = new NetPeer(sw, LinkKind::PipeClient);
  p->m_anonymous = anonymous;
  p->m_overlapped = !anonymous;
  p->m_output = output;
  // The client's id is kept as the link's own address because ReadPacket stamps m_own as the
  // source on whatever this client writes.
  p->m_own = SW_ADDR{clientId, 0, kOwnComputer};
  p->m_remote = SW_ADDR{0, 0, kOwnComputer};
  p->m_key = ClientKey(clientId);
  CONNECTPIPE_BODY answer{};
  if (anonymous) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, kAnonymousPipeBuffer)) {
      delete p;
      return nullptr;
    }
    p->m_input = readEnd;
    p->m_writeEnd = writeEnd;
    // A handle value means something only inside its process, so the process id goes with it and
    // the client can duplicate the write end.
    answer = {GetCurrentProcessId(), HandleValue(writeEnd), 1};
  } else {
    // Numbers a client uses for its own reply pipe are skipped: the first
    // instance of a name is ours or the attempt moves on.
    for (int attempt = 0; attempt < 1000; ++attempt) {
      uint32_t n = ++g_pipeCounter;
      std::wstring name = sw->ClientPipeName(n);
      HANDLE h =
          CreateNamedPipeW(name.c_str(),
                           PIPE_ACCESS_INBOUND | WRITE_DAC | WRITE_OWNER | FILE_FLAG_OVERLAPPED |
                               FILE_FLAG_FIRST_PIPE_INSTANCE,
                           PIPE_TYPE_BYTE | sw->PipeModeFlags(), 1, kPipeBuffer, kPipeBuffer, 0, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        p->m_input = h;
        p->m_inputNumber = n;
        break;
      }
      DWORD e = GetLastError();
      // With the first-instance flag these two errors mean the name is taken, so the next number
      // is tried. Any other error would repeat for each number and ends the loop.
      if (e != ERROR_ACCESS_DENIED && e != ERROR_PIPE_BUSY) break;
    }
    if (p->m_input == INVALID_HANDLE_VALUE) {
      delete p;
      return nullptr;
    }
    GrantEveryoneAccess(p->m_input);
    answer = {p->m_inputNumber, 0xFFFFFFFFu, 1};
  }
  // Starts as a copy of the request, so header fields not set below go back to the client
  // unchanged.
  PACKET_HEADER h = request;
  h.dst.id = clientId;
  h.src.id = kEndpointLocalServer;
  h.length = sizeof(answer);
  // The pipe listens before the client learns its name.
  std::unique_ptr<CPipeListen> listen;
  if (!anonymous) listen = std::make_unique<CPipeListen>(p->m_input);
  // The named output was opened for overlapped I/O and needs the matching write, which the stop
  // event or the time limit can end. The anonymous pipe has neither and is written with a plain
  // blocking call.
  const bool answered = anonymous
                            ? WritePacket(output, h, &answer) != FALSE
                            : WritePacketOverlapped(output, h, &answer, p->m_stopEvent, kPipeClientOpenMs);
  // A client that never opens its pipe is given up after a while; the
  // client table is not held meanwhile.
  const bool opened = answered && (!listen || listen->Wait(kPipeClientOpenMs, nullptr));
  listen.reset();  // before the pipe goes with the link
  if (!opened || !p->StartSender()) {
    delete p;
    return nullptr;
  }
  return p;
}

// Offers the server object the write end of a new pipe and waits for its answer on the read end.
// Both ends stay open here: the write end also serves to wake this link's own reader when the link
// is stopped.
NetPeer* NetPeer::CreateServerLink(CNetSwitch* sw, HANDLE serverInbound, bool replacing) {
  NetPeer* p = new NetPeer(sw, LinkKind::ServerLink);
  p->m_anonymous = true;
  p->m_output = serverInbound;
  // This id also exempts the link from the dead-link check in SendLoop, so a server object that is
  // silent for long does not lose its link.
  p->m_own = SW_ADDR{kEndpointRemoteServer, 0, 0};
  p->m_remote = SW_ADDR{0, 0, kOwnComputer};
  p->m_key = ClientKey(kEndpointRemoteServer);
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, nullptr, kAnonymousPipeBuffer)) {
    delete p;
    return nullptr;
  }
  p->m_input = readEnd;
  p->m_writeEnd = writeEnd;
  PACKET_HEADER h{};
  h.dst.id = kEndpointRemoteServer;
  h.src.id = kEndpointLocalServer;
  bool ok = true;
  if (replacing) {
    h.id = PACKET_ID_DISCONNECTPIPE;
    ok = WritePacket(serverInbound, h, nullptr);
  }
  h.id = PACKET_ID_CONNECTPIPE;
  h.length = sizeof(CONNECTPIPE_BODY);
  CONNECTPIPE_BODY body{GetCurrentProcessId(), HandleValue(writeEnd), 0};
  ok = ok && WritePacket(serverInbound, h, &body);
  // The answer comes within moments; a server object that never answers does
  // not hold the switch's start.
  for (int i = 0; ok && i < 500; ++i) {
    // Peeking keeps the wait bounded, which a blocking read of an anonymous pipe would not be.
    // With 500 looks and 10 ms sleeps between them it gives up after about five seconds; the last
    // look fails instead of sleeping.
    DWORD avail = 0;
    if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &avail, nullptr))
      ok = false;
    else if (avail >= sizeof(PACKET_HEADER))
      break;
    else if (i == 499)
      ok = false;
    else
      Sleep(10);
  }
  PACKET_HEADER answer{};
  std::vector<uint8_t> answerBody;
  // The answer is taken off the pipe here, otherwise the reader thread would get it as its first
  // packet.
  if (!ok || !ReadPipePacket(readEnd, &answer, &answerBody, MaxBodyLength) || !p->StartSender()) {
    delete p;
    return nullptr;
  }
  return p;
}

// Takes ownership of the socket: once it is stored in the link, each failure closes it through
// delete. The key comes from the remote port and address, the same form ForwardToMachine looks up.
NetPeer* NetPeer::CreateAccepted(CNetSwitch* sw, SOCKET s) {
  NetPeer* p = new NetPeer(sw, LinkKind::Socket);
  SetSocketOptions(s);
  p->m_socket = s;
  if (!SocketAddresses(s, &p->m_own, &p->m_remote)) {
    delete p;
    return nullptr;
  }
  // Any id other than kEndpointRemoteServer makes IsOutgoing false; Connect sets that id for links
  // opened from this side.
  p->m_remote.id = 1;
  p->m_key = LinkKey(p->m_remote.port, p->m_remote.ipv4);
  if (!p->StartSender()) {
    delete p;
    return nullptr;
  }
  return p;
}

// Connects in non-blocking mode so that the wait can be cut short. Until the NetPeer exists the
// socket must be closed by hand; afterwards the link owns it.
NetPeer* NetPeer::Connect(CNetSwitch* sw, uint32_t ipv4, uint16_t port, DWORD timeoutMs,
                          const std::atomic<bool>* abort) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return nullptr;
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  SetSocketOptions(s);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = ipv4;
  to.sin_port = htons(port);
  bool connected = false;
  if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0) {
    connected = true;
  } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
    // Short selects, so that the switch's stop (abort) is noticed at once.
    DWORD start = timeGetTime();
    for (;;) {
      fd_set w, x;
      FD_ZERO(&w);
      FD_ZERO(&x);
      FD_SET(s, &w);
      FD_SET(s, &x);
      timeval tv{0, 200 * 1000};
      int r = select(0, nullptr, &w, &x, &tv);
      if (r < 0) break;
      if (r == 0) {
        // Checked after each idle round of 200 ms, so the call can overrun timeoutMs by about one
        // round. The unsigned difference stays right when the tick counter wraps.
        if ((abort && abort->load()) || timeGetTime() - start >= timeoutMs) break;
        continue;
      }
      int err = 0;
      int len = sizeof(err);
      // A finished attempt is not yet a successful one: the socket must be writable and its
      // pending error zero. A refused connection shows up in the exception set.
      getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
      connected = FD_ISSET(s, &w) && err == 0;
      break;
    }
  }
  if (!connected) {
    closesocket(s);
    return nullptr;
  }
  // Back to blocking before any traffic: WriteBlock takes every failed send as the end of the
  // link, so a mere "would block" would tear it down.
  nonBlocking = 0;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  NetPeer* p = new NetPeer(sw, LinkKind::Socket);
  p->m_socket = s;
  if (!SocketAddresses(s, &p->m_own, &p->m_remote)) {
    delete p;
    return nullptr;
  }
  p->m_remote.id = kEndpointRemoteServer;
  p->m_key = LinkKey(p->m_remote.port, p->m_remote.ipv4);
  if (!p->StartSender()) {
    delete p;
    return nullptr;
  }
  return p;
}

// No connection exists yet when this returns. The sender is started before the connect frame goes
// out, as its loop is what calls SendDue from then on.
NetPeer* NetPeer::CreateOutgoingOlder(CNetSwitch* sw, uint32_t ipv4, uint16_t port) {
  NetPeer* p = new NetPeer(sw, LinkKind::Older);
  p->m_remote = SW_ADDR{kEndpointRemoteServer, port, ipv4};
  p->m_key = LinkKey(port, ipv4);
  p->m_older = std::make_unique<COlderLink>(sw, p->m_own, p->m_remote);
  if (!p->StartSender()) {
    delete p;
    return nullptr;
  }
  p->m_older->StartClient();
  return p;
}

NetPeer* NetPeer::CreateIncomingOlder(CNetSwitch* sw, const uint8_t* connect, uint32_t ipv4, uint16_t port) {
  NetPeer* p = new NetPeer(sw, LinkKind::Older);
  p->m_remote = SW_ADDR{1, port, ipv4};
  p->m_key = LinkKey(port, ipv4);
  p->m_older = std::make_unique<COlderLink>(sw, p->m_own, p->m_remote);
  p->m_older->StartServer(connect);
  // The own address is known only after StartServer has handled the connect frame, and it must be
  // in place before the sender starts reading m_own.
  p->m_own = p->m_older->OwnAddress();
  if (!p->StartSender()) {
    delete p;
    return nullptr;
  }
  return p;
}

// Last step of each factory, because the new thread at once reads the kind, handles, addresses and
// m_older without a lock. If the thread cannot start, the caller deletes the link, and Close
// releases the event.
BOOL NetPeer::StartSender() {
  m_sendEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!m_sendEvent) return FALSE;
  m_sender = StartThread(SendThreadProc, this);
  return m_sender != nullptr;
}

// Flattens header and body into one block and queues it; TRUE means queued, not delivered. Any
// thread may call it, the sender included, which queues its keep-alives this way.
BOOL NetPeer::Send(PACKET_HEADER header, std::vector<uint8_t>&& body) {
  if (m_tornDown.load()) return FALSE;
  if (header.src.ipv4 == 0) {
    header.src.ipv4 = m_own.ipv4;
    header.src.port = m_own.port;
  }
  header.length = static_cast<uint32_t>(body.size());
  // Sealed after source and length have their final values, since no header field changes later on
  // the way out.
  header.Seal();
  std::vector<uint8_t> block(sizeof(header) + body.size());
  std::memcpy(block.data(), &header, sizeof(header));
  if (!body.empty()) std::memcpy(block.data() + sizeof(header), body.data(), body.size());
  std::vector<uint8_t>().swap(body);
  EnterCriticalSection(&m_sendLock);
  // With 4096 blocks waiting, the next packet is refused and ends the link. The lock is released
  // first because TearDown may write to a pipe, and the lock is meant for short queue work.
  if (m_queue.size() >= kMaxQueuedPackets) {
    LeaveCriticalSection(&m_sendLock);
    // The other side takes nothing: end the link rather than hoard for it.
    TearDown();
    return FALSE;
  }
  // Only the step from empty to non-empty needs a signal. The sender resets the event under the
  // same lock and only when the queue is empty, so no wake-up is lost between the two.
  bool wake = m_queue.empty();
  m_queue.push_back(std::move(block));
  if (wake && m_sendEvent) SetEvent(m_sendEvent);
  LeaveCriticalSection(&m_sendLock);
  return TRUE;
}

// With a null body the packet is sent empty, and the other overload sets its length to 0 whatever
// the header said.
BOOL NetPeer::Send(const PACKET_HEADER& header, const void* body) {
  std::vector<uint8_t> copy;
  if (header.length && body)
    copy.assign(static_cast<const uint8_t*>(body), static_cast<const uint8_t*>(body) + header.length);
  return Send(header, std::move(copy));
}

size_t NetPeer::QueuedCount() {
  EnterCriticalSection(&m_sendLock);
  const size_t n = m_queue.size();
  LeaveCriticalSection(&m_sendLock);
  return n;
}

UINT __cdecl NetPeer::SendThreadProc(LPVOID self) {
  timeBeginPeriod(1);
  static_cast<NetPeer*>(self)->SendLoop();
  timeEndPeriod(1);
  return 0;
}

// True only when the whole block went out; a partial write would leave the other side in the
// middle of a packet, so the caller ends the link.
bool NetPeer::WriteBlock(const std::vector<uint8_t>& block) {
  if (m_kind == LinkKind::Socket) {
    size_t done = 0;
    while (done < block.size()) {
      int n = send(m_socket, reinterpret_cast<const char*>(block.data() + done),
                   static_cast<int>(block.size() - done), 0);
      // Also reached when the send time-out set on the socket expires, which is how a peer that
      // stops reading loses its link.
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  if (m_overlapped)
    return OverlappedTransfer(m_output, true, const_cast<uint8_t*>(block.data()),
                              static_cast<DWORD>(block.size()), m_stopEvent, INFINITE,
                              m_writeEvent) == block.size();
  DWORD done = 0;
  return WriteFile(m_output, block.data(), static_cast<DWORD>(block.size()), &done, nullptr) &&
         done == block.size();
}

// Each pass takes what is queued, writes it, then checks for silence and a due keep-alive. The
// waits are limited so that these checks also run on an idle link; the older protocol wakes more
// often because SendDue depends on it.
void NetPeer::SendLoop() {
  HANDLE event = m_sendEvent;
  bool took = false;
  for (;;) {
    DWORD r = took ? WAIT_OBJECT_0 : WaitForSingleObject(event, m_older ? 100 : 500);
    if (r != WAIT_OBJECT_0 && r != WAIT_TIMEOUT) return;
    if (WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0 || m_tornDown.load()) return;
    took = false;
    std::vector<uint8_t> block;
    {
      EnterCriticalSection(&m_sendLock);
      if (m_queue.empty()) ResetEvent(event);  // a push into an empty queue sets it again
      if (!m_queue.empty()) {
        // Whatever waits goes out in one write.
        block = std::move(m_queue.front());
        m_queue.pop_front();
        // Blocks of 40000 and 20000 bytes go out together as 60000; a further 10000 would pass
        // 65536 and waits for the next pass. The older protocol takes one packet per frame, so its
        // blocks are never joined.
        while (!m_older && !m_queue.empty() && block.size() + m_queue.front().size() <= kMaxWriteBytes) {
          block.insert(block.end(), m_queue.front().begin(), m_queue.front().end());
          m_queue.pop_front();
        }
        // Skips the wait on the next pass, which either finds more packets or resets the event on
        // an empty queue.
        took = true;
        m_lastSend = timeGetTime();
      }
      LeaveCriticalSection(&m_sendLock);
    }
    if (m_older) {
      // The packet becomes a frame; then whatever is due goes out.
      if (took && block.size() >= sizeof(PACKET_HEADER)) {
        PACKET_HEADER h;
        std::memcpy(&h, block.data(), sizeof(h));
        m_older->SendPacket(h, block.data() + sizeof(h), block.size() - sizeof(h));
      }
      m_older->SendDue();
      m_lastReceive = m_older->LastReceive();
    } else if (took && !WriteBlock(block)) {
      TearDown();
      return;
    }
    // The reader may store a receive time after `now` is read: TimeSince
    // takes that as no silence, where a plain difference had a link that
    // was receiving torn down as dead, and every request on it unanswered.
    DWORD now = timeGetTime();
    if (m_own.id != kEndpointRemoteServer && TimeSince(now, m_lastReceive.load()) > kDeadLinkMs) {
      TearDown();
      return;
    }
    // At most one keep-alive per interval, and only when one direction has been quiet. With the
    // last receive 1 s ago, the last send 5 s ago and the last keep-alive 6 s ago, one is queued,
    // since 5000 exceeds 4900.
    if (now - m_lastKeepAlive > kKeepAliveMs && (TimeSince(now, m_lastReceive.load()) > kKeepAliveMs ||
                                                 TimeSince(now, m_lastSend.load()) > kKeepAliveMs)) {
      PACKET_HEADER k{};
      k.id = PACKET_ID_ISCONNECTED;
      k.dst = m_remote;
      k.src = m_own;
      Send(k, std::vector<uint8_t>());
      m_lastKeepAlive = now;
    }
  }
}

// Callable from any thread and effective once. It releases nothing, because the reader and sender
// may still be using the handles; that is left to Close.
void NetPeer::TearDown() {
  if (m_tornDown.exchange(true)) return;
  // Wake the reader: it fails, takes the link out of its table and ends it.
  if (m_stopEvent) SetEvent(m_stopEvent);
  if (m_older) {
    m_older->Stop();
  } else if (m_kind == LinkKind::Socket) {
    // Shutdown ends pending calls but keeps the socket handle valid for threads still using it.
    if (m_socket != INVALID_SOCKET) shutdown(m_socket, SD_BOTH);
  } else if (m_anonymous && IsValidHandle(m_writeEnd)) {
    uint8_t end[kPacketHeaderSize];
    BuildEndThreadHeader(end);
    DWORD done = 0;
    // A blocked read on an anonymous pipe does not see the stop event, so an end packet is written
    // into the link's own input; ReadPacket returns FALSE on it.
    WriteFile(m_writeEnd, end, sizeof(end), &done, nullptr);
  }
}

void NetPeer::SetReaderThread(AFX_THREADPROC proc) {
  // The slot is filled before the thread can look at it.
  CWinThread* t = AfxBeginThread(proc, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr);
  if (!t) return;
  // The thread object must outlive the thread so that Close can wait on it. A reader that ends its
  // own link turns this back on in EndLink.
  t->m_bAutoDelete = FALSE;
  m_reader = t;
  t->ResumeThread();
}

BOOL NetPeer::TakeReaderSlot(CWinThread** thread) {
  // The atomic exchange lets either the reader or Close obtain the thread, not both. A reader that
  // has claimed it leaves Close an empty slot, so Close does not wait for its own thread.
  CWinThread* t = m_reader.exchange(nullptr);
  if (thread) *thread = t;
  return t != nullptr;
}

bool NetPeer::TakeParsed(Z4Packet& out) {
  while (m_parsedNext < m_parsed.size()) {
    Z4Packet& p = m_parsed[m_parsedNext++];
    if (m_parsedNext == m_parsed.size()) {
      // Moved out before the clear, which destroys the element p refers to. Clearing at the last
      // packet lets the next feed start with an empty list.
      out = std::move(p);
      m_parsed.clear();
      m_parsedNext = 0;
    } else {
      out = std::move(p);
    }
    if (out.header.id == PACKET_ID_ISCONNECTED) continue;  // keep-alive
    if (!BodyLengthAllowed(out.header)) continue;          // more than its id may carry
    return true;
  }
  return false;
}

// The limit runs from startTick, set once per ReadPacket call, so keep-alives that arrive
// meanwhile do not extend it. With 60000 allowed and 59800 spent, the last round is 200 ms. A
// timeoutMs of 0 waits until data, a failure or a teardown.
BOOL NetPeer::FillFromSocket(DWORD timeoutMs, DWORD startTick) {
  if (m_readBuffer.size() < kReadChunk) m_readBuffer.resize(kReadChunk);
  // Waits in short rounds: a blocked recv does not always wake when the
  // sender tears the link down, a look at the flag between rounds does.
  for (;;) {
    DWORD round = 500;
    if (timeoutMs) {
      DWORD spent = timeGetTime() - startTick;
      if (spent >= timeoutMs) return FALSE;
      if (timeoutMs - spent < round) round = timeoutMs - spent;
    }
    fd_set r;
    FD_ZERO(&r);
    FD_SET(m_socket, &r);
    timeval tv{0, static_cast<long>(round * 1000)};
    int ready = select(0, &r, nullptr, nullptr, &tv);
    if (ready < 0 || m_tornDown.load()) return FALSE;
    if (ready == 1) break;
  }
  int n = recv(m_socket, reinterpret_cast<char*>(m_readBuffer.data()), kReadChunk, 0);
  // Zero means the peer closed its side, a negative value a failure; both end the reading.
  if (n <= 0) return FALSE;
  m_lastReceive = timeGetTime();
  m_parser.Feed(m_readBuffer.data(), static_cast<size_t>(n), m_parsed);
  return TRUE;
}

// Has no time limit: an overlapped read is ended by the stop event, an anonymous one by the end
// packet from TearDown or Close.
BOOL NetPeer::FillFromPipe() {
  if (m_readBuffer.size() < kReadChunk) m_readBuffer.resize(kReadChunk);
  DWORD n = 0;
  if (m_overlapped) {
    n = OverlappedTransfer(m_input, false, m_readBuffer.data(), kReadChunk, m_stopEvent, INFINITE,
                           m_readEvent);
    if (!n) return FALSE;
  } else {
    if (!ReadFile(m_input, m_readBuffer.data(), kReadChunk, &n, nullptr) || n == 0) return FALSE;
  }
  m_lastReceive = timeGetTime();
  m_parser.Feed(m_readBuffer.data(), n, m_parsed);
  return TRUE;
}

// FALSE tells the reader loop to finish and end the link, for a time-out as much as for a fault.
// Packets already parsed are handed out first, even after a teardown. One read may complete no
// packet or several, hence the loop.
BOOL NetPeer::ReadPacket(Z4Packet& out, DWORD timeoutMs) {
  if (m_older) {
    if (!m_older->ReadPacket(out, timeoutMs, m_tornDown)) return FALSE;
    m_lastReceive = timeGetTime();
    return TRUE;
  }
  DWORD start = timeGetTime();
  for (;;) {
    if (TakeParsed(out)) break;
    if (m_tornDown.load()) return FALSE;
    BOOL ok = m_kind == LinkKind::Socket ? FillFromSocket(timeoutMs, start) : FillFromPipe();
    if (!ok) return FALSE;
  }
  PACKET_HEADER& h = out.header;
  if (m_kind == LinkKind::Socket) {
    // The source of a packet from another computer is what the socket says.
    h.src.ipv4 = m_remote.ipv4;
    h.src.port = m_remote.port;
    // Sealed again because the source fields were just changed.
    h.Seal();
    return TRUE;
  }
  // Reached by pipe links alone; on a socket these ids are passed to the caller like any other
  // packet and do not end the reading here.
  if (h.id == PACKET_ID_ENDTHREAD || h.id == PACKET_ID_DISCONNECTPIPE) return FALSE;
  if (m_kind == LinkKind::PipeClient) {
    // A local client is always named by the switch, whatever it wrote.
    h.src = m_own;
    h.Seal();
  }
  return TRUE;
}

// Stops the sender, then the reader, and only then closes the handles both use. When the reader
// itself calls this, it has emptied its slot beforehand and the waiting parts are skipped.
void NetPeer::Close() {
  // The reader slot is taken before the reader is woken: a reader that wakes
  // finds it empty and leaves the link alone, and this waits for it below.
  CWinThread* reader = m_reader.exchange(nullptr);
  if (m_stopEvent) SetEvent(m_stopEvent);
  m_tornDown = true;
  if (m_socket != INVALID_SOCKET) shutdown(m_socket, SD_BOTH);
  // The sender goes first: it uses the output, the socket and m_older, which are stopped or closed
  // below.
  StopEventThread(&m_sendEvent, &m_sender);
  if (m_older) {
    // The reader is woken and waited for without the frame lock it takes.
    m_older->Stop();
    if (reader) StopThreadWait(&reader, kThreadStopWaitMs);
    reader = nullptr;
    // Sent after both threads were stopped, so neither is working on the older link at that
    // moment.
    m_older->SendDisconnect();
  }
  if (reader) {
    if (m_anonymous && IsValidHandle(m_writeEnd)) {
      uint8_t end[kPacketHeaderSize];
      BuildEndThreadHeader(end);
      DWORD done = 0;
      WriteFile(m_writeEnd, end, sizeof(end), &done, nullptr);
    } else if (!m_anonymous && m_inputNumber) {
      // A named input pipe: its reader also wakes from a wait for the peer.
      const std::wstring name = m_switch->ClientPipeName(m_inputNumber);
      StopPipeServerThread(name.c_str(), &m_input, &reader);
    }
    StopThreadWait(&reader, kThreadStopWaitMs);  // nothing left when stopped above
  }
  if (m_socket != INVALID_SOCKET) {
    closesocket(m_socket);
    m_socket = INVALID_SOCKET;
  }
  CloseHandleSlot(&m_output, INVALID_HANDLE_VALUE);
  CloseHandleSlot(&m_input, INVALID_HANDLE_VALUE);
  CloseHandleSlot(&m_writeEnd, INVALID_HANDLE_VALUE);
  CloseHandleSlot(&m_stopEvent, nullptr);
  CloseHandleSlot(&m_readEvent, nullptr);
  CloseHandleSlot(&m_writeEvent, nullptr);
  EnterCriticalSection(&m_sendLock);
  // With the sender gone nothing drains the queue, so blocks still waiting are dropped unsent.
  m_queue.clear();
  LeaveCriticalSection(&m_sendLock);
}
