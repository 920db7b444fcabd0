// An independent peer of the switch over its named pipes: every byte it sends
// is laid out here by hand from the packet format's tables (27-byte header,
// its checksum, the bodies), and every byte it receives is taken apart the
// same way. It links no product code: it talks to the switch host process
// with the real server object, bound to the loopback address.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/TestPaths.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kFile = 0x0100;
constexpr uint16_t kConnectPipe = 0xA002;
constexpr uint16_t kConnectClient = 0xA006;
constexpr uint16_t kDisconnectClient = 0xA007;
constexpr uint16_t kGetInfo = 0xA00A;
constexpr uint16_t kGetState = 0xA010;
constexpr uint16_t kIsPro2LogOn = 0xA011;
constexpr uint16_t kIsConnected = 0xB001;
// Unlike the constants above, this is no header id: it goes into the first four bytes of a kFile
// body, and the reply repeats it there.
constexpr uint32_t kGetComs = 0x2023;
constexpr uint16_t kLocalServer = 0xFFFE;
constexpr uint32_t kThisComputer = 0xFFFFFFFF;

// Low byte first: 0xA002 at 0 becomes 02 A0. The buffer must already reach past the field, since
// neither Put16 nor Put32 grows it.
void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t Get32(const Bytes& b, size_t at) {
  // The top byte is cast before the shift because a uint8_t promotes to signed int, and a byte of
  // 0x80 or more moved up 24 bits would land on the sign bit.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// From 1: rotate right by one bit, add the next byte; the checksum byte
// itself (index 2) is left out.
uint8_t Checksum(const uint8_t* h) {
  // For a header that starts 02 A0: 1 rotates to 0x80, plus 0x02 gives 0x82; that rotates to 0x41,
  // plus 0xA0 gives 0xE1. The cast drops both the carry and the bits that the left shift pushes
  // above the byte.
  uint8_t s = 1;
  for (int i = 0; i < 27; ++i) {
    if (i == 2) continue;
    s = static_cast<uint8_t>(((s >> 1) | (s << 7)) + h[i]);
  }
  return s;
}

struct Address {
  uint16_t id = 0;
  uint16_t port = 0;
  uint32_t ipv4 = 0;  // as the four bytes stand on the wire
};

// Lays out id (2 bytes), checksum (1), destination (8), source (8), sequence (4) and body length
// (4), which makes the 27 bytes, then the body. The body is outside the checksum, so damage to it
// would not show there.
Bytes Packet(uint16_t id, Address dst, Address src, uint32_t seq, const Bytes& body) {
  Bytes p(27 + body.size());
  Put16(p, 0, id);
  Put16(p, 3, dst.id);
  Put16(p, 5, dst.port);
  Put32(p, 7, dst.ipv4);
  Put16(p, 11, src.id);
  Put16(p, 13, src.port);
  Put32(p, 15, src.ipv4);
  Put32(p, 19, seq);
  Put32(p, 23, static_cast<uint32_t>(body.size()));
  // Last of the header writes, because the sum runs over the other 26 bytes, body length included.
  p[2] = Checksum(p.data());
  std::memcpy(p.data() + 27, body.data(), body.size());
  return p;
}

struct Received {
  Bytes header;
  Bytes body;
  uint16_t Id() const { return Get16(header, 0); }
  Address Dst() const { return {Get16(header, 3), Get16(header, 5), Get32(header, 7)}; }
  Address Src() const { return {Get16(header, 11), Get16(header, 13), Get32(header, 15)}; }
  uint32_t Seq() const { return Get32(header, 19); }
  uint32_t Length() const { return Get32(header, 23); }
};

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::wstring PipeName(const std::wstring& base, uint32_t n) {
  wchar_t tail[16];
  swprintf(tail, 16, L"%08X", n);
  return base + tail;
}

bool WriteAll(HANDLE h, const Bytes& data) {
  DWORD done = 0;
  return WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &done, nullptr) && done == data.size();
}

// The switch host as its own process: real switch, real server object.
class SwitchHost {
 public:
  SwitchHost() {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // sin_port stays 0, so bind lets the system pick a free port and getsockname reads it back.
    // The socket is then closed so that the host can take the port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(a);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    m_port = ntohs(a.sin_port);
    closesocket(s);
    m_pipe = L"\\\\.\\Pipe\\Z4PEER_PIPE_" + std::to_wstring(GetCurrentProcessId()) + L"_";
    std::wstring dir = Wide(z4test::ScratchDir());
    m_ready = dir + L"\\peer-host.ready";
    m_stop = dir + L"\\peer-host.stop";
    // The ready file is the start signal, so one left by an earlier run must go before the host
    // starts, or the wait below would end at once.
    DeleteFileW(m_ready.c_str());
    DeleteFileW(m_stop.c_str());
    std::wstring exe = Wide(z4test::BinaryPath("server/host/z4switchhost.exe"));
    std::wstring command = L"\"" + exe + L"\" --bind 127.0.0.1 --port " + std::to_wstring(m_port) + L" --pipe \"" +
                           m_pipe + L"\" --ready \"" + m_ready + L"\" --stop \"" + m_stop + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    // CreateProcessW may write into the command line, hence the mutable buffer. On failure
    // m_process stays zeroed and m_started false, which the destructor and SetUp rely on.
    if (!CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &m_process))
      return;
    for (int i = 0; i < 600 && !Exists(m_ready); ++i) Sleep(100);
    m_started = Exists(m_ready);
  }
  // Asks the host to end by making the stop file it was told of, gives it 60 s, and only then
  // kills it, so a hung host cannot hang the test run.
  ~SwitchHost() {
    if (!m_process.hProcess) return;
    HANDLE f = CreateFileW(m_stop.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    if (WaitForSingleObject(m_process.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(m_process.hProcess, 1);
    CloseHandle(m_process.hThread);
    CloseHandle(m_process.hProcess);
  }
  bool Started() const { return m_started; }
  const std::wstring& Pipe() const { return m_pipe; }
  uint16_t Port() const { return m_port; }

 private:
  PROCESS_INFORMATION m_process{};
  std::wstring m_pipe, m_ready, m_stop;
  uint16_t m_port = 0;
  bool m_started = false;
};

SwitchHost* g_host = nullptr;

// One client process's link: its own inbound pipe, the CONNECTPIPE on the
// well-known pipe, then the server's inbound pipe for this client.
class PipeLink {
 public:
  explicit PipeLink(uint32_t number)
      : m_number(number), m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~PipeLink() {
    if (m_out != INVALID_HANDLE_VALUE) CloseHandle(m_out);
    if (m_in != INVALID_HANDLE_VALUE) CloseHandle(m_in);
    CloseHandle(m_event);
  }

  // Writes the given bytes (garbage, then the CONNECTPIPE) to the well-known
  // pipe and returns the answer read from this client's pipe.
  bool Connect(Received* answer, const Bytes& before = {}) {
    // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail when the name already exists, so two links
    // cannot share a number unnoticed. Overlapped mode lets the listen below stay pending while
    // this thread writes the request.
    m_in = CreateNamedPipeW(PipeName(g_host->Pipe(), m_number).c_str(),
                            PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr);
    if (m_in == INVALID_HANDLE_VALUE) return false;
    // Listening before the request names the pipe: the switch opens only a
    // pipe whose server is the process that wrote the request.
    OVERLAPPED listen{};
    listen.hEvent = m_event;
    ResetEvent(m_event);
    const bool pending = !ConnectNamedPipe(m_in, &listen) && GetLastError() == ERROR_IO_PENDING;
    if (!pending) return false;
    Bytes body(12);
    Put32(body, 0, m_number);
    Bytes data = before;
    Bytes request = Packet(kConnectPipe, {kLocalServer, 0, 0}, {}, 1, body);
    data.insert(data.end(), request.begin(), request.end());
    HANDLE wellKnown = INVALID_HANDLE_VALUE;
    for (int i = 0; i < 200 && wellKnown == INVALID_HANDLE_VALUE; ++i) {
      wellKnown = CreateFileW(g_host->Pipe().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (wellKnown == INVALID_HANDLE_VALUE) Sleep(25);
    }
    if (wellKnown == INVALID_HANDLE_VALUE) return false;
    // The well-known pipe stays open until the answer came: the switch asks
    // it who wrote the request.
    DWORD dummy = 0;
    // The event fires when something opens this client's pipe, so by then its number has been
    // taken from the request. GetOverlappedResult then tells a real connection from a failed
    // listen.
    bool linked = WriteAll(wellKnown, data) && WaitForSingleObject(m_event, 10000) == WAIT_OBJECT_0 &&
                  GetOverlappedResult(m_in, &listen, &dummy, FALSE);
    if (!linked) {
      // The system still owns the OVERLAPPED on this stack frame until the listen has ended, so
      // cancelling is not enough: the waiting call must return before the function does.
      CancelIo(m_in);
      GetOverlappedResult(m_in, &listen, &dummy, TRUE);
    }
    linked = linked && Read(answer, 10000);
    CloseHandle(wellKnown);
    if (!linked) return false;
    m_clientId = answer->Dst().id;
    // A nonzero third value means accepted, and the first is then the number of the pipe to write
    // to. A refusal, or a pipe that cannot be opened, leaves m_out invalid while Connect still
    // returns true, so callers check Linked() too.
    if (answer->body.size() == 12 && Get32(answer->body, 8) != 0) {
      m_out = CreateFileW(PipeName(g_host->Pipe(), Get32(answer->body, 0)).c_str(), GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    }
    return true;
  }

  bool Send(const Bytes& data) { return m_out != INVALID_HANDLE_VALUE && WriteAll(m_out, data); }

  // The next packet; a header whose checksum fails is a fault of the
  // writer, so it is reported instead of searched past.
  bool Read(Received* out, DWORD timeoutMs, bool skipKeepAlives = true) {
    // One deadline covers header, body and any keep-alives passed over, so a skipped keep-alive
    // does not start the wait anew.
    DWORD deadline = GetTickCount() + timeoutMs;
    for (;;) {
      out->header.assign(27, 0);
      if (!ReadExact(out->header.data(), 27, deadline)) return false;
      if (Checksum(out->header.data()) != out->header[2]) {
        ADD_FAILURE() << "a header with a wrong checksum from the switch";
        return false;
      }
      out->body.assign(out->Length(), 0);
      if (out->Length() && !ReadExact(out->body.data(), out->Length(), deadline)) return false;
      if (out->Id() == kIsConnected) ++m_keepAlives;
      // Skipped keep-alives get no answer here; a test that idles for long passes false and
      // answers them itself.
      if (out->Id() != kIsConnected || !skipKeepAlives) return true;
    }
  }

  bool Request(uint16_t id, const Bytes& body, uint32_t seq, Received* reply) {
    // The first packet that is not a keep-alive is taken as the reply without matching id or
    // sequence; that is left to ExpectReplyOf. The source address is sent as zeros.
    return Send(Packet(id, {kLocalServer, 0, kThisComputer}, {}, seq, body)) && Read(reply, 10000);
  }

  uint16_t ClientId() const { return m_clientId; }
  bool Linked() const { return m_out != INVALID_HANDLE_VALUE; }

 private:
  bool ReadExact(uint8_t* to, size_t n, DWORD deadline) {
    size_t got = 0;
    while (got < n) {
      DWORD avail = 0;
      // ReadFile is issued only for bytes that the peek has seen, so the deadline holds. The peek
      // fails once the other end is gone, which ends the wait early.
      if (!PeekNamedPipe(m_in, nullptr, 0, nullptr, &avail, nullptr)) return false;
      if (!avail) {
        // The signed difference survives the tick counter's wrap: with deadline 0xFFFFFFFB and now
        // 0x00000005 it is 10, so time is up, where a plain comparison would say it is not.
        if (static_cast<int32_t>(GetTickCount() - deadline) >= 0) return false;
        Sleep(5);
        continue;
      }
      DWORD done = 0;
      DWORD want = static_cast<DWORD>(n - got) < avail ? static_cast<DWORD>(n - got) : avail;
      // The bytes are there: the read completes at once.
      OVERLAPPED read{};
      read.hEvent = m_event;
      ResetEvent(m_event);
      if (!ReadFile(m_in, to + got, want, &done, &read) &&
          (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(m_in, &read, &done, TRUE)))
        return false;
      if (!done) return false;
      got += done;
    }
    return true;
  }

  uint32_t m_number;
  HANDLE m_event;  // of the overlapped I/O on m_in
  HANDLE m_in = INVALID_HANDLE_VALUE;
  HANDLE m_out = INVALID_HANDLE_VALUE;
  uint16_t m_clientId = 0;
  int m_keepAlives = 0;
};

uint32_t NextPipeNumber() {
  static uint32_t n = 0;
  // The shift leaves eight low bits for the counter: process 0x1234 gets 0x123401, then 0x123402.
  // Up to 255 links stay clear of the next process id's numbers.
  return (GetCurrentProcessId() << 8) + ++n;
}

class PipePeer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { g_host = new SwitchHost(); }
  static void TearDownTestSuite() {
    delete g_host;
    g_host = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(g_host->Started()) << "the switch host did not start"; }

  // A request answered as the format says: same id and sequence, the body
  // length expected, addresses swapped with the client's id as destination.
  static void ExpectReplyOf(const Received& r, uint16_t id, uint32_t seq, uint32_t length, const PipeLink& link) {
    EXPECT_EQ(r.Id(), id);
    EXPECT_EQ(r.Seq(), seq);
    EXPECT_EQ(r.Length(), length);
    EXPECT_EQ(r.Dst().id, link.ClientId());
    EXPECT_EQ(r.Src().id, kLocalServer);
  }
};

TEST_F(PipePeer, ConnectPipeAnswerNamesTheServersPipeForThisClient) {
  PipeLink link(NextPipeNumber());
  Received answer;
  ASSERT_TRUE(link.Connect(&answer));
  EXPECT_EQ(answer.Id(), kConnectPipe);
  EXPECT_EQ(answer.Seq(), 1u);
  ASSERT_EQ(answer.Length(), 12u);
  EXPECT_GE(answer.Dst().id, 1);
  EXPECT_LT(answer.Dst().id, 0xFFF0);
  EXPECT_EQ(answer.Src().id, kLocalServer);
  EXPECT_EQ(Get32(answer.body, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Get32(answer.body, 8), 1u);
  EXPECT_TRUE(link.Linked()) << "the pipe named by the answer cannot be opened";

  PipeLink second(NextPipeNumber());
  Received other;
  ASSERT_TRUE(second.Connect(&other));
  EXPECT_NE(other.Dst().id, answer.Dst().id) << "two clients, one id";
  EXPECT_NE(Get32(other.body, 0), Get32(answer.body, 0)) << "two clients, one inbound pipe";
}

TEST_F(PipePeer, GarbageOnTheWellKnownPipeIsSkipped) {
  PipeLink link(NextPipeNumber());
  Received answer;
  Bytes garbage = {0x01, 0xA0, 0x00, 0x55};
  Bytes broken = Packet(kConnectPipe, {kLocalServer, 0, 0}, {}, 1, {});
  // Inverting the checksum byte cannot give the right value again, so this header must be refused.
  // With the four stray bytes, 31 bytes stand before the real request.
  broken[2] ^= 0xFF;
  garbage.insert(garbage.end(), broken.begin(), broken.end());
  ASSERT_TRUE(link.Connect(&answer, garbage));
  EXPECT_EQ(answer.Id(), kConnectPipe);
  EXPECT_TRUE(link.Linked());
}

TEST_F(PipePeer, StateInfoAndLoggingQueriesOfTheLocalServer) {
  PipeLink link(NextPipeNumber());
  Received answer, r;
  ASSERT_TRUE(link.Connect(&answer) && link.Linked());

  ASSERT_TRUE(link.Request(kGetState, Bytes(5), 0x11223344, &r));
  ExpectReplyOf(r, kGetState, 0x11223344, 5, link);
  EXPECT_EQ(r.Dst().ipv4, kThisComputer);
  for (uint8_t b : r.body) EXPECT_LE(b, 1);

  ASSERT_TRUE(link.Request(kIsPro2LogOn, Bytes(4), 2, &r));
  ExpectReplyOf(r, kIsPro2LogOn, 2, 4, link);
  EXPECT_LE(Get32(r.body, 0), 1u);

  // The body as the checks here use it: version text at 0, computer name at 8, holder's name at
  // 136, 32-bit values at 264 and 268, port at 272. The nine letters of localhost go in without a
  // terminator; the zeroed vector supplies it.
  Bytes info(274);
  std::memcpy(&info[8], "localhost", 9);
  ASSERT_TRUE(link.Request(kGetInfo, info, 3, &r));
  ExpectReplyOf(r, kGetInfo, 3, 274, link);
  ASSERT_EQ(r.body.size(), 274u);
  const char* version = reinterpret_cast<const char*>(&r.body[0]);
  ASSERT_NE(std::memchr(version, 0, 8), nullptr) << "the version text ends within 8 bytes";
  int parts[4] = {-1, -1, -1, -1};
  EXPECT_EQ(sscanf(version, "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]), 4) << version;
  ASSERT_NE(std::memchr(&r.body[8], 0, 128), nullptr);
  EXPECT_NE(r.body[8], 0) << "computer name";
  EXPECT_EQ(Get32(r.body, 264), 0u);
  EXPECT_EQ(Get32(r.body, 268), htonl(INADDR_LOOPBACK)) << "localhost is 127.0.0.1";
  EXPECT_EQ(Get16(r.body, 272), g_host->Port());
}

TEST_F(PipePeer, ReaderFindsThePacketAfterGarbageAndSplitWrites) {
  PipeLink link(NextPipeNumber());
  Received answer, r;
  ASSERT_TRUE(link.Connect(&answer) && link.Linked());
  Bytes request = Packet(kGetState, {kLocalServer, 0, kThisComputer}, {}, 77, Bytes(5));
  // The damaged request carries 76 and the good one 77, so a reply to the wrong one would show in
  // the sequence.
  Bytes broken = Packet(kGetState, {kLocalServer, 0, kThisComputer}, {}, 76, Bytes(5));
  broken[2] ^= 0x01;
  Bytes data = {0xEE};
  data.insert(data.end(), broken.begin(), broken.begin() + 27);  // header alone, its checksum wrong
  data.insert(data.end(), request.begin(), request.end());
  ASSERT_TRUE(link.Send(data));
  ASSERT_TRUE(link.Read(&r, 10000));
  ExpectReplyOf(r, kGetState, 77, 5, link);

  // One request in three writes, split inside the header and the body.
  Bytes split = Packet(kGetState, {kLocalServer, 0, kThisComputer}, {}, 78, Bytes(5));
  // The 32 bytes go as 10, 19 and 3: the first cut falls inside the destination address, the
  // second two bytes into the body. The sleeps give the switch time to read each piece by itself.
  ASSERT_TRUE(link.Send(Bytes(split.begin(), split.begin() + 10)));
  Sleep(50);
  ASSERT_TRUE(link.Send(Bytes(split.begin() + 10, split.begin() + 29)));
  Sleep(50);
  ASSERT_TRUE(link.Send(Bytes(split.begin() + 29, split.end())));
  ASSERT_TRUE(link.Read(&r, 10000));
  ExpectReplyOf(r, kGetState, 78, 5, link);
}

TEST_F(PipePeer, FileCommandAndHolderOverThePipe) {
  PipeLink link(NextPipeNumber());
  Received answer, r;
  ASSERT_TRUE(link.Connect(&answer) && link.Linked());

  Bytes coms(104);
  Put32(coms, 0, kGetComs);
  ASSERT_TRUE(link.Request(kFile, coms, 5, &r));
  ExpectReplyOf(r, kFile, 5, 104, link);
  EXPECT_EQ(Get32(r.body, 0), kGetComs);
  EXPECT_EQ(r.body[4], 3) << "COM 0's flag byte";

  Bytes apply(142);
  std::memcpy(&apply[0], "PIPEPEER\\tester", 15);
  Put32(apply, 128, 2);
  Put32(apply, 132, 0);
  Put16(apply, 136, 0);
  ASSERT_TRUE(link.Request(kConnectClient, apply, 6, &r));
  ExpectReplyOf(r, kConnectClient, 6, 142, link);
  EXPECT_EQ(Get32(r.body, 138), 1u) << "accepted";
  // The request's destination as the server received it: this computer.
  EXPECT_EQ(Get32(r.body, 132), kThisComputer);
  EXPECT_EQ(Get16(r.body, 136), 0);

  Bytes info(274);
  std::memcpy(&info[8], "127.0.0.1", 9);
  ASSERT_TRUE(link.Request(kGetInfo, info, 7, &r));
  EXPECT_STREQ(reinterpret_cast<const char*>(&r.body[136]), "PIPEPEER\\tester");
  // Sent without a Read because no reply comes; Request would wait out its 10 s and fail.
  ASSERT_TRUE(link.Send(Packet(kDisconnectClient, {kLocalServer, 0, kThisComputer}, {}, 8, {})));
  // The server object takes it in its own time (no reply); the switch
  // answers GETINFO at once.
  bool released = false;
  // Sequences 9 to 59 allow 51 polls with 100 ms between them, so about 5 s for the holder to go.
  // An empty name, first byte 0, means released.
  for (uint32_t seq = 9; seq < 60 && !released; ++seq) {
    ASSERT_TRUE(link.Request(kGetInfo, info, seq, &r));
    ExpectReplyOf(r, kGetInfo, seq, 274, link);
    released = r.body[136] == 0;
    if (!released) Sleep(100);
  }
  EXPECT_TRUE(released) << "the holder stays after DISCONNECTCLIENT";
}

TEST_F(PipePeer, IdleClientGetsKeepAlivesAndStaysLinkedWhenItAnswers) {
  PipeLink link(NextPipeNumber());
  Received answer, r;
  ASSERT_TRUE(link.Connect(&answer) && link.Linked());
  // 20 s without a request: the link lasts only while the client answers.
  DWORD start = GetTickCount();
  int seen = 0;
  while (GetTickCount() - start < 20000) {
    // A second without a packet is normal here, not a failure. Keep-alives are asked for with
    // false, since skipping them would hide what is being tested.
    if (!link.Read(&r, 1000, false)) continue;
    ASSERT_EQ(r.Id(), kIsConnected);
    EXPECT_EQ(r.Length(), 0u);
    EXPECT_EQ(r.Dst().ipv4, kThisComputer);
    ++seen;
    ASSERT_TRUE(link.Send(Packet(kIsConnected, r.Src(), r.Dst(), r.Seq(), {})));
  }
  EXPECT_GE(seen, 2) << "a keep-alive at least every 5 s";
  ASSERT_TRUE(link.Request(kGetState, Bytes(5), 99, &r));
  ExpectReplyOf(r, kGetState, 99, 5, link);
}

}  // namespace
