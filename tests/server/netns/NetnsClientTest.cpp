// Runs inside computer A of the namespace test: a client of A's server
// reaches the machines and the log stream of computer B's server over TCP.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/server/support/PipeTestClient.h"

namespace {

uint32_t EnvAddress(const char* name) {
  const char* v = std::getenv(name);
  return v ? inet_addr(v) : INADDR_NONE;
}

SW_ADDR ServerB() { return CPipeTestClient::RemoteServer(EnvAddress("Z4_NETNS_SERVER"), 5551); }

std::unique_ptr<CPipeTestClient> Client() {
  auto c = std::make_unique<CPipeTestClient>();
  return c->Connect(L"\\\\.\\Pipe\\Z4TOOL_SERVER_PIPE") ? std::move(c) : nullptr;
}

bool Pattern(const uint8_t* b, uint8_t block) {
  for (int i = 0; i < 256; ++i)
    if (b[i] != static_cast<uint8_t>(block + i)) return false;
  return true;
}

TEST(TwoComputers, ClientReadsAndWritesBlocksOfTheOtherComputer) {
  ASSERT_NE(ServerB().ipv4, INADDR_NONE);
  auto c = Client();
  ASSERT_TRUE(c);
  uint8_t block[256];
  ASSERT_TRUE(c->ReadBlock(ServerB(), 2, 30, block, nullptr, 15000));
  EXPECT_TRUE(Pattern(block, 30));
  uint8_t data[256];
  for (int i = 0; i < 256; ++i) data[i] = static_cast<uint8_t>(i ^ 0x5A);
  ASSERT_TRUE(c->WriteBlock(ServerB(), 2, 31, data));
  ASSERT_TRUE(c->ReadBlock(ServerB(), 2, 31, block));
  EXPECT_EQ(0, std::memcmp(block, data, 256));
}

TEST(TwoComputers, UnreachableComputerAnswersNoDestination) {
  auto c = Client();
  ASSERT_TRUE(c);
  uint8_t block[256];
  uint16_t id = 0;
  SW_ADDR nobody = CPipeTestClient::RemoteServer(EnvAddress("Z4_NETNS_UNREACHABLE"), 5551);
  EXPECT_FALSE(c->ReadBlock(nobody, 1, 1, block, &id, 30000));
  EXPECT_EQ(id, PACKET_ID_NO_DST);
}

TEST(TwoComputers, LogMessagesOfTheOtherComputerReachEveryListener) {
  auto a = Client();
  auto b = Client();
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->AddLogListener(ServerB(), 6));
  ASSERT_TRUE(b->AddLogListener(ServerB(), 6));
  for (CPipeTestClient* c : {a.get(), b.get()}) {
    Z4Packet p;
    ASSERT_TRUE(c->NextUnsolicited(0x4006, &p, 5000));
    ASSERT_EQ(p.body.size(), 17u);
    EXPECT_EQ(p.body[0], 'c');
    EXPECT_EQ(+p.header.src.ipv4, ServerB().ipv4);
    EXPECT_EQ(+p.header.src.port, 5551);
    uint64_t stamp;
    std::memcpy(&stamp, &p.body[9], 8);
    EXPECT_NE(stamp, 0u);  // stamped on arrival here
  }
}

TEST(TwoComputers, GetInfoByAddressIsAnsweredByTheOtherServer) {
  auto c = Client();
  ASSERT_TRUE(c);
  SERVER_INFO info{};
  std::strcpy(info.computerName, std::getenv("Z4_NETNS_SERVER"));
  info.port = 5551;
  PACKET_HEADER h{};
  h.id = PACKET_ID_GETINFO;
  h.dst = CPipeTestClient::LocalServer();
  h.length = sizeof(info);
  Z4Packet a;
  ASSERT_TRUE(c->Request(h, &info, &a, 15000));
  ASSERT_EQ(a.body.size(), sizeof(SERVER_INFO));
  std::memcpy(&info, a.body.data(), sizeof(info));
  EXPECT_NE(info.computerName[0], 0);
  EXPECT_EQ(+info.ipv4, ServerB().ipv4);
  EXPECT_EQ(+info.port, 5551);
}

TEST(TwoComputers, ManyClientsReadTheOtherComputerAtOnce) {
  const int kClients = 12, kReads = 30;
  std::vector<std::unique_ptr<CPipeTestClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(Client());
    ASSERT_TRUE(clients.back());
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i)
    threads.emplace_back([&, i] {
      for (int r = 0; r < kReads; ++r) {
        // COM 3-5: the ports the other cases leave as they were.
        uint8_t block = static_cast<uint8_t>(i * 11 + r), out[256];
        uint16_t id = 0;
        DWORD start = GetTickCount();
        bool ok = clients[i]->ReadBlock(ServerB(), static_cast<uint16_t>(3 + i % 3), block, out, &id, 15000);
        if (!ok || !Pattern(out, block)) {
          ++failures;
          printf("client %d read %d: %s, answer id %04X after %lu ms\n", i, r, ok ? "wrong data" : "failed",
                 id, GetTickCount() - start);
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
