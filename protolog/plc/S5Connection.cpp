#include "protolog/plc/S5Connection.h"

#include <mmsystem.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/hosts/HostAddress.h"
#include "foundation/texts/Texts.h"
#include "foundation/threads/TimeLimit.h"
#include "resources/ResourceIds.h"

namespace {
constexpr DWORD kTimeoutError = 1460;  // ERROR_TIMEOUT

// Errors after which the socket is of no further use.
bool IsFatal(DWORD error) {
  switch (error) {
    case WSAENETDOWN:
    case WSAENETUNREACH:
    case WSAENETRESET:
    case WSAECONNABORTED:
    case WSAECONNRESET:
    case WSAENOTCONN:
    case WSAESHUTDOWN:
    case WSAECONNREFUSED:
    case WSAEHOSTDOWN:
    case WSAEHOSTUNREACH:
    case WSASYSNOTREADY:
    case WSANOTINITIALISED:
    case WSASYSCALLFAILURE:
    case WSAHOST_NOT_FOUND:
    case WSANO_RECOVERY:
      return true;
    default:
      return false;
  }
}

timeval TimeoutOf(DWORD ms) {
  timeval tv;
  tv.tv_sec = static_cast<long>(ms / 1000);
  tv.tv_usec = static_cast<long>((ms % 1000) * 1000);
  return tv;
}
}  // namespace

CS5Connection::CS5Connection(const PRO2SPSSETTINGS& settings)
    : m_ipv4(settings.ipv4), m_port{settings.fetchPort, settings.writePort} {
  // The first connection of each side may start at once.
  const DWORD now = timeGetTime();
  m_lastAttempt[kFetchSide] = m_lastAttempt[kWriteSide] = now - kReconnectDelayMs;
}

CS5Connection::~CS5Connection() {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  if (m_socket[kWriteSide] != INVALID_SOCKET) Disconnect(kWriteSide);
  if (m_socket[kFetchSide] != INVALID_SOCKET) Disconnect(kFetchSide);
}

uint64_t CS5Connection::GetLastError() const {
  return uint64_t(m_stage) | (uint64_t(m_wsaError) << 32);
}

BOOL CS5Connection::Record(Side side, uint8_t stage, bool withError, DWORD wsaError) {
  m_wsaError = 0;
  if (withError) {
    m_wsaError = wsaError ? wsaError : kTimeoutError;
    if (IsFatal(m_wsaError)) CloseSide(side);
  }
  m_stage = stage;
  return stage == kS5Success;
}

void CS5Connection::CloseSide(Side side) {
  SOCKET s = m_socket[side];
  if (s == INVALID_SOCKET) return;
  m_socket[side] = INVALID_SOCKET;
  shutdown(s, SD_BOTH);
  closesocket(s);
  WSACleanup();
}

BOOL CS5Connection::Disconnect(Side side) {
  if (m_socket[side] == INVALID_SOCKET) return Record(side, kS5NotConnected);
  CloseSide(side);
  return Record(side, kS5Success);
}

BOOL CS5Connection::Connect(Side side, DWORD timeoutMs, const PRO2SPSSETTINGS& settings) {
  CTimeLimit limit(timeoutMs);
  if (!settings.fetchPartNumber) return Record(side, kS5FetchDisabled);
  if (timeGetTime() - m_lastAttempt[side] < kReconnectDelayMs) return Record(side, kS5Connect);
  CloseSide(side);  // a socket still pending from an attempt that ran out of time
  WSADATA data;
  if (int error = WSAStartup(MAKEWORD(2, 2), &data)) return Record(side, kS5Startup, true, error);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    Record(side, kS5Socket, true, WSAGetLastError());
    WSACleanup();
    return FALSE;
  }
  m_lastAttempt[side] = timeGetTime();
  m_socket[side] = s;
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);

  wchar_t dotted[16];
  swprintf(dotted, 16, L"%u.%u.%u.%u", (m_ipv4 >> 24) & 0xFF, (m_ipv4 >> 16) & 0xFF, (m_ipv4 >> 8) & 0xFF,
           m_ipv4 & 0xFF);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = ResolveIPv4Address(dotted);
  to.sin_port = htons(m_port[side]);
  if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == SOCKET_ERROR) {
    const int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) {
      Record(side, kS5Connect, true, error);
      CloseSide(side);
      return FALSE;
    }
  }
  // Without time left the attempt stays pending on the side's socket.
  const DWORD left = limit.Remaining();
  if (left == 0) return FALSE;
  fd_set writable;
  FD_ZERO(&writable);
  FD_SET(s, &writable);
  timeval tv = TimeoutOf(left);
  const int ready = select(0, nullptr, &writable, nullptr, left == CTimeLimit::kNoLimit ? nullptr : &tv);
  if (ready == 1) return Record(side, kS5Success);
  if (ready == 0)
    Record(side, kS5Connect, true, kTimeoutError);
  else
    Record(side, kS5Wait, true, WSAGetLastError());
  CloseSide(side);
  return FALSE;
}

bool CS5Connection::WaitReady(Side side, bool forWrite, const CTimeLimit& limit, uint8_t timeoutStage) {
  SOCKET s = m_socket[side];
  const DWORD left = limit.Remaining();
  if (left == 0) return Record(side, timeoutStage, true, kTimeoutError);
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval tv = TimeoutOf(left);
  const int ready = select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr,
                           left == CTimeLimit::kNoLimit ? nullptr : &tv);
  if (ready == 1) return true;
  if (ready == 0) return Record(side, timeoutStage, true, kTimeoutError);
  return Record(side, kS5Wait, true, WSAGetLastError());
}

// Sends the whole request; a send that would block or took a part only goes
// on when the socket can take more.
CS5Connection::Sent CS5Connection::SendAll(Side side, const std::vector<uint8_t>& request,
                                           const CTimeLimit& limit) {
  size_t done = 0;
  while (done < request.size()) {
    if (!WaitReady(side, true, limit, kS5Wait)) return Sent::Failed;
    const int n = send(m_socket[side], reinterpret_cast<const char*>(request.data()) + done,
                       static_cast<int>(request.size() - done), 0);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    const int error = WSAGetLastError();
    if (n == SOCKET_ERROR && error == WSAEWOULDBLOCK) continue;
    if (error == WSAECONNRESET && done == 0) return Sent::Reset;
    Record(side, kS5Send, true, error);
    return Sent::Failed;
  }
  return Sent::Done;
}

// Reads exactly one answer. Gone: the controller closed the connection before
// a byte of the answer came.
CS5Connection::Answer CS5Connection::ReadAnswer(Side side, s5::CAnswerReader& answer,
                                                const CTimeLimit& limit) {
  uint8_t buffer[s5::kHeaderSize + 2048];
  while (answer.GetState() == s5::CAnswerReader::State::More) {
    // No answer in time is a send failure; an answer cut short a receive one.
    if (!WaitReady(side, false, limit, answer.Received() ? kS5Receive : kS5Send)) return Answer::Failed;
    const int n = recv(m_socket[side], reinterpret_cast<char*>(buffer),
                       static_cast<int>(std::min(answer.Wanted(), sizeof(buffer))), 0);
    if (n > 0) {
      answer.Feed(buffer, static_cast<size_t>(n));
      continue;
    }
    const int error = n == 0 ? WSAECONNRESET : WSAGetLastError();
    if (n == SOCKET_ERROR && error == WSAEWOULDBLOCK) continue;
    if (answer.Received() == 0 && (n == 0 || error == WSAECONNRESET)) {
      Record(side, kS5Receive, true, WSAECONNRESET);
      return Answer::Gone;
    }
    Record(side, kS5Receive, true, error);
    return Answer::Failed;
  }
  if (answer.GetState() == s5::CAnswerReader::State::Invalid) {
    Record(side, kS5InvalidPacket);
    return Answer::Failed;
  }
  return Answer::Done;
}

// One request and its answer. A connection kept from an earlier operation
// that the controller has meanwhile reset or closed is opened anew and the
// request sent again while time is left. After any failure behind the request
// the side is closed: a late or unread rest of an answer would otherwise be
// taken for the header of the next one.
bool CS5Connection::Exchange(Side side, const PRO2SPSSETTINGS& settings, const std::vector<uint8_t>& request,
                             s5::CAnswerReader& answer, const CTimeLimit& limit) {
  for (;;) {
    const bool kept = m_socket[side] != INVALID_SOCKET;
    // A connection still pending when the time ran out fails as a time-out,
    // never with the stage of an earlier success.
    if (!kept && !Connect(side, limit.Remaining(), settings)) {
      if (m_socket[side] != INVALID_SOCKET) Record(side, kS5Connect, true, kTimeoutError);
      return false;
    }
    if (limit.IsExpired()) return Record(side, kS5Connect, true, kTimeoutError);
    const Sent sent = SendAll(side, request, limit);
    if (sent == Sent::Reset) {
      CloseSide(side);
      if (!limit.IsExpired()) continue;
      Record(side, kS5Send, true, WSAECONNRESET);
      return false;
    }
    if (sent == Sent::Failed) {
      CloseSide(side);
      return false;
    }
    const Answer got = ReadAnswer(side, answer, limit);
    if (got == Answer::Done) return true;
    CloseSide(side);
    if (got == Answer::Gone && kept && !limit.IsExpired()) continue;
    return false;
  }
}

int CS5Connection::Fetch(uint8_t* out, DWORD timeoutMs, const PRO2SPSSETTINGS& settings) {
  CTimeLimit limit(timeoutMs);
  CLockedCode guard(&m_lock, timeoutMs);
  // Without the lock the stage belongs to the operation that holds it.
  if (!guard.IsLocked()) return -1;
  if (limit.IsExpired()) {
    Record(kFetchSide, kS5Wait, true, kTimeoutError);
    return -1;
  }
  const s5::Request request = s5::FetchRequestOf(settings);
  const std::vector<uint8_t> frame = s5::BuildRequest(request);
  // A count the log header cannot hold (only a hand-edited profile has one)
  // is refused as too long a message.
  if (frame.empty()) {
    Record(kFetchSide, kS5Send, true, WSAEMSGSIZE);
    return -1;
  }
  s5::CAnswerReader answer(s5::Op::Fetch, s5::DataBytes(request.areaIndex, request.count));
  if (!Exchange(kFetchSide, settings, frame, answer, limit)) return -1;
  std::memcpy(out, answer.Data(), request.count);
  Record(kFetchSide, kS5Success);
  m_lastAttempt[kFetchSide] = timeGetTime() - kReconnectDelayMs;
  return request.count;
}

BOOL CS5Connection::Write(const uint8_t* data, size_t size, DWORD timeoutMs,
                          const PRO2SPSSETTINGS& settings) {
  CTimeLimit limit(timeoutMs);
  CLockedCode guard(&m_lock, timeoutMs);
  if (!guard.IsLocked()) return FALSE;
  if (limit.IsExpired()) return Record(kWriteSide, kS5Wait, true, kTimeoutError);
  const std::vector<uint8_t> frame = s5::BuildRequest(s5::WriteRequestOf(settings), data, size);
  if (frame.empty()) return Record(kWriteSide, kS5Send, true, WSAEMSGSIZE);
  s5::CAnswerReader answer(s5::Op::Write, 0);
  if (!Exchange(kWriteSide, settings, frame, answer, limit)) return FALSE;
  m_lastAttempt[kWriteSide] = timeGetTime() - kReconnectDelayMs;
  return Record(kWriteSide, kS5Success);
}

CString CS5Connection::FormatErrorText(DWORD stage, DWORD wsaError) {
  CString text;
  if (stage <= kS5InvalidPacket)
    text = LoadResString(stage == kS5Success ? IDS_PLC_SUCCESS : IDS_PLC_FETCH_DISABLED + stage - 1);
  if (wsaError) text += GetErrorText(wsaError);
  return text;
}
