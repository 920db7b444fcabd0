/*
 * Connects to the switch as a client process would and lets tests exchange packets over the link.
 * Both ways in, a named reply pipe or duplicated anonymous handles, end in FinishConnect, which
 * opens the output side and starts the reader thread. Request files its sequence number, posts the
 * packet and sleeps until ReadLoop stores the answer under that number; other packets wait in a
 * queue for NextUnsolicited, and keep-alives are answered in the thread itself. One mutex guards
 * what the reader shares with callers, another guards the output handle and keeps packets whole.
 */
#include "tests/server/support/PipeTestClient.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "server/rules/SwitchRules.h"
#include "server/switch/LinkIo.h"

namespace {
std::atomic<uint32_t> g_number{0};
std::atomic<uint32_t> g_sequence{0};

std::wstring PipeName(const std::wstring& base, uint32_t n) {
  return GetClientPipeName(n, base);
}

// One packet of a pipe read with overlapped I/O (a named reply pipe) or
// with blocking reads (an anonymous one).
bool ReadOne(HANDLE pipe, bool overlapped, PACKET_HEADER* h, std::vector<uint8_t>* body) {
  CPacketReader reader(MaxBodyLength);
  Z4Packet p;
  auto step = [&](uint8_t* buffer, DWORD count) -> DWORD {
    // No time limit: the read ends with data or with the pipe, which is why Drop has to cut the
    // pipe before it joins the reader.
    if (overlapped) return OverlappedTransfer(pipe, false, buffer, count, nullptr, INFINITE);
    DWORD got = 0;
    return ReadFile(pipe, buffer, count, &got, nullptr) ? got : 0;
  };
  if (!ReadPacket(step, reader, p)) return false;
  *h = p.header;
  *body = std::move(p.body);
  return true;
}
}  // namespace

CPipeTestClient::~CPipeTestClient() {
  Drop();
}

void CPipeTestClient::Drop() {
  {
    // Waits for a Post in progress, which would otherwise write to a closed handle.
    std::lock_guard<std::mutex> lock(m_writeMutex);
    if (m_out != INVALID_HANDLE_VALUE) CloseHandle(m_out);
    m_out = INVALID_HANDLE_VALUE;
  }
  // With our input gone the switch ends the link and closes our reply pipe,
  // which ends the reader; a named reply pipe is also cut here.
  if (m_reply != INVALID_HANDLE_VALUE) DisconnectNamedPipe(m_reply);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A reader held by StopReading must be let go, or the join below would never return.
    m_paused = false;
  }
  m_changed.notify_all();
  if (m_reader.joinable()) m_reader.join();
  if (m_reply != INVALID_HANDLE_VALUE) CloseHandle(m_reply);
  m_reply = INVALID_HANDLE_VALUE;
}

bool CPipeTestClient::Connect(const std::wstring& pipeName, DWORD timeoutMs) {
  // Our own reply pipe, with a number the switch does not hand out.
  uint32_t n = 0x40000000u | ((GetCurrentProcessId() & 0x3FFF) << 16) | (++g_number & 0xFFFF);
  // n is the mark 0x40000000, 14 bits of the process id and a 16-bit counter: process 0x1234 gives
  // 0x52340001 for its first client.
  HANDLE reply = CreateNamedPipeW(PipeName(pipeName, n).c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                  PIPE_TYPE_BYTE, 1, 65536, 65536, 0, nullptr);
  if (reply == INVALID_HANDLE_VALUE) return false;
  // Listening before the switch learns its name, as the program's client:
  // the switch takes only a pipe of the process that asked.
  auto listen = std::make_unique<CPipeListen>(reply);
  HANDLE wk = INVALID_HANDLE_VALUE;
  DWORD start = GetTickCount();
  while (GetTickCount() - start < timeoutMs) {
    wk = CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (wk != INVALID_HANDLE_VALUE) break;
    // Busy means the pipe exists but has no free instance, so waiting on it works; any other
    // error, such as a pipe not made yet, just gets a short pause.
    if (GetLastError() == ERROR_PIPE_BUSY)
      WaitNamedPipeW(pipeName.c_str(), 200);
    else
      Sleep(10);
  }
  if (wk == INVALID_HANDLE_VALUE) {
    CloseHandle(reply);
    return false;
  }
  PACKET_HEADER h{};
  h.id = PACKET_ID_CONNECTPIPE;
  h.dst.id = kEndpointLocalServer;
  h.sequence = ++g_sequence;
  h.length = sizeof(CONNECTPIPE_BODY);
  CONNECTPIPE_BODY b{n, 0, showsNotices ? kShowsNotices : 0};
  // The request's pipe stays open until the answer came: the switch asks
  // it which process wrote the request.
  const bool ok = WritePacket(wk, h, &b) && listen->Wait(timeoutMs, nullptr);
  listen.reset();
  if (!ok) {
    CloseHandle(wk);
    CloseHandle(reply);
    return false;
  }
  // FinishConnect takes over reply: it closes it on failure or keeps it as m_reply. Only wk is
  // still ours to close.
  const bool linked = FinishConnect(reply, true, pipeName);
  CloseHandle(wk);
  return linked;
}

bool CPipeTestClient::ConnectAnonymous(const std::wstring& registryKey) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, registryKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  DWORD pid = 0, hsp = 0, size = sizeof(DWORD);
  RegQueryValueExW(key, L"PID", nullptr, nullptr, reinterpret_cast<BYTE*>(&pid), &size);
  // The query overwrites size with the length it found, so it is set again for the second value.
  size = sizeof(DWORD);
  RegQueryValueExW(key, L"HSP", nullptr, nullptr, reinterpret_cast<BYTE*>(&hsp), &size);
  RegCloseKey(key);
  HANDLE switchWrite = DuplicateHandleFromProcess(pid, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(hsp)));
  if (!switchWrite || switchWrite == INVALID_HANDLE_VALUE) return false;
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, nullptr, 32768)) {
    CloseHandle(switchWrite);
    return false;
  }
  PACKET_HEADER h{};
  h.id = PACKET_ID_CONNECTPIPE;
  h.dst.id = kEndpointLocalServer;
  h.sequence = ++g_sequence;
  h.length = sizeof(CONNECTPIPE_BODY);
  // Process id and handle value together let the switch duplicate the write end into itself; a
  // handle value means nothing outside its process.
  CONNECTPIPE_BODY b{GetCurrentProcessId(), static_cast<uint32_t>(reinterpret_cast<UINT_PTR>(w)),
                     showsNotices ? kShowsNotices : 0};
  bool ok = WritePacket(switchWrite, h, &b);
  CloseHandle(switchWrite);
  if (!ok) {
    CloseHandle(r);
    CloseHandle(w);
    return false;
  }
  // The switch has its own duplicate of w; ours would keep the pipe alive.
  bool done = FinishConnect(r, false, L"");
  // Not closed before FinishConnect returns, since the switch needs w alive here to duplicate it
  // while it handles the request.
  CloseHandle(w);
  return done;
}

bool CPipeTestClient::FinishConnect(HANDLE replyRead, bool named, const std::wstring& pipeName) {
  PACKET_HEADER a;
  std::vector<uint8_t> body;
  if (!ReadOne(replyRead, named, &a, &body) || body.size() != sizeof(CONNECTPIPE_BODY)) {
    CloseHandle(replyRead);
    return false;
  }
  std::memcpy(&m_answer, body.data(), sizeof(m_answer));
  if (!m_answer.accepted) {
    CloseHandle(replyRead);
    return false;
  }
  HANDLE out;
  // The same answer fields mean different things: a pipe number in a for a named link, a process
  // id in a and a handle value in b for an anonymous one.
  if (named) {
    out = CreateFileW(PipeName(pipeName, m_answer.a).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                      nullptr);
  } else {
    out = DuplicateHandleFromProcess(m_answer.a, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(m_answer.b)));
    if (!out) out = INVALID_HANDLE_VALUE;  // not duplicated
  }
  if (out == INVALID_HANDLE_VALUE) {
    CloseHandle(replyRead);
    return false;
  }
  m_id = a.dst.id;
  m_reply = replyRead;
  m_overlapped = named;
  m_out = out;
  // Started last, as ReadLoop reads m_reply and m_overlapped without a lock. An earlier reader
  // must have been joined by Drop, because assigning over a joinable thread ends the process.
  m_reader = std::thread([this] { ReadLoop(); });
  return true;
}

void CPipeTestClient::ReadLoop() {
  PACKET_HEADER h;
  std::vector<uint8_t> body;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      // The pause is looked at between packets only, so a reader already inside ReadOne still
      // delivers one more packet after StopReading. While paused it answers no keep-alives either.
      m_changed.wait(lock, [this] { return !m_paused; });
    }
    if (!ReadOne(m_reply, m_overlapped, &h, &body)) break;
    if (h.id == PACKET_ID_ISCONNECTED) {
      PACKET_HEADER k = h;
      std::swap(k.dst, k.src);
      k.length = 0;
      Post(k, nullptr);
      continue;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    Z4Packet p{h, std::move(body)};
    body = std::vector<uint8_t>();
    // The first packet of a waiting request's sequence number answers it,
    // never a log message: a linked server's log messages may carry the
    // number of the request that registered the listener, and a later one
    // once replaced the answer before the request woke.
    const bool logMessage = h.id > PACKET_ID_PRO2LOG && h.id <= 0x40FF;
    // A second packet with the same number, or an answer that comes after its request gave up,
    // goes to the unsolicited queue instead of being lost.
    if (!logMessage && m_waiting.count(h.sequence) && !m_answers.count(h.sequence))
      m_answers[h.sequence] = std::move(p);
    else
      m_unsolicited.push_back(std::move(p));
    m_changed.notify_all();
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_broken = true;
  m_changed.notify_all();
}

bool CPipeTestClient::Post(const PACKET_HEADER& h, const void* body) {
  // Callers and the reader's keep-alive replies write to the same pipe; the lock stops two packets
  // from mixing.
  std::lock_guard<std::mutex> lock(m_writeMutex);
  if (m_out == INVALID_HANDLE_VALUE) return false;
  return WritePacket(m_out, h, body);
}

bool CPipeTestClient::Request(PACKET_HEADER h, const void* body, Z4Packet* answer, DWORD timeoutMs) {
  h.sequence = ++g_sequence;
  const DWORD start = GetTickCount();
  char said[160];
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Filed before the packet is sent: an answer can arrive before Post returns, and the reader
    // would otherwise take it for unsolicited.
    m_waiting[h.sequence] = true;
  }
  if (!Post(h, body)) {
    std::lock_guard<std::mutex> lock(m_mutex);
    snprintf(said, sizeof(said), "request %04X not sent: the link is closed", unsigned(h.id));
    m_outcome = said;
    return false;
  }
  std::unique_lock<std::mutex> lock(m_mutex);
  bool got = m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return m_answers.count(h.sequence) > 0 || m_broken; });
  m_waiting.erase(h.sequence);
  auto it = m_answers.find(h.sequence);
  const unsigned long after = GetTickCount() - start;
  // An answer already stored counts even if the link broke just after; m_broken only picks the
  // words of the message.
  if (!got || it == m_answers.end()) {
    snprintf(said, sizeof(said), "request %04X: %s after %lu ms", unsigned(h.id),
             m_broken ? "the link to the switch broke" : "no answer", after);
    m_outcome = said;
    return false;
  }
  snprintf(said, sizeof(said), "request %04X: answered by %04X with %zu bytes after %lu ms", unsigned(h.id),
           unsigned(it->second.header.id), it->second.body.size(), after);
  m_outcome = said;
  if (answer) *answer = std::move(it->second);
  m_answers.erase(it);
  return true;
}

std::string CPipeTestClient::LastOutcome() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_outcome;
}

bool CPipeTestClient::ReadBlock(const SW_ADDR& server, uint16_t com, uint8_t block, uint8_t out[256],
                                uint16_t* answerId, DWORD timeoutMs) {
  RMTE_Z4BLOCK b{};
  b.code = RMTE_CMD_READZ4BLOCK;
  b.handle = com;
  b.addr.block = block;
  b.addr.timeLimit = 2000;
  PACKET_HEADER h{};
  h.id = static_cast<uint16_t>(PACKET_ID_COM + com);
  h.dst = server;
  h.length = sizeof(b);
  Z4Packet a;
  if (!Request(h, &b, &a, timeoutMs)) return false;
  // Handed out before the checks, so a caller can see which id came back even when the call
  // returns false.
  if (answerId) *answerId = a.header.id;
  if (a.header.id != h.id || a.body.size() != sizeof(b)) return false;
  std::memcpy(&b, a.body.data(), sizeof(b));
  if (!b.result) return false;
  std::memcpy(out, b.block, 256);
  return true;
}

bool CPipeTestClient::WriteBlock(const SW_ADDR& server, uint16_t com, uint8_t block,
                                 const uint8_t data[256]) {
  RMTE_Z4BLOCK b{};
  b.code = RMTE_CMD_WRITEZ4BLOCK;
  b.handle = com;
  b.addr.block = block;
  b.addr.timeLimit = 3000;
  std::memcpy(b.block, data, 256);
  PACKET_HEADER h{};
  h.id = static_cast<uint16_t>(PACKET_ID_COM + com);
  h.dst = server;
  h.length = sizeof(b);
  Z4Packet a;
  if (!Request(h, &b, &a) || a.body.size() != sizeof(b)) return false;
  return a.body[offsetof(RMTE_Z4BLOCK, result)] == 1;
}

bool CPipeTestClient::AddLogListener(const SW_ADDR& server, uint16_t com, DWORD timeoutMs) {
  RMTE_PRO2LOG b{RMTE_CMD_ADDPRO2LOG, com, 0, 0};
  PACKET_HEADER h{};
  h.id = static_cast<uint16_t>(PACKET_ID_COM + com);
  h.dst = server;
  h.length = sizeof(b);
  Z4Packet a;
  if (!Request(h, &b, &a, timeoutMs) || a.body.size() != sizeof(b)) return false;
  std::memcpy(&b, a.body.data(), sizeof(b));
  // From then on the log messages come through NextUnsolicited, since ReadLoop never takes one as
  // an answer.
  return b.result == 1;
}

bool CPipeTestClient::NextUnsolicited(uint16_t id, Z4Packet* out, DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  auto find = [&]() {
    // Oldest first, and id 0 matches any packet; those that do not match stay queued for later
    // calls.
    for (auto it = m_unsolicited.begin(); it != m_unsolicited.end(); ++it)
      if (id == 0 || it->header.id == id) return it;
    return m_unsolicited.end();
  };
  m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                     [&] { return find() != m_unsolicited.end(); });
  auto it = find();
  if (it == m_unsolicited.end()) return false;
  if (out) *out = std::move(*it);
  m_unsolicited.erase(it);
  return true;
}

void CPipeTestClient::StopReading() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_paused = true;
}

void CPipeTestClient::ResumeReading() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = false;
  }
  m_changed.notify_all();
}

// Needs Winsock already started by the caller. The port is not reserved on return, as both sockets
// are closed by then; 0 means that 100 tries failed.
uint16_t FreeLoopbackPort() {
  // A TCP port the system hands out, kept only when the UDP port of that
  // number can be had too: under Wine a switch's UDP socket (SO_REUSEADDR)
  // shares its number with another switch's, and a switch's TCP listener
  // binds beside an older-protocol server's UDP socket.
  for (int attempt = 0; attempt < 100; ++attempt) {
    SOCKET tcp = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    int len = sizeof(a);
    getsockname(tcp, reinterpret_cast<sockaddr*>(&a), &len);
    SOCKET udp = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    // getsockname has put the chosen port into a, so the UDP bind asks for that very number while
    // the TCP socket still holds it. A port of 0 means that the TCP side got none.
    const bool both = a.sin_port != 0 && bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    closesocket(udp);
    closesocket(tcp);
    if (both) return ntohs(a.sin_port);
  }
  return 0;
}
