// A client process's way to a machine, with every real piece: the pipe
// client, the packet switch with its server object, the port worker, the
// serial port and the simulated machine behind its pty.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/protocol/ComError.h"
#include "devicelink/remote/RemoteComPort.h"
#include "devicelink/serial/ComPortProbe.h"
#include "server/switch/SwitchServerObject.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/server/InProcessSwitch.h"
#include "tests/server/support/PipeTestClient.h"

namespace {

// Set by MakeObject when the switch starts, so that tests can ask the server object directly who
// holds it, past the client under test.
CSwitchServerObject* g_object = nullptr;
ISwitchServerObject* MakeObject() {
  g_object = new CSwitchServerObject;
  return g_object;
}

// Fetches a block from the simulator by its control channel, as the yardstick for what came
// through the whole chain.
std::vector<uint8_t> SimBlock(int group, int block) {
  std::string s = z4sim::GetBlock(group, block);
  return std::vector<uint8_t>(s.begin(), s.end());
}

class EndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    com = z4sim::ComNumber();
    // A skip leaves SetUp at once with sw still null; TearDown runs all the same, and resetting a
    // null pointer does nothing.
    if (!com) GTEST_SKIP() << "not run with the simulator";
    sw = std::make_unique<switchtest::CInProcessSwitch>(L"E2E");
    pipe = sw->Pipe();
    ASSERT_TRUE(sw->Start(MakeObject));
  }
  void TearDown() override { sw.reset(); }
  unsigned com = 0;
  std::wstring pipe;
  std::unique_ptr<switchtest::CInProcessSwitch> sw;
};

TEST_F(EndToEnd, ClientReadsAndWritesTheMachineThroughTheLocalServer) {
  CRemoteComPort port(0, 0, com);
  ASSERT_EQ(port.InitCom(7), 7u) << port.LastError();
  char holder[128];
  g_object->Server().GetHolderName(holder, sizeof(holder));
  EXPECT_NE(std::strchr(holder, '\\'), nullptr) << holder;

  uint8_t block[256];
  ASSERT_TRUE(port.ReadBlock(MakeDevAddr(0, 0, 0, 3, 0x2A, 2000), block)) << port.LastError();
  EXPECT_EQ(std::vector<uint8_t>(block, block + 256), SimBlock(3, 0x2A));
  // 13 is odd, so the 256 values modulo 256 are all different: i = 19 gives 248, i = 20 gives 5. A
  // shifted or swapped byte cannot go unnoticed.
  for (int i = 0; i < 256; ++i) block[i] = uint8_t(i * 13 + 1);
  // A write names its block with bit 0x80 set, here 0xAA, while the same block is read back as
  // 0x2A.
  ASSERT_TRUE(port.WriteBlock(MakeDevAddr(0, 0, 0, 3, 0x80 | 0x2A, 2000), block))
      << port.LastError();
  EXPECT_EQ(std::vector<uint8_t>(block, block + 256), SimBlock(3, 0x2A));

  // The server lists the simulated port as usable while its worker holds it.
  uint8_t flags[100];
  ASSERT_TRUE(CZ4ToolClient::Global()->GetComs(0, 0, flags));
  EXPECT_EQ(flags[0], 3);
  uint8_t listed[100];
  ASSERT_TRUE(ListComDeviceNames(listed));
  EXPECT_TRUE(listed[com]) << com;
  // Only the low three bits are compared; 3 means bits 0 and 1 set and bit 2 clear.
  EXPECT_EQ(flags[com] & 7, 3) << int(flags[com]);
  port.CloseCom();  // lets go of the server; no answer is awaited
  // The release arrives some time after CloseCom returns, so poll for up to about two seconds. If
  // the name never empties, the check below prints it.
  for (int i = 0; i < 200; ++i) {
    g_object->Server().GetHolderName(holder, sizeof(holder));
    if (!holder[0]) break;
    Sleep(10);
  }
  EXPECT_STREQ(holder, "");
}

TEST_F(EndToEnd, TheSecondClientIsToldWhoHoldsTheServer) {
  CRemoteComPort port(0, 0, com);
  ASSERT_EQ(port.InitCom(7), 7u);
  CZ4ToolClient other;
  uint16_t p = 0;
  char holder[128] = {};
  EXPECT_FALSE(other.ConnectClient(0, &p, holder));
  EXPECT_NE(holder[0], 0);
  // It may read, not write.
  RMTE_Z4BLOCK b = {};
  b.code = RMTE_CMD_WRITEZ4BLOCK1;
  b.handle = com;
  b.addr = MakeDevAddr(0, 0, 0, 0, 0x80 | 0x21, 2000);
  // A refusal is still a reply: the pointer is not null, and the reason stands in b.error, since b
  // serves as both request and answer.
  ASSERT_NE(other.RequestPort(0, 0, &b, sizeof(b), sizeof(b), 5000), nullptr);
  EXPECT_EQ(b.error, uint32_t(Z4_ERR_DISCONNECTED));
  b.code = RMTE_CMD_READZ4BLOCK1;
  // Drops the 0x80 of the write; handle and the rest of the address are used again.
  b.addr.block = 0x21;
  ASSERT_NE(other.RequestPort(0, 0, &b, sizeof(b), sizeof(b), 5000), nullptr);
  EXPECT_EQ(b.result, 1);
  EXPECT_EQ(std::vector<uint8_t>(b.block, b.block + 256), SimBlock(0, 0x21));
}

TEST_F(EndToEnd, ManyClientsReadAtOnceAndEveryReplyFindsItsRequest) {
  CRemoteComPort holderPort(0, 0, com);
  ASSERT_EQ(holderPort.InitCom(7), 7u);
  std::vector<std::vector<uint8_t>> expected;
  // Eight different places: b = 5, for instance, is group 1, block 0x26.
  for (int b = 0; b < 8; ++b) expected.push_back(SimBlock(b % 4, 0x21 + b));
  const int kClients = 6;
  std::atomic<int> good{0}, bad{0};
  const DWORD end = GetTickCount() + 4000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kClients; ++t) {
    threads.emplace_back([&, t] {
      CZ4ToolClient client;  // a client of its own, as another process has
      for (int n = 0; GetTickCount() < end; ++n) {
        // Clients start at different blocks, so at equal n no two of the six ask for the same one.
        // Client 2 at n = 7 reads k = 1. A reply handed to the wrong client then shows as other
        // data.
        int k = (t + n) % 8;
        RMTE_Z4BLOCK b = {};
        b.code = RMTE_CMD_READZ4BLOCK1;
        b.handle = com;
        b.addr = MakeDevAddr(0, 0, 0, uint8_t(k % 4), uint8_t(0x21 + k), 2000);
        void* r = client.RequestPort(0, 0, &b, sizeof(b), sizeof(b), 20000);
        if (r && b.result && std::memcmp(b.block, expected[k].data(), 256) == 0) {
          ++good;
        } else {
          ++bad;
          ADD_FAILURE() << "client " << t << " read " << n << ": "
                        << (r ? (b.result ? "other data" : "device error ") : "no reply ")
                        << b.error;
        }
      }
    });
  }
  // The threads use this function's locals by reference, so they must end before the counters are
  // read and the locals go.
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GE(good.load(), kClients);
}

TEST_F(EndToEnd, ShutsDownCleanlyWithManyClientsLinked) {
  std::vector<std::unique_ptr<CZ4ToolClient>> clients;
  for (int i = 0; i < 20; ++i) {
    clients.push_back(std::make_unique<CZ4ToolClient>());
    uint8_t flags[100];
    // An answered request proves that this client is linked before the next one is made.
    ASSERT_TRUE(clients.back()->GetComs(0, 0, flags)) << i;
  }
  // A client that goes away does not hold up the others: one that ends,
  // and one that dies without a word with a block read in flight.
  clients[3].reset();
  // A bare pipe client, because it can send a packet by hand and vanish without waiting for the
  // reply.
  CPipeTestClient dying;
  ASSERT_TRUE(dying.Connect(pipe));
  RMTE_Z4BLOCK b = {};
  b.code = RMTE_CMD_READZ4BLOCK;
  b.handle = com;
  b.addr = MakeDevAddr(0, 0, 0, kGroupKeep, 24, 2000);
  PACKET_HEADER h = {};
  // The port number is part of the packet id, which is how the request names its port.
  h.id = static_cast<uint16_t>(PACKET_ID_COM + com);
  h.dst = CPipeTestClient::LocalServer();
  h.sequence = 77;
  h.length = sizeof(b);
  ASSERT_TRUE(dying.Post(h, &b));
  dying.Drop();
  uint8_t flags[100];
  EXPECT_TRUE(clients[4]->GetComs(0, 0, flags));
  // clients[3] was reset above and is null, so it is passed over; the other 19 must still get
  // answers.
  for (auto& c : clients)
    if (c) EXPECT_EQ(c->GetPro2LogEnabled(0, 0, com), 1);  // answered, not logging
  // The switch stops with 19 clients still linked, and they are destroyed only afterwards, with no
  // switch left. Neither step may hang.
  sw->StopSwitch();
  clients.clear();
}

}  // namespace
