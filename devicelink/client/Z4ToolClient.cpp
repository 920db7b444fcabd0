#include "devicelink/client/Z4ToolClient.h"

#include <mmsystem.h>

#include <cstring>
#include <memory>
#include <string>

#include "devicelink/pipeio/OverlappedIo.h"
#include "devicelink/pipeio/PipeIo.h"
#include "devicelink/pipeio/PipeTrust.h"
#include "devicelink/protocol/PacketReader.h"
#include "foundation/names/ServerNames.h"
#include "foundation/osversion/Windows9x.h"
#include "foundation/texts/Texts.h"
#include "foundation/threads/HandleSlots.h"
#include "foundation/threads/InstanceProbe.h"
#include "foundation/threads/ThreadStart.h"

namespace {

std::atomic<CZ4ToolClient*> g_client{nullptr};
std::atomic<uint32_t> g_pipeNumber{1};
std::atomic<bool> g_force9x{false};
std::wstring g_serverPipeName = z4::kServerPipe;
std::wstring g_rendezvousKey = z4::kRendezvousKey;

// The client pipes are named after the server's pipe.
std::wstring ClientPipeName(uint32_t n) {
  return GetClientPipeName(n, g_serverPipeName);
}
CExecutionLock& ReconnectLock() {
  static CExecutionLock lock;
  return lock;
}

// Replaced clients, shut, kept until the end of the program: a thread that
// took the global client just before its replacement may still call it.
std::mutex g_retiredLock;
std::vector<CZ4ToolClient*> g_retired;

// The marker returned for a request that awaits no reply and has no body.
uint8_t g_queuedMarker;

constexpr DWORD kPipeBuffer = 65536;
constexpr DWORD kReconnectWait = 10000;
constexpr DWORD kPipeBusyWaitMs = 10000;
// How long a client that ends waits for its last packets to be written.
constexpr DWORD kShutDrainMs = 2000;
// How long the sender holds back after a request written as another
// account, for the server to take that account from the pipe.
constexpr DWORD kAccountAnswerMs = 10000;

DWORD WINAPI DeleteClientThunk(LPVOID client);

// Asks every top-level window of this process to close; FALSE when there is none.
BOOL CALLBACK CloseOwnWindow(HWND wnd, LPARAM found) {
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid == GetCurrentProcessId() && IsWindowVisible(wnd)) {
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    *reinterpret_cast<BOOL*>(found) = TRUE;
  }
  return TRUE;
}

bool IsWin9x() {
  return g_force9x.load() || IsWindows9x();
}

// The well-known pipe only takes the request for a link: its server may
// identify the writer, never act as it. READ_CONTROL reads its owner.
constexpr DWORD kIdentifyOnly = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION | FILE_FLAG_OVERLAPPED;
// On the link the server may act as the writer of each packet (dynamic
// tracking): the process's own account, or one the user logged on as.
constexpr DWORD kActAsWriter = SECURITY_SQOS_PRESENT | SECURITY_IMPERSONATION | SECURITY_CONTEXT_TRACKING;
// How long the request for a link may take to be written.
constexpr DWORD kRequestWriteMs = 5000;

HANDLE OpenPipeForWriting(const std::wstring& name, DWORD flags) {
  // A failed open is tried once more at once; while every instance is busy
  // (many clients linking at the same moment) the wait goes on, bounded.
  const DWORD start = GetTickCount();
  bool retried = false;
  for (;;) {
    HANDLE h =
        CreateFileW(name.c_str(), GENERIC_WRITE | READ_CONTROL, 0, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    DWORD elapsed = GetTickCount() - start;
    if (GetLastError() == ERROR_PIPE_BUSY && elapsed < kPipeBusyWaitMs) {
      WaitNamedPipeW(name.c_str(), kPipeBusyWaitMs - elapsed);
      continue;
    }
    if (retried) return nullptr;
    retried = true;
  }
}

void CopyBounded(char* out, size_t outSize, const char* in, size_t inSize) {
  if (!out || !outSize) return;
  size_t n = strnlen(in, inSize);
  if (n >= outSize) n = outSize - 1;
  std::memcpy(out, in, n);
  out[n] = 0;
}

// "computer\user" in the ANSI code page, at most 127 characters.
void ClientName(char out[128]) {
  WCHAR computer[64] = {};
  WCHAR user[64] = {};
  DWORD n = 64;
  GetLocalComputerNameW(computer, &n);
  n = 64;
  GetLocalUserNameW(user, &n);
  std::wstring name = std::wstring(computer) + L"\\" + user;
  std::memset(out, 0, 128);
  WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, out, 127, nullptr, nullptr);
  out[127] = 0;
}

bool ReadRendezvous(DWORD* pid, DWORD* handle) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, g_rendezvousKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  DWORD size = sizeof(DWORD), type = 0;
  bool ok = RegQueryValueExW(key, z4::kRendezvousPid, nullptr, &type, reinterpret_cast<BYTE*>(pid), &size) ==
                ERROR_SUCCESS &&
            type == REG_DWORD;
  size = sizeof(DWORD);
  ok = ok &&
       RegQueryValueExW(key, z4::kRendezvousPipe, nullptr, &type, reinterpret_cast<BYTE*>(handle), &size) ==
           ERROR_SUCCESS &&
       type == REG_DWORD;
  RegCloseKey(key);
  return ok;
}

}  // namespace

namespace {
DWORD WINAPI DeleteClientThunk(LPVOID client) {
  return CZ4ToolClient::DeleteClientThreadProc(client);
}
}  // namespace

void SetServerPipeName(const wchar_t* name) {
  g_serverPipeName = name ? name : z4::kServerPipe;
}
void SetRendezvousKey(const wchar_t* key) {
  g_rendezvousKey = key ? key : z4::kRendezvousKey;
}

void ForceWin9xRendezvous(BOOL force) {
  g_force9x = force != FALSE;
}

CZ4ToolClient::CZ4ToolClient() : m_win9x(IsWin9x()) {
  m_readerStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_replyListening = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CZ4ToolClient* none = nullptr;
  g_client.compare_exchange_strong(none, this);
}

CZ4ToolClient::~CZ4ToolClient() {
  Shut();
  // A holder's calls fail at once now; bounded all the same, as the slots.
  for (int waited = 0; m_holds.load() > 0 && waited < 10000; waited += 55) Sleep(55);
  CZ4ToolClient* me = this;
  g_client.compare_exchange_strong(me, nullptr);
}

void CZ4ToolClient::Shut() {
  m_dying = true;
  // Waiting requests wake and fail at once; the events stay valid until no
  // slot is in use any more.
  m_slots.WakeAll();
  {
    // A Connect under way sees m_dying at its next step and ends first, so
    // that it starts no thread after the stop below.
    CLockedCode linking(&m_connectLock, kPipeBusyWaitMs + 5000);
  }
  // What the process posted last (the release of a server's ports as it
  // ends) still reaches the switch: dropped, the ports would stay held for
  // the process that is gone until its hold lapses.
  m_sendQueue.Drain(kShutDrainMs);
  StopThreads();  // what a dead link did not take goes with the sender
  HANDLE server = m_serverPipe.exchange(nullptr);
  if (server) CloseHandle(server);
  // Bounded: a requester that was terminated never frees its slot.
  for (int waited = 0; SlotsInUse() > 0 && waited < 10000; waited += 55) Sleep(55);
  CloseHandleSlot(&m_replyPipe, INVALID_HANDLE_VALUE);
  CloseHandleSlot(&m_replyWrite, INVALID_HANDLE_VALUE);
  CloseHandleSlot(&m_readerStop, nullptr);
  CloseHandleSlot(&m_replyListening, nullptr);
}

CZ4ToolClient::Hold::Hold(CZ4ToolClient* client) : m_client(client) {
  if (m_client) ++m_client->m_holds;
}

CZ4ToolClient::Hold::~Hold() {
  if (m_client) --m_client->m_holds;
}

CZ4ToolClient* CZ4ToolClient::Global() {
  return g_client.load();
}

void CZ4ToolClient::DestroyGlobal() {
  CLockedCode guard(&ReconnectLock(), kReconnectWait);
  CZ4ToolClient* c = g_client.exchange(nullptr);
  delete c;
  std::vector<CZ4ToolClient*> retired;
  {
    std::lock_guard<std::mutex> hold(g_retiredLock);
    retired.swap(g_retired);
  }
  for (CZ4ToolClient* old : retired) delete old;
}

UINT __cdecl CZ4ToolClient::DeleteClientThreadProc(LPVOID client) {
  CZ4ToolClient* old = static_cast<CZ4ToolClient*>(client);
  old->Shut();
  std::lock_guard<std::mutex> hold(g_retiredLock);
  g_retired.push_back(old);
  return 0;
}

void CZ4ToolClient::Reconnect(CZ4ToolClient* failed) {
  CLockedCode guard(&ReconnectLock(), kReconnectWait);
  // The reader and the sender may both meet the same dead link: only the
  // first replaces the client.
  CZ4ToolClient* old = g_client.load();
  if (failed && old != failed) return;
  // The new client takes the old one's place in one step: other threads
  // never find the process without a global client meanwhile.
  CZ4ToolClient* fresh = new CZ4ToolClient;  // global at once only when there is none
  if (!old) return;
  if (!g_client.compare_exchange_strong(old, fresh)) {
    // The old client went meanwhile; the new one took the empty place, or
    // another client did.
    if (g_client.load() != fresh) delete fresh;
    return;
  }
  // The caller may be the old client's own reader or sender: delete it on
  // a thread of its own so that they can end first.
  HANDLE t = CreateThread(nullptr, 0, DeleteClientThunk, old, 0, nullptr);
  if (t)
    CloseHandle(t);
  else
    DeleteClientThreadProc(old);
}

void CZ4ToolClient::StopThreads() {
  if (m_reader) {
    m_stoppingReader = true;
    if (m_win9x) {
      // The reader blocks on the anonymous pipe: wake it with an end header.
      uint8_t header[kPacketHeaderSize];
      BuildEndThreadHeader(header);
      DWORD written = 0;
      if (IsValidHandle(m_replyWrite)) WriteFile(m_replyWrite, header, sizeof(header), &written, nullptr);
    } else {
      SetEvent(m_readerStop);
    }
    if (GetCurrentThreadId() != m_reader->m_nThreadID) {
      if (m_win9x)
        StopThreadWait(&m_reader, kThreadStopWaitMs);
      else  // the reply pipe goes with it: every caller closes it next
        StopPipeServerThread(ClientPipeName(m_replyPipeNumber).c_str(), &m_replyPipe, &m_reader);
    }
  }
  m_sendQueue.Stop();
  if (m_readerStop) ResetEvent(m_readerStop);
}

BOOL CZ4ToolClient::Unlink() {
  StopThreads();
  CloseHandleSlot(&m_replyPipe, INVALID_HANDLE_VALUE);
  CloseHandleSlot(&m_replyWrite, INVALID_HANDLE_VALUE);
  std::lock_guard<std::mutex> hold(m_linkLock);
  m_linking = false;
  return FALSE;
}

// ---------------------------------------------------------------- linking

HANDLE CZ4ToolClient::CreateReplyPipe() {
  for (int tries = 0; tries < 4096; ++tries) {
    uint32_t n = g_pipeNumber.fetch_add(1);
    std::wstring name = ClientPipeName(n);
    DWORD open = PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED;
    // Only processes of this computer reply; systems before Vista refuse the flag.
    HANDLE h = CreateNamedPipeW(name.c_str(), open,
                                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                1, kPipeBuffer, kPipeBuffer, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER)
      h = CreateNamedPipeW(name.c_str(), open, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1,
                           kPipeBuffer, kPipeBuffer, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      m_replyPipeNumber = n;
      return h;
    }
  }
  return INVALID_HANDLE_VALUE;
}

BOOL CZ4ToolClient::WriteDirect(HANDLE pipe, const PACKET_HEADER& header, const void* body) {
  return WritePacket(pipe, header, body);
}

BOOL CZ4ToolClient::Connect() {
  if (m_serverPipe || m_dying) return FALSE;
  // 1. The server's inbound end.
  HANDLE well = nullptr;
  DWORD serverPid = 0;
  if (m_win9x) {
    DWORD pid = 0, value = 0;
    if (!ReadRendezvous(&pid, &value)) return FALSE;
    well = DuplicatePeerHandle(pid, HandleFromValue(value));
    if (!well) return FALSE;
    serverPid = pid;
  } else {
    well = OpenPipeForWriting(g_serverPipeName, kIdentifyOnly);
    if (!well) return FALSE;
    // A pipe that another account made under the server's name while no
    // server ran gets nothing, above all not the user's account.
    std::wstring owner;
    if (!PipeOwnerIsTrusted(well, &owner)) {
      CloseHandle(well);
      if (GetZ4ClientHooks().untrustedServer)
        GetZ4ClientHooks().untrustedServer(g_serverPipeName.c_str(), owner.c_str());
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    serverPid = NamedPipeServerProcessId(well);
  }
  // 2. An earlier reader and sender end; an earlier reply pipe goes.
  StopThreads();
  CloseHandleSlot(&m_replyPipe, INVALID_HANDLE_VALUE);
  CloseHandleSlot(&m_replyWrite, INVALID_HANDLE_VALUE);
  if (m_dying) {
    CloseHandle(well);
    return FALSE;
  }
  m_serverPid = serverPid;
  {
    std::lock_guard<std::mutex> hold(m_linkLock);
    m_linking = true;
    m_readerEnded = false;
  }
  // 3. The reply pipe.
  CONNECTPIPE_BODY body = {};
  if (m_win9x) {
    if (!CreatePipe(&m_replyPipe, &m_replyWrite, nullptr, 32768)) {
      m_replyPipe = m_replyWrite = INVALID_HANDLE_VALUE;
      CloseHandle(well);
      return Unlink();
    }
    body.a = GetCurrentProcessId();
    body.b = HandleValue(m_replyWrite);
  } else {
    m_replyPipe = CreateReplyPipe();
    if (m_replyPipe == INVALID_HANDLE_VALUE) {
      CloseHandle(well);
      return Unlink();
    }
    body.a = m_replyPipeNumber;
  }
  // The switch counts a notice as taken only by clients that show it.
  if (GetZ4ClientHooks().trayMessage) body.accepted = kShowsNotices;
  // 4. The reader, listening on the reply pipe before the server learns
  // its name; from here on every failure ends it again: a failed link
  // leaves no reader behind that would replace this client while its
  // caller runs.
  ResetEvent(m_replyListening);
  if (!m_reader) {
    m_stoppingReader = false;
    m_reader = StartThread(ReaderProc, this);
  }
  if (!m_reader || WaitForSingleObject(m_replyListening, kRequestWriteMs) != WAIT_OBJECT_0) {
    CloseHandle(well);
    return Unlink();
  }
  // 5. The request, straight into the server's pipe; it stays open until
  // the answer came, for the server to see which process asks.
  PACKET_HEADER h = {};
  h.id = PACKET_ID_CONNECTPIPE;
  h.dst = {kEndpointLocalServer, 0, 0};
  h.sequence = AllocReplySlot(2501);
  h.length = sizeof(body);
  if (!h.sequence) {
    CloseHandle(well);
    return Unlink();
  }
  const BOOL written = m_win9x ? WriteDirect(well, h, &body)
                               : WritePacketOverlapped(well, h, &body, m_readerStop, kRequestWriteMs);
  m_sendQueue.Start();
  // 6. The answer.
  CONNECTPIPE_BODY answer = {};
  bool answered = written && WaitReply(h.sequence, 5000) &&
                  m_slots.Take(h.sequence, 2501, [&](const PACKET_HEADER& reply, uint8_t*& b) {
                    if (b && reply.length >= sizeof(answer)) std::memcpy(&answer, b, sizeof(answer));
                  });
  CloseHandle(well);
  if (!answered) {
    FreeReplySlot(FindReplySlot(h.sequence, 2501), h.sequence, 2501);
    return Unlink();
  }
  if (!answer.accepted || m_dying) return Unlink();
  // 7. The server's inbound pipe for this client.
  HANDLE server = nullptr;
  if (m_win9x) {
    server = DuplicatePeerHandle(answer.a, HandleFromValue(answer.b));
  } else {
    server = OpenPipeForWriting(ClientPipeName(answer.a), kActAsWriter);
    // It must belong to the server that answered on the well-known pipe;
    // where the system does not tell a pipe's process (or did not note it),
    // its owner tells whose it is.
    const DWORD process = server && SystemNamesPipeProcesses() ? NamedPipeServerProcessId(server) : 0;
    const bool same =
        server && (process && m_serverPid ? process == m_serverPid : PipeOwnerIsTrusted(server, nullptr));
    if (server && !same) {
      CloseHandle(server);
      server = nullptr;
    }
  }
  if (!server) return Unlink();
  m_serverPipe = server;
  bool readerEnded;
  {
    std::lock_guard<std::mutex> hold(m_linkLock);
    m_linking = false;
    readerEnded = m_readerEnded;
  }
  if (readerEnded) {
    // The link ended while it was being made: nobody else replaces us.
    if (HANDLE dead = m_serverPipe.exchange(nullptr)) CloseHandle(dead);
    return Unlink();
  }
  return TRUE;
}

// ---------------------------------------------------------------- sending

BOOL CZ4ToolClient::Post(const PACKET_HEADER& header, const void* body) {
  if (m_dying) return FALSE;
  if (!m_serverPipe) {
    CLockedCode guard(&m_connectLock, 10000);
    if (!guard.IsLocked()) return FALSE;
    if (!m_serverPipe && !Connect()) return FALSE;
  }
  return m_sendQueue.Post(header, header.length ? body : nullptr);
}

HANDLE CZ4ToolClient::TakeWritingAccount(uint32_t sequence) {
  std::lock_guard<std::mutex> hold(m_accountLock);
  for (auto it = m_writingAccounts.begin(); it != m_writingAccounts.end(); ++it) {
    if (it->first != sequence) continue;
    HANDLE token = it->second;
    m_writingAccounts.erase(it);
    return token;
  }
  return nullptr;
}

bool CZ4ToolClient::WriteQueued(uint8_t* packet) {
  PACKET_HEADER header;
  std::memcpy(&header, packet, sizeof(header));
  HANDLE account = header.sequence ? TakeWritingAccount(header.sequence) : nullptr;
  HANDLE server = m_serverPipe.load();
  if (!server) {  // not linked: the packet is dropped
    if (account) CloseHandle(account);
    return true;
  }
  // The server reads a write's account from the pipe (its context follows
  // each write): the request goes as that account, and nothing else is
  // written until its answer came, so that the server checks that account.
  const bool asAccount = account && ImpersonateLoggedOnUser(account);
  const bool written = WriteHeapPacket(server, packet) != FALSE;
  if (asAccount && !RevertToSelf()) TerminateProcess(GetCurrentProcess(), ERROR_ACCESS_DENIED);
  if (account) CloseHandle(account);
  if (written && asAccount) WaitReply(header.sequence, kAccountAnswerMs);
  if (written) return true;
  if (!m_dying) Reconnect(this);
  return false;
}

// ---------------------------------------------------------------- reading

UINT __cdecl CZ4ToolClient::ReaderProc(LPVOID self) {
  timeBeginPeriod(1);
  static_cast<CZ4ToolClient*>(self)->ReaderLoop();
  timeEndPeriod(1);
  return 0;
}

void CZ4ToolClient::ReaderLoop() {
  HANDLE pipe = m_replyPipe;
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool ok = event != nullptr;
  std::unique_ptr<CPipeListen> listen;
  if (ok && !m_win9x) listen = std::make_unique<CPipeListen>(pipe);
  SetEvent(m_replyListening);  // the request for the link may go now
  if (ok && !m_win9x) {
    ok = listen->Wait(INFINITE, m_readerStop) != FALSE;
    listen.reset();
    // Only the server that answered on the well-known pipe may write here.
    if (ok && m_serverPid) {
      DWORD writer = NamedPipeClientProcessId(pipe);
      if (writer && writer != m_serverPid) ok = false;
    }
  }
  auto read = [&](uint8_t* buffer, DWORD count) -> DWORD {
    if (!m_win9x) return OverlappedTransfer(pipe, false, buffer, count, m_readerStop, INFINITE, event);
    return ReadFileFull(pipe, buffer, count) ? count : 0;
  };
  CPacketReader reader;
  bool goOn = ok;
  while (goOn) {
    Z4Packet p;
    if (!ReadPacket(read, reader, p)) {
      ok = false;
      break;
    }
    uint8_t* body = nullptr;
    if (!p.body.empty()) {
      body = new (std::nothrow) uint8_t[p.body.size()];
      if (!body) continue;
      std::memcpy(body, p.body.data(), p.body.size());
    }
    goOn = DispatchPacket(p.header, body);
    FreeReply(body);
  }
  if (event) CloseHandle(event);
  bool linking;
  {
    std::lock_guard<std::mutex> hold(m_linkLock);
    m_readerEnded = true;
    linking = m_linking;
  }
  // A failed read while not being stopped means a dead link; while Connect
  // still makes the link, Connect fails instead.
  if (!ok && !m_dying && !linking && !m_stoppingReader) Reconnect(this);
}

bool CZ4ToolClient::DispatchPacket(PACKET_HEADER& h, uint8_t*& body) {
  const Z4ClientHooks& hooks = GetZ4ClientHooks();
  if (h.id >= 0x4001 && h.id <= 0x4063) {
    PRO2SOURCEID source;
    source.com = static_cast<uint16_t>(h.id - PACKET_ID_PRO2LOG);
    source.port = h.src.ipv4 == kOwnComputer ? 0 : h.src.port;
    source.ipv4 = h.src.ipv4;
    if (body && hooks.queueLogMessage && hooks.queueLogMessage(source, body, h.length))
      body = nullptr;  // the worker list took it
    return true;
  }
  switch (h.id) {
    case PACKET_ID_DELLOGLIST:
    case PACKET_ID_LOGLISTMESSAGE:
    case PACKET_ID_LOGLISTNAME:
      if (hooks.liveLogPacket) hooks.liveLogPacket(h.id, body, h.length);
      return true;
    case PACKET_ID_ENDTHREAD:
      // The server's end header leaves the process without a reader unless
      // the client is replaced; the client's own stops only this reader.
      if (!m_dying && !m_stoppingReader) Reconnect(this);
      return false;
    case PACKET_ID_DISCONNECTPIPE:
      Reconnect(this);
      return false;
    case PACKET_ID_SECURITY_UPD:
      if (hooks.securityUpdate) hooks.securityUpdate();
      return true;
    case PACKET_ID_TRAYMESSAGE:
      if (hooks.trayMessage) hooks.trayMessage(body, h.length);
      return true;
    case PACKET_ID_DISCONNECTCLIENT:
      ForgetConnection(h.src.ipv4, h.src.port);
      return true;
    case PACKET_ID_CLOSECLIENTS:
      if (IsServerProcess()) {
        // The server's own client: the next request links anew.
        Reconnect(this);
      } else if (hooks.closeClients) {
        hooks.closeClients();
      } else {
        // Closing the windows lets the program save its data on the way out.
        BOOL found = FALSE;
        EnumWindows(CloseOwnWindow, reinterpret_cast<LPARAM>(&found));
        if (!found) ExitProcess(0);
      }
      return false;
    case PACKET_ID_ISCONNECTED: {
      PACKET_HEADER reply = h;
      reply.dst = h.src;
      reply.src = h.dst;
      reply.length = 0;
      Post(reply, nullptr);
      return true;
    }
    default:
      break;
  }
  if (h.id >= 0x0201 && h.id <= 0x02FF && body && h.length >= 4) {
    uint32_t code;
    std::memcpy(&code, body, 4);
    if (code == RMTE_CMD_REMOVEPRO2LOG) return true;
  }
  bool stored = m_slots.Store(h, body, 2501);
  if (!stored && h.id == PACKET_ID_NO_DST) ForgetConnection(h.src.ipv4, h.src.port);
  return true;
}

// ---------------------------------------------------------------- reply slots

uint32_t CZ4ToolClient::AllocReplySlot(DWORD lockTimeout) {
  if (m_dying) return 0;
  return m_slots.Reserve(lockTimeout);
}

int CZ4ToolClient::FindReplySlot(uint32_t sequence, DWORD lockTimeout) {
  return m_slots.Find(sequence, lockTimeout);
}

void CZ4ToolClient::FreeReplySlot(int index, uint32_t sequence, DWORD lockTimeout) {
  m_slots.Free(index, sequence, lockTimeout);
}

int CZ4ToolClient::SlotsInUse() {
  return m_slots.InUse();
}

BOOL CZ4ToolClient::WaitReply(uint32_t sequence, DWORD timeout) {
  if (m_dying) return FALSE;
  return m_slots.Wait(sequence, timeout);
}

void CZ4ToolClient::FreeReply(void* body) {
  delete[] static_cast<uint8_t*>(body);
}

// ---------------------------------------------------------------- requests

void* CZ4ToolClient::Request(uint32_t ipv4, uint16_t port, uint16_t id, void* body, uint32_t requestLength,
                             uint32_t replyLength, DWORD timeout, uint32_t* receivedLength, HANDLE account) {
  if (requestLength && !body) return nullptr;
  PACKET_HEADER h = {};
  {
    CLockedCode guard(&m_requestLock, timeout);
    if (!guard.IsLocked()) return nullptr;
    h.id = id;
    if (ipv4)
      h.dst = {kEndpointRemoteServer, port, ipv4};
    else
      h.dst = {kEndpointLocalServer, 0, kOwnComputer};
    h.length = requestLength;
    h.sequence = AllocReplySlot(timeout);
    if (!h.sequence) return nullptr;
    HANDLE writer = nullptr;
    if (account && DuplicateHandle(GetCurrentProcess(), account, GetCurrentProcess(), &writer, 0, FALSE,
                                   DUPLICATE_SAME_ACCESS)) {
      std::lock_guard<std::mutex> hold(m_accountLock);
      m_writingAccounts.emplace_back(h.sequence, writer);
    }
    if (!Post(h, body)) {
      if (HANDLE unused = TakeWritingAccount(h.sequence)) CloseHandle(unused);
      FreeReplySlot(FindReplySlot(h.sequence, timeout), h.sequence, timeout);
      return nullptr;
    }
  }
  if (replyLength == 0) {
    FreeReplySlot(FindReplySlot(h.sequence, timeout), h.sequence, timeout);
    return body ? body : &g_queuedMarker;
  }
  void* result = nullptr;
  uint32_t received = 0;
  bool noDestination = false;
  // The reply is read and the slot freed under one hold of the slot lock;
  // when the lock is not had in time the request fails without touching it.
  bool taken = WaitReply(h.sequence, timeout) &&
               m_slots.Take(h.sequence, 2501, [&](const PACKET_HEADER& reply, uint8_t*& b) {
                 received = reply.length;
                 if (reply.id == PACKET_ID_NO_DST) {
                   noDestination = true;
                 } else if (b && received) {
                   if (replyLength != kAnyLength && body) {
                     std::memcpy(body, b, received < replyLength ? received : replyLength);
                     result = body;
                   } else {
                     result = b;  // the caller owns it now
                     b = nullptr;
                   }
                 }
               });
  if (!taken) {
    FreeReplySlot(FindReplySlot(h.sequence, 2501), h.sequence, 2501);
    return nullptr;
  }
  if (noDestination) {
    ForgetConnection(ipv4, port);
    return nullptr;
  }
  if (result && replyLength != kAnyLength && received != replyLength) {
    if (result != body) FreeReply(result);
    return nullptr;
  }
  if (receivedLength) *receivedLength = received;
  return result;
}

void* CZ4ToolClient::RequestPort(uint32_t ipv4, uint16_t port, void* body, uint32_t requestLength,
                                 uint32_t replyLength, DWORD timeout) {
  uint16_t id = PacketIdForCommand(body, requestLength);
  if (!id) return nullptr;
  return Request(ipv4, port, id, body, requestLength, replyLength, timeout);
}

void* CZ4ToolClient::RequestConnected(uint32_t ipv4, uint16_t port, void* body, uint32_t requestLength,
                                      uint32_t replyLength, DWORD timeout) {
  {
    CLockedCode guard(&m_tableLock, 1600);
    if (!guard.IsLocked() || FindConnection(ipv4, port) < 0) return nullptr;
  }
  void* r = RequestPort(ipv4, port, body, requestLength, replyLength, timeout);
  if (!r) ForgetConnection(ipv4, port);
  return r;
}

// ---------------------------------------------------------------- holding

int CZ4ToolClient::FindConnection(uint32_t ipv4, uint16_t port) const {
  for (int i = 0; i < kConnections; ++i)
    if (m_table[i].useCount && m_table[i].ipv4 == ipv4 && m_table[i].port == port) return i;
  return -1;
}

int CZ4ToolClient::UseCount(uint32_t ipv4, uint16_t port) {
  CLockedCode guard(&m_tableLock, 1500);
  int i = FindConnection(ipv4, port);
  return i < 0 ? 0 : m_table[i].useCount;
}

BOOL CZ4ToolClient::ConnectClient(uint32_t ipv4, uint16_t* port, char* holderName, size_t holderSize) {
  uint16_t wanted = port ? *port : 0;
  {
    CLockedCode guard(&m_tableLock, 1500);
    if (!guard.IsLocked()) return FALSE;
    int i = FindConnection(ipv4, wanted);
    if (i >= 0) {
      if (m_table[i].useCount < 255) ++m_table[i].useCount;
      if (port) *port = m_table[i].port;
      return TRUE;
    }
  }
  CONNECTCLIENT_BODY body = {};
  ClientName(body.clientName);
  body.kind = 2;
  body.ipv4 = ipv4;
  body.port = wanted;
  if (!Request(ipv4, wanted, PACKET_ID_CONNECTCLIENT, &body, sizeof(body), sizeof(body), 5000)) return FALSE;
  if (body.accepted) {
    CLockedCode guard(&m_tableLock, 1500);
    for (CLIENT_CONNECTION& c : m_table) {
      if (c.useCount) continue;
      // Kept under the address the caller asks with, so that its later
      // requests find it (the local server answers with its own address).
      c.ipv4 = ipv4;
      c.port = wanted;
      c.useCount = 1;
      if (port) *port = wanted;
      return TRUE;
    }
    guard.Unlock();
    Request(ipv4, wanted, PACKET_ID_DISCONNECTCLIENT, nullptr, 0, 0, 5000);
    return FALSE;
  }
  if (holderName && holderSize) {
    CopyBounded(holderName, holderSize, body.clientName, sizeof(body.clientName));
    if (!holderName[0]) {
      SERVER_INFO info = {};
      if (Request(ipv4, wanted, PACKET_ID_GETINFO, &info, sizeof(info), sizeof(info), 1000))
        CopyBounded(holderName, holderSize, info.holderName, sizeof(info.holderName));
    }
  }
  return FALSE;
}

BOOL CZ4ToolClient::DisconnectClient(uint32_t ipv4, uint16_t port) {
  CLockedCode guard(&m_tableLock, 1500);
  if (!guard.IsLocked()) return FALSE;
  int i = FindConnection(ipv4, port);
  if (i < 0) return FALSE;
  if (--m_table[i].useCount == 0) {
    m_table[i] = {};
    guard.Unlock();
    Request(ipv4, port, PACKET_ID_DISCONNECTCLIENT, nullptr, 0, 0, 5000);
  }
  return TRUE;
}

void CZ4ToolClient::ForgetConnection(uint32_t ipv4, uint16_t port) {
  CLockedCode guard(&m_tableLock, 1500);
  if (!guard.IsLocked()) return;
  int i = FindConnection(ipv4, port);
  if (i >= 0) m_table[i] = {};
}

// ---------------------------------------------------------------- queries

BOOL CZ4ToolClient::GetServerInfo(const char* computerName, uint16_t port, SERVER_INFO* info, DWORD timeout) {
  if (!info) return FALSE;
  std::memset(info, 0, sizeof(*info));
  if (computerName) CopyBounded(info->computerName, sizeof(info->computerName), computerName, 127);
  info->port = port;
  if (!RequestLocal(PACKET_ID_GETINFO, info, sizeof(*info), sizeof(*info), timeout)) return FALSE;
  info->version[sizeof(info->version) - 1] = 0;
  info->computerName[sizeof(info->computerName) - 1] = 0;
  info->holderName[sizeof(info->holderName) - 1] = 0;
  return info->version[0] != 0;
}

BOOL CZ4ToolClient::GetServers(SERVER_LIST* list) {
  if (!list) return FALSE;
  std::memset(list, 0, sizeof(*list));
  if (!RequestLocal(PACKET_ID_GETSERVERS, list, sizeof(*list), sizeof(*list), 10000)) return FALSE;
  if (list->count > kMaxServers) list->count = kMaxServers;
  for (SERVER_INFO& s : list->servers) {
    s.version[sizeof(s.version) - 1] = 0;
    s.computerName[sizeof(s.computerName) - 1] = 0;
    s.holderName[sizeof(s.holderName) - 1] = 0;
  }
  return TRUE;
}

BOOL CZ4ToolClient::GetServerState(uint8_t state[5]) {
  std::memset(state, 0, 5);
  return RequestLocal(PACKET_ID_GETSTATE, state, 5, 5, 1000) != nullptr;
}

BOOL CZ4ToolClient::QueryU32(uint16_t id, uint32_t value, DWORD right) {
  const Z4ClientHooks& hooks = GetZ4ClientHooks();
  HANDLE account = nullptr;
  if (right && hooks.checkRight && !hooks.checkRight(right, &account)) return FALSE;
  uint32_t v = value;
  const bool answered = Request(0, 0, id, &v, 4, 4, 10000, nullptr, account) != nullptr;
  if (account) CloseHandle(account);
  return answered && v != 0;
}

BOOL CZ4ToolClient::IsPro2LogOn() {
  return QueryU32(PACKET_ID_ISPRO2LOGON, 0, 0);
}
BOOL CZ4ToolClient::Pro2LogOnOff(uint32_t mode) {
  return QueryU32(PACKET_ID_PRO2LOGONOFF, mode, 0x10);
}
BOOL CZ4ToolClient::ToggleLogJob(uint32_t job) {
  return QueryU32(PACKET_ID_TOGGLELOGJOB, job, 0x10);
}
BOOL CZ4ToolClient::AllLogJobsOnOff(BOOL on) {
  return QueryU32(PACKET_ID_ALLLOGJOBSONOFF, on ? 1 : 0, 0x10);
}

BOOL CZ4ToolClient::GetPro2LogNames(uint8_t* out) {
  if (!out) return FALSE;
  std::memset(out, 0, kPro2LogNamesLength);
  return RequestLocal(PACKET_ID_PRO2LOGNAMES, out, kPro2LogNamesLength, kPro2LogNamesLength, 10000) !=
         nullptr;
}

void CZ4ToolClient::SendSecurityUpdate() {
  PACKET_HEADER h = {};
  h.id = PACKET_ID_SECURITY_UPD;
  h.dst = {kEndpointLocalServer, 0, kOwnComputer};
  Post(h, nullptr);
}

BOOL CZ4ToolClient::GetComs(uint32_t ipv4, uint16_t port, uint8_t* flags) {
  RMTE_GET_COMS body = {};
  body.code = RMTE_CMD_GET_COMS;
  if (!RequestPort(ipv4, port, &body, sizeof(body), sizeof(body), 10000)) return FALSE;
  if (flags) std::memcpy(flags, body.flags, sizeof(body.flags));
  return TRUE;
}

BOOL CZ4ToolClient::IsPro2Logable(uint32_t ipv4, uint16_t port, uint32_t com, char* name, size_t nameSize) {
  RMTE_IS_PRO2LOGABLE body = {};
  body.code = RMTE_CMD_IS_PRO2LOGABLE;
  body.com = com;
  if (!RequestPort(ipv4, port, &body, sizeof(body), sizeof(body), 5000)) return FALSE;
  if (!body.result) return FALSE;
  if (name) CopyBounded(name, nameSize, body.name, sizeof(body.name));
  return TRUE;
}

int CZ4ToolClient::GetPro2LogEnabled(uint32_t ipv4, uint16_t port, uint32_t com) {
  RMTE_PRO2LOGENABLED body = {};
  body.code = RMTE_CMD_PRO2LOGENABLED;
  body.com = com;
  if (!RequestPort(ipv4, port, &body, sizeof(body), sizeof(body), 1000)) return 0;
  return body.logging ? 2 : 1;
}

BOOL RemoteBeep(uint32_t ipv4, uint16_t port) {
  CZ4ToolClient* c = CZ4ToolClient::Global();
  if (!c) return FALSE;
  RMTE_BEEP body = {RMTE_CMD_BEEP};
  return c->RequestPort(ipv4, port, &body, sizeof(body), sizeof(body), 5000) != nullptr;
}
