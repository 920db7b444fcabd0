// Protocol 2 log messages from the simulated machine to their listeners:
// the real server object's port worker puts the port into logging mode for
// its first listener, the packet switch fans every message out to the
// listeners of its own computer and, over TCP, to the switch of another
// computer, and logging ends with the last listener.
#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/protocol/Pro2Messages.h"
#include "devicelink/protocol/RemoteCommands.h"
#include "server/switch/SwitchServerObject.h"
#include "server/switch/NetSwitch.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/server/support/PipeTestClient.h"

namespace {

CSwitchServerObject* g_machineServer = nullptr;
ISwitchServerObject* MakeMachineServer() {
  g_machineServer = new CSwitchServerObject;
  return g_machineServer;
}
ISwitchServerObject* MakeOtherServer() { return new CSwitchServerObject; }

struct Winsock {
  Winsock() {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
  }
  ~Winsock() { WSACleanup(); }
};

bool Listening(uint16_t port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  closesocket(s);
  return ok;
}

// A switch on a pipe name and loopback TCP port of its own.
struct Computer {
  Computer(const wchar_t* tag, ServerObjectFactory factory) {
    wchar_t name[96];
    swprintf(name, 96, L"\\\\.\\Pipe\\Z4LOGE2E_%u_%ls_", GetCurrentProcessId(), tag);
    pipe = name;
    SwitchOptions o;
    o.pipeName = pipe;
    o.port = port = FreeLoopbackPort();
    o.tcpAddress = htonl(INADDR_LOOPBACK);
    o.firewallEntries = false;
    o.serverObject = factory;
    sw = std::make_unique<CNetSwitch>(o);
    for (int i = 0; i < 500 && !Listening(port); ++i) Sleep(10);
  }
  std::unique_ptr<CPipeTestClient> NewClient() {
    auto c = std::make_unique<CPipeTestClient>();
    if (!c->Connect(pipe)) return nullptr;
    return c;
  }
  SW_ADDR Tcp() const { return CPipeTestClient::RemoteServer(htonl(INADDR_LOOPBACK), port); }
  std::wstring pipe;
  uint16_t port = 0;
  std::unique_ptr<CNetSwitch> sw;
};

uint32_t U32(const std::vector<uint8_t>& m, size_t at) {
  uint32_t v;
  std::memcpy(&v, m.data() + at, 4);
  return v;
}

std::string Hex(const uint8_t* p, size_t n) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

// A part start of the machine: part 3 of group 1, event type 2.
constexpr uint32_t kPartStart = 3 | (1 << 5) | (2u << 16);

void SendPartStart(uint32_t time) {
  uint8_t f[12] = {'L'};
  for (int i = 0; i < 4; ++i) {
    f[1 + i] = uint8_t(kPartStart >> (8 * i));
    f[5 + i] = uint8_t(time >> (8 * i));
  }
  z4sim::Ask("{\"cmd\": \"event\", \"frame\": \"" + Hex(f, 12) + "\"}");
}

class LogEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    com = static_cast<uint16_t>(z4sim::ComNumber());
    if (!com) GTEST_SKIP() << "not run with the simulator";
    z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"clear\"}");
  }
  uint16_t LogId() const { return static_cast<uint16_t>(PACKET_ID_PRO2LOG + com); }

  // The next log message of this kind that the listener receives within ms
  // (others before it are passed over); empty on time-out.
  std::vector<uint8_t> NextOfKind(CPipeTestClient& c, uint8_t kind, DWORD ms,
                                  PACKET_HEADER* header = nullptr) {
    const DWORD start = GetTickCount();
    for (;;) {
      const DWORD spent = GetTickCount() - start;
      Z4Packet p;
      if (!c.NextUnsolicited(LogId(), &p, spent >= ms ? 0 : ms - spent)) return {};
      if (!p.body.empty() && p.body[0] == kind) {
        if (header) *header = p.header;
        return p.body;
      }
    }
  }
  // The machine's link is up: the name message that follows the end of
  // the image reading (status 12).
  bool WaitLinked(CPipeTestClient& c) {
    const DWORD start = GetTickCount();
    for (;;) {
      const DWORD spent = GetTickCount() - start;
      if (spent >= kLinkMs) return false;
      std::vector<uint8_t> m = NextOfKind(c, 'c', kLinkMs - spent);
      if (m.empty()) return false;
      if (U32(m, 1) == PRO2_STATUS_IMAGE_DONE) break;
    }
    return !NextOfKind(c, 'n', 20000).empty();
  }
  static constexpr DWORD kLinkMs = 120000;
  bool RemoveListener(CPipeTestClient& c, const SW_ADDR& server) {
    RMTE_PRO2LOG b{RMTE_CMD_REMOVEPRO2LOG, com, 0, 0};
    PACKET_HEADER h{};
    h.id = static_cast<uint16_t>(PACKET_ID_COM + com);
    h.dst = server;
    h.length = sizeof(b);
    Z4Packet a;
    // The answer follows the end of logging when this was the last listener.
    return c.Request(h, &b, &a, 20000) && a.body.size() == sizeof(b) && U32(a.body, 8) == 1;
  }
  // RMTE_CMD_PRO2LOGENABLED: 1 while the port logs, 0 not, -1 no answer.
  int LoggingEnabled(CPipeTestClient& c) {
    RMTE_PRO2LOGENABLED b{};
    b.code = RMTE_CMD_PRO2LOGENABLED;
    b.com = com;
    PACKET_HEADER h{};
    h.id = static_cast<uint16_t>(PACKET_ID_COM + com);
    h.dst = CPipeTestClient::LocalServer();
    h.length = sizeof(b);
    Z4Packet a;
    if (!c.Request(h, &b, &a) || a.body.size() != sizeof(b)) return -1;
    return a.body[8];
  }
  uint8_t ComFlag(CPipeTestClient& c) {
    RMTE_GET_COMS b{};
    b.code = RMTE_CMD_GET_COMS;
    PACKET_HEADER h{};
    h.id = PACKET_ID_FILE;
    h.dst = CPipeTestClient::LocalServer();
    h.length = sizeof(b);
    Z4Packet a;
    if (!c.Request(h, &b, &a, 15000) || a.body.size() != sizeof(b)) return 0xFF;
    return a.body[4 + com];
  }

  Winsock winsock;
  uint16_t com = 0;
};

TEST_F(LogEndToEnd, MessagesReachEveryListenerLocalAndRemoteUntilTheLastGoes) {
  Computer machine(L"A", MakeMachineServer), other(L"B", MakeOtherServer);
  ASSERT_TRUE(machine.sw->Started());
  ASSERT_TRUE(other.sw->Started());
  CSwitchServerObject* server = g_machineServer;
  auto local1 = machine.NewClient(), local2 = machine.NewClient(), dying = machine.NewClient();
  auto remote = other.NewClient();
  ASSERT_TRUE(local1 && local2 && dying && remote);

  // Each listener is answered, then told the device name of the port.
  ASSERT_TRUE(local1->AddLogListener(CPipeTestClient::LocalServer(), com));
  ASSERT_FALSE(NextOfKind(*local1, 'n', 10000).empty());
  EXPECT_EQ(LoggingEnabled(*local1), 1);
  ASSERT_TRUE(local2->AddLogListener(CPipeTestClient::LocalServer(), com));
  ASSERT_TRUE(local2->AddLogListener(CPipeTestClient::LocalServer(), com));  // kept once
  ASSERT_TRUE(dying->AddLogListener(CPipeTestClient::LocalServer(), com));
  ASSERT_TRUE(remote->AddLogListener(machine.Tcp(), com));
  std::vector<uint8_t> name = NextOfKind(*remote, 'n', 20000);
  ASSERT_EQ(name.size(), 46u);
  EXPECT_EQ(server->Server().ListenerCount(), 4);
  EXPECT_EQ(ComFlag(*local1) & 4, 4);  // logging runs on the port

  ASSERT_TRUE(WaitLinked(*local1));
  // One event of the machine: every listener gets the part record, then the
  // event; the remote one through the other computer's switch, with the
  // machine's server as the source.
  SendPartStart(1000);
  for (CPipeTestClient* c : {local1.get(), local2.get(), dying.get(), remote.get()}) {
    PACKET_HEADER h{};
    std::vector<uint8_t> t = NextOfKind(*c, 't', 20000);
    ASSERT_EQ(t.size(), 267u);
    EXPECT_EQ(t[1], 1);
    EXPECT_EQ(t[2], 3);
    std::vector<uint8_t> l = NextOfKind(*c, 'l', 20000, &h);
    ASSERT_EQ(l.size(), 13u);
    EXPECT_EQ(U32(l, 1), kPartStart);
    if (c == remote.get()) {
      EXPECT_EQ(h.src.ipv4, htonl(INADDR_LOOPBACK));
      EXPECT_EQ(h.src.port, machine.port);
    }
  }

  // One listener leaves, one dies without a word: the next messages go to
  // the others, and the dead one is dropped when its message cannot be
  // delivered.
  ASSERT_TRUE(RemoveListener(*local1, CPipeTestClient::LocalServer()));
  dying->Drop();
  SendPartStart(2000);
  for (CPipeTestClient* c : {local2.get(), remote.get()}) ASSERT_FALSE(NextOfKind(*c, 'l', 20000).empty());
  EXPECT_TRUE(NextOfKind(*local1, 'l', 0).empty());
  const DWORD start = GetTickCount();
  while (server->Server().ListenerCount() > 2 && GetTickCount() - start < 20000) Sleep(10);
  EXPECT_EQ(server->Server().ListenerCount(), 2);

  // The last listener gone ends logging on the port.
  ASSERT_TRUE(RemoveListener(*local2, CPipeTestClient::LocalServer()));
  EXPECT_EQ(LoggingEnabled(*local1), 1);
  ASSERT_TRUE(RemoveListener(*remote, machine.Tcp()));
  EXPECT_EQ(server->Server().ListenerCount(), 0);
  EXPECT_EQ(LoggingEnabled(*local1), 0);
  EXPECT_EQ(ComFlag(*local1) & 4, 0);
}

}  // namespace
