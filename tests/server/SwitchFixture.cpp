#include "tests/server/SwitchFixture.h"

#include <ws2tcpip.h>

#include <atomic>
#include <cstring>

namespace {
std::atomic<int> g_count{0};
CStandInServer* g_lastServer = nullptr;
ISwitchServerObject* MakeRecordedServer() {
  g_lastServer = new CStandInServer();
  return g_lastServer;
}
struct Winsock {
  Winsock() {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
  }
} g_winsock;
}  // namespace

TestSwitch::TestSwitch(bool tcp, bool anon) : anonymous(anon) {
  // Process id and count keep names apart within and across processes: in process 1234 the first
  // two switches get 1234_1 and 1234_2.
  int n = ++g_count;
  wchar_t name[128];
  swprintf(name, 128, L"\\\\.\\Pipe\\Z4TEST_SWITCH_%u_%d_", GetCurrentProcessId(), n);
  pipe = name;
  swprintf(name, 128, L"Software\\ZNT\\Z4ToolTest\\%u_%d", GetCurrentProcessId(), n);
  registryKey = name;
  SwitchOptions o;
  o.pipeName = pipe;
  o.registryKey = registryKey;
  o.anonymousPipes = anonymous;
  o.port = tcp ? FreeLoopbackPort() : 0;
  o.tcpAddress = htonl(INADDR_LOOPBACK);
  o.firewallEntries = false;
  o.serverObject = MakeRecordedServer;
  port = o.port;
  sw = new CNetSwitch(o);
  // Copied at once, since the next switch built overwrites the shared pointer.
  server = g_lastServer;
  if (tcp) {
    // The listening socket is up within moments.
    for (int i = 0; i < 200; ++i) {
      SOCKET s = ConnectLoopback(port);
      if (s != INVALID_SOCKET) {
        closesocket(s);
        break;
      }
      Sleep(10);
    }
  }
}

TestSwitch::~TestSwitch() { Stop(); }

void TestSwitch::Stop() {
  // Deleting null does nothing, so a test may stop the switch early and the destructor can still
  // call this.
  delete sw;
  sw = nullptr;
  server = nullptr;
}

std::unique_ptr<CPipeTestClient> TestSwitch::NewClient(bool tray) {
  auto c = std::make_unique<CPipeTestClient>();
  c->showsNotices = tray;
  bool ok = anonymous ? c->ConnectAnonymous(registryKey) : c->Connect(pipe);
  return ok ? std::move(c) : nullptr;
}

namespace {
sockaddr_in LoopbackAddress(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}
}  // namespace

SOCKET ConnectLoopback(uint16_t port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a = LoopbackAddress(port);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

RawServerPort::RawServerPort() {
  for (int attempt = 0; attempt < 20 && udp == INVALID_SOCKET; ++attempt) {
    // Drops the listener of a failed attempt, whose TCP port was taken or had no free UDP twin.
    Close();
    port = FreeLoopbackPort();
    sockaddr_in a = LoopbackAddress(port);
    tcp = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(tcp, 4) != 0) continue;
    SOCKET u = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (bind(u, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0)
      udp = u;
    else
      closesocket(u);
  }
  // Ready() looks at tcp alone, so a listener without its UDP twin must not remain.
  if (udp == INVALID_SOCKET) Close();
}

RawServerPort::~RawServerPort() {
  Close();
}

void RawServerPort::Close() {
  for (SOCKET* s : {&tcp, &udp}) {
    if (*s != INVALID_SOCKET) closesocket(*s);
    *s = INVALID_SOCKET;
  }
}

bool SendPacket(SOCKET s, PACKET_HEADER h, const void* body) {
  h.Seal();
  std::vector<char> block(sizeof(h) + h.length);
  std::memcpy(block.data(), &h, sizeof(h));
  // With a null body the zero-filled block goes out, still h.length bytes long.
  if (h.length && body) std::memcpy(block.data() + sizeof(h), body, h.length);
  return send(s, block.data(), static_cast<int>(block.size()), 0) == static_cast<int>(block.size());
}

bool RecvPacket(SOCKET s, Z4Packet* out, DWORD timeoutMs) {
  CPacketReader reader;
  std::vector<Z4Packet> got;
  DWORD start = GetTickCount();
  char buf[4096];
  for (;;) {
    for (Z4Packet& p : got)
      if (p.header.id != PACKET_ID_ISCONNECTED) {
        *out = std::move(p);
        return true;
      }
    got.clear();
    // Unsigned subtraction stays right when the tick count wraps.
    DWORD spent = GetTickCount() - start;
    if (spent >= timeoutMs) return false;
    fd_set r;
    FD_ZERO(&r);
    FD_SET(s, &r);
    timeval tv{0, static_cast<long>((timeoutMs - spent) % 1000 * 1000)};
    tv.tv_sec = static_cast<long>((timeoutMs - spent) / 1000);
    if (select(0, &r, nullptr, nullptr, &tv) != 1) return false;
    int n = recv(s, buf, 1, 0);  // one at a time: what follows stays for the next call
    if (n <= 0) return false;
    reader.Feed(buf, static_cast<size_t>(n), got);
  }
}
