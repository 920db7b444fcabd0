// Runs inside computer A of the namespace test. Computer B runs two servers:
// the server process proper (port 5551), whose port worker drives the
// simulated machine on a pty, and one whose machines are memory (port 5552)
// and whose COM 6 logs a message every 100 ms. Clients of A's server reach
// both over TCP through A's switch.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/protocol/ComError.h"
#include "devicelink/protocol/DevAddr.h"
#include "devicelink/remote/RemoteComPort.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/server/support/PipeTestClient.h"

namespace {

uint32_t EnvAddress(const char* name) {
  const char* v = std::getenv(name);
  return v ? inet_addr(v) : INADDR_NONE;
}

constexpr uint16_t kServerPort = 5551;
constexpr uint16_t kStandInPort = 5552;

uint32_t AddressB() { return EnvAddress("Z4_NETNS_SERVER"); }
SW_ADDR ServerB() { return CPipeTestClient::RemoteServer(AddressB(), kServerPort); }
SW_ADDR StandInB() { return CPipeTestClient::RemoteServer(AddressB(), kStandInPort); }

std::unique_ptr<CPipeTestClient> Client() {
  auto c = std::make_unique<CPipeTestClient>();
  return c->Connect(L"\\\\.\\Pipe\\Z4TOOL_SERVER_PIPE") ? std::move(c) : nullptr;
}

bool Pattern(const uint8_t* b, uint8_t block) {
  for (int i = 0; i < 256; ++i)
    if (b[i] != static_cast<uint8_t>(block + i)) return false;
  return true;
}

std::vector<uint8_t> SimBlock(int group, int block) {
  std::string s = z4sim::GetBlock(group, block);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// ---- the server process of B with its simulated machine ------------------------

class MachineOfB : public testing::Test {
 protected:
  void SetUp() override {
    com = z4sim::ComNumber();
    ASSERT_NE(com, 0u) << "run without the simulator";
    ASSERT_NE(AddressB(), INADDR_NONE);
    if (!CZ4ToolClient::Global()) new CZ4ToolClient;  // the process's own client
  }
  unsigned com = 0;
};

TEST_F(MachineOfB, ClientReadsAndWritesBlocksOverTcp) {
  CRemoteComPort port(AddressB(), kServerPort, com);
  ASSERT_EQ(port.InitCom(7), 7u) << port.LastError();
  uint8_t block[256];
  ASSERT_TRUE(port.ReadBlock(MakeDevAddr(0, 0, 0, 2, 0x23, 2000), block)) << port.LastError();
  EXPECT_EQ(std::vector<uint8_t>(block, block + 256), SimBlock(2, 0x23));
  for (int i = 0; i < 256; ++i) block[i] = static_cast<uint8_t>(i * 7 + 3);
  ASSERT_TRUE(port.WriteBlock(MakeDevAddr(0, 0, 0, 2, 0x80 | 0x24, 2000), block)) << port.LastError();
  EXPECT_EQ(std::vector<uint8_t>(block, block + 256), SimBlock(2, 0x24));

  // B lists the simulated port as present and usable while its worker has it.
  uint8_t flags[100] = {};
  ASSERT_TRUE(CZ4ToolClient::Global()->GetComs(AddressB(), kServerPort, flags));
  EXPECT_EQ(flags[com] & 3, 3) << int(flags[com]);

  // A second client of this computer is refused and told who holds B; it
  // may still read.
  CZ4ToolClient other;
  uint16_t p = kServerPort;
  char holder[128] = {};
  EXPECT_FALSE(other.ConnectClient(AddressB(), &p, holder));
  EXPECT_NE(holder[0], 0);
  RMTE_Z4BLOCK b = {};
  b.code = RMTE_CMD_WRITEZ4BLOCK1;
  b.handle = port.Handle();
  b.addr = MakeDevAddr(0, 0, 0, 0, 0x80 | 0x21, 2000);
  ASSERT_NE(other.RequestPort(AddressB(), kServerPort, &b, sizeof(b), sizeof(b), 10000), nullptr);
  EXPECT_EQ(b.error, uint32_t(Z4_ERR_DISCONNECTED));
  b.code = RMTE_CMD_READZ4BLOCK1;
  b.addr.block = 0x21;
  ASSERT_NE(other.RequestPort(AddressB(), kServerPort, &b, sizeof(b), sizeof(b), 10000), nullptr);
  EXPECT_EQ(b.result, 1);
  EXPECT_EQ(std::vector<uint8_t>(b.block, b.block + 256), SimBlock(0, 0x21));
  port.CloseCom();
}

TEST_F(MachineOfB, ManyClientsReadTheMachineAtOnce) {
  CRemoteComPort holderPort(AddressB(), kServerPort, com);
  ASSERT_EQ(holderPort.InitCom(7), 7u) << holderPort.LastError();
  std::vector<std::vector<uint8_t>> expected;
  for (int k = 0; k < 6; ++k) expected.push_back(SimBlock(k % 4, 0x30 + k));
  // The machine's time limit is generous: a busy test machine delays the
  // simulator, and a late answer would spoil the next read on the line.
  const int kClients = 6;
  const DWORD end = GetTickCount() + 4000;
  std::atomic<int> good{0}, bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kClients; ++t)
    threads.emplace_back([&, t] {
      CZ4ToolClient client;
      for (int n = 0; GetTickCount() < end; ++n) {
        int k = (t + n) % 6;
        RMTE_Z4BLOCK b = {};
        b.code = RMTE_CMD_READZ4BLOCK1;
        b.handle = holderPort.Handle();
        b.addr = MakeDevAddr(0, 0, 0, uint8_t(k % 4), uint8_t(0x30 + k), 8000);
        void* r = client.RequestPort(AddressB(), kServerPort, &b, sizeof(b), sizeof(b), 30000);
        if (r && b.result && std::memcmp(b.block, expected[k].data(), 256) == 0) {
          ++good;
        } else {
          ++bad;
          ADD_FAILURE() << "client " << t << " read " << n << ": "
                        << (r ? (b.result ? "other data" : "device error ") : "no reply ") << b.error;
        }
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GE(good.load(), kClients);
}

// ---- addressing and the server of memory machines ------------------------------

TEST(TwoComputers, UnreachableComputerAnswersNoDestination) {
  auto c = Client();
  ASSERT_TRUE(c);
  uint8_t block[256];
  uint16_t id = 0;
  SW_ADDR nobody = CPipeTestClient::RemoteServer(EnvAddress("Z4_NETNS_UNREACHABLE"), kServerPort);
  // The attempt that failed is gone: the next packet starts another one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    id = 0;
    EXPECT_FALSE(c->ReadBlock(nobody, 1, 1, block, &id, 40000));
    EXPECT_EQ(id, PACKET_ID_NO_DST) << attempt;
  }
  // A closed port of a computer that answers is unreachable as well.
  id = 0;
  SW_ADDR closed = CPipeTestClient::RemoteServer(AddressB(), 5599);
  EXPECT_FALSE(c->ReadBlock(closed, 1, 1, block, &id, 40000));
  EXPECT_EQ(id, PACKET_ID_NO_DST);
}

TEST(TwoComputers, PatternBlocksOfTheOtherComputer) {
  auto c = Client();
  ASSERT_TRUE(c);
  uint8_t block[256];
  ASSERT_TRUE(c->ReadBlock(StandInB(), 2, 30, block, nullptr, 15000));
  EXPECT_TRUE(Pattern(block, 30));
  uint8_t data[256];
  for (int i = 0; i < 256; ++i) data[i] = static_cast<uint8_t>(i ^ 0x5A);
  ASSERT_TRUE(c->WriteBlock(StandInB(), 2, 31, data));
  ASSERT_TRUE(c->ReadBlock(StandInB(), 2, 31, block));
  EXPECT_EQ(0, std::memcmp(block, data, 256));
}

TEST(TwoComputers, LogMessagesOfTheOtherComputerReachEveryListener) {
  auto a = Client();
  auto b = Client();
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->AddLogListener(StandInB(), 6));
  ASSERT_TRUE(b->AddLogListener(StandInB(), 6));
  for (CPipeTestClient* c : {a.get(), b.get()}) {
    Z4Packet p;
    ASSERT_TRUE(c->NextUnsolicited(0x4006, &p, 5000));
    ASSERT_EQ(p.body.size(), 17u);
    EXPECT_EQ(p.body[0], 'c');
    EXPECT_EQ(+p.header.src.ipv4, AddressB());
    EXPECT_EQ(+p.header.src.port, kStandInPort);
    uint64_t stamp;
    std::memcpy(&stamp, &p.body[9], 8);
    EXPECT_NE(stamp, 0u);  // stamped on arrival here
  }
}

TEST(TwoComputers, GetInfoByAddressIsAnsweredByTheOtherServer) {
  auto c = Client();
  ASSERT_TRUE(c);
  for (uint16_t port : {kServerPort, kStandInPort}) {
    SERVER_INFO info{};
    std::strcpy(info.computerName, std::getenv("Z4_NETNS_SERVER"));
    info.port = port;
    PACKET_HEADER h{};
    h.id = PACKET_ID_GETINFO;
    h.dst = CPipeTestClient::LocalServer();
    h.length = sizeof(info);
    Z4Packet a;
    ASSERT_TRUE(c->Request(h, &info, &a, 15000)) << port;
    ASSERT_EQ(a.body.size(), sizeof(SERVER_INFO));
    std::memcpy(&info, a.body.data(), sizeof(info));
    EXPECT_NE(info.computerName[0], 0);
    EXPECT_EQ(+info.ipv4, AddressB());
    EXPECT_EQ(+info.port, port);
  }
}

TEST(TwoComputers, ServerListFindsTheOtherComputerByBroadcast) {
  auto c = Client();
  ASSERT_TRUE(c);
  // B answers the broadcasts of A's switch; it may take a request or two
  // while its link is young.
  // B's own name, from its INFO.
  SERVER_INFO infoB{};
  {
    std::strcpy(infoB.computerName, std::getenv("Z4_NETNS_SERVER"));
    infoB.port = kServerPort;
    PACKET_HEADER h{};
    h.id = PACKET_ID_GETINFO;
    h.dst = CPipeTestClient::LocalServer();
    h.length = sizeof(infoB);
    Z4Packet a;
    ASSERT_TRUE(c->Request(h, &infoB, &a, 15000));
    ASSERT_EQ(a.body.size(), sizeof(SERVER_INFO));
    std::memcpy(&infoB, a.body.data(), sizeof(infoB));
    ASSERT_NE(infoB.computerName[0], 0);
  }
  std::vector<uint8_t> list(sizeof(SERVER_LIST));
  const SERVER_LIST* l = reinterpret_cast<const SERVER_LIST*>(list.data());
  int found = 0;
  for (int attempt = 0; attempt < 10 && !found; ++attempt) {
    PACKET_HEADER h{};
    h.id = PACKET_ID_GETSERVERS;
    h.dst = CPipeTestClient::LocalServer();
    h.length = sizeof(SERVER_LIST);
    std::vector<uint8_t> request(sizeof(SERVER_LIST), 0);
    Z4Packet a;
    ASSERT_TRUE(c->Request(h, request.data(), &a, 15000));
    ASSERT_EQ(a.body.size(), sizeof(SERVER_LIST));
    list = a.body;
    l = reinterpret_cast<const SERVER_LIST*>(list.data());
    ASSERT_GE(l->count, 1);
    found = 0;
    for (int i = 1; i < l->count; ++i)
      if (l->servers[i].ipv4 == AddressB() && l->servers[i].port == kServerPort &&
          std::strcmp(l->servers[i].computerName, infoB.computerName) == 0) {
        ++found;
        EXPECT_STREQ(l->servers[i].version, infoB.version);
      }
  }
  // The switch itself first, B once (it answers on two sockets), and A's own
  // broadcasts not as a server.
  EXPECT_EQ(+l->servers[0].ipv4, 0xFFFFFFFFu);
  EXPECT_EQ(+l->servers[0].port, kServerPort);
  EXPECT_NE(l->servers[0].version[0], 0);
  EXPECT_EQ(found, 1);
  uint32_t addressA = EnvAddress("Z4_NETNS_CLIENT");
  for (int i = 1; i < l->count; ++i) {
    EXPECT_NE(+l->servers[i].ipv4, addressA) << i;
    EXPECT_NE(l->servers[i].computerName[0], 0) << i;
  }
}

TEST(TwoComputers, ManyClientsReadTheOtherComputerAtOnce) {
  const int kClients = 12, kReads = 30;
  std::vector<std::unique_ptr<CPipeTestClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(Client());
    ASSERT_TRUE(clients.back());
  }
  std::atomic<int> failures{0};
  std::mutex lock;
  std::string told;  // what failed, with when: the failure message says it
  const DWORD begin = GetTickCount();
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i)
    threads.emplace_back([&, i] {
      for (int r = 0; r < kReads; ++r) {
        // COM 3-5: the ports the other cases leave as they were.
        uint8_t block = static_cast<uint8_t>(i * 11 + r), out[256];
        uint16_t id = 0;
        DWORD start = GetTickCount();
        bool ok = clients[i]->ReadBlock(StandInB(), static_cast<uint16_t>(3 + i % 3), block, out, &id, 15000);
        if (!ok || !Pattern(out, block)) {
          ++failures;
          char line[160];
          snprintf(line, sizeof(line), "client %d read %d: %s, answer id %04X, asked at %lu ms, after %lu ms\n", i,
                   r, ok ? "wrong data" : "failed", id, start - begin, GetTickCount() - start);
          std::lock_guard<std::mutex> guard(lock);
          told += line;
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0) << told;
}

}  // namespace

namespace {
// The process's own client goes before the process ends.
class GlobalClientEnd : public testing::Environment {
 public:
  void TearDown() override { CZ4ToolClient::DestroyGlobal(); }
};
const testing::Environment* const kGlobalClientEnd = testing::AddGlobalTestEnvironment(new GlobalClientEnd);
}  // namespace
