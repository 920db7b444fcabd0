// Runs inside computer A of the relay test. Between A and B a UDP relay (in
// a namespace of its own) passes only datagrams: a client of A's server
// reaches the simulated machine behind B's server over the older peer
// protocol, while the relay loses, doubles, holds and reorders the frames by
// the script this program names for each case. A second address of the
// relay passes TCP and UDP unchanged, so both protocols reach B there. The
// times the frames took are checked afterwards on the relay's log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/protocol/DevAddr.h"
#include "devicelink/remote/RemoteComPort.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/server/support/PipeTestClient.h"

namespace {

constexpr uint16_t kServerPort = 5551;

uint32_t EnvAddress(const char* name) {
  const char* v = std::getenv(name);
  return v ? inet_addr(v) : INADDR_NONE;
}
// The relay's scripted address and the one where everything passes.
uint32_t Relay() {
  return EnvAddress("Z4_RELAY_ADDRESS");
}
uint32_t PlainRelay() {
  return EnvAddress("Z4_RELAY_PLAIN_ADDRESS");
}
// Scripted addresses to B for a link made anew, and to a server of B's that
// speaks only the older protocol.
uint32_t FreshRelay() {
  return EnvAddress("Z4_RELAY_FRESH_ADDRESS");
}
uint32_t OlderRelay() {
  return EnvAddress("Z4_RELAY_OLDER_ADDRESS");
}

// The older server's memory: block b of COM c read without an address byte.
bool OlderServerBlock(const uint8_t* data, unsigned com, unsigned block) {
  const unsigned seed = (com * 31 + 0xFF * 5 + block) & 0xFF;
  for (unsigned i = 0; i < 256; ++i)
    if (data[i] != static_cast<uint8_t>(seed + i)) return false;
  return true;
}

// The relay reads the file again whenever it changes (a rename makes it new).
void Phase(const char* name) {
  const char* file = std::getenv("Z4_RELAY_PHASE");
  ASSERT_TRUE(file);
  std::string tmp = std::string(file) + ".tmp";
  { std::ofstream(tmp) << name; }
  ASSERT_TRUE(MoveFileExA(tmp.c_str(), file, MOVEFILE_REPLACE_EXISTING));
}

// A part block (0x20-0x3F) of the simulated machine.
std::vector<uint8_t> SimBlock(int group, int block) {
  std::string s = z4sim::GetBlock(group, block);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// One block read by a client of its own over the link; an empty vector when
// no right answer came.
std::vector<uint8_t> Read(uint32_t ipv4, uint32_t handle, int group, int block, DWORD waitMs = 15000) {
  CZ4ToolClient client;
  RMTE_Z4BLOCK b = {};
  b.code = RMTE_CMD_READZ4BLOCK1;
  b.handle = handle;
  b.addr = MakeDevAddr(0, 0, 0, uint8_t(group), uint8_t(block), 4000);
  if (!client.RequestPort(ipv4, kServerPort, &b, sizeof(b), sizeof(b), waitMs) || !b.result) return {};
  return std::vector<uint8_t>(b.block, b.block + 256);
}

// After a link gave up, a read once it has ended (nothing received for 5 s)
// makes a new one.
std::vector<uint8_t> LinkAgain();

class ThroughTheRelay : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!CZ4ToolClient::Global()) new CZ4ToolClient;
    s_port = new CRemoteComPort(Relay(), kServerPort, z4sim::ComNumber());
  }
  void SetUp() override {
    ASSERT_NE(z4sim::ComNumber(), 0u) << "run without the simulator";
    ASSERT_NE(Relay(), INADDR_NONE);
  }
  static CRemoteComPort* s_port;

 public:
  static CRemoteComPort* Port() { return s_port; }
};
CRemoteComPort* ThroughTheRelay::s_port = nullptr;

std::vector<uint8_t> LinkAgain() {
  std::vector<uint8_t> got;
  for (int attempt = 0; attempt < 3 && got.empty(); ++attempt)
    got = Read(Relay(), ThroughTheRelay::Port()->Handle(), 2, 0x2F);
  return got;
}

// Every request and answer may be lost, doubled or overtaken; the resends
// and sequence numbers keep every reply right.
TEST_F(ThroughTheRelay, ReadsAndWritesOverALossyOlderLink) {
  Phase("lossy");
  ASSERT_EQ(s_port->InitCom(7), 7u) << s_port->LastError();
  // B's own server information, through the same link (first: B sends its
  // answer ten times, and the later cases look at the frames alone).
  CPipeTestClient c;
  ASSERT_TRUE(c.Connect(L"\\\\.\\Pipe\\Z4TOOL_SERVER_PIPE"));
  PACKET_HEADER h{};
  h.id = PACKET_ID_GETINFO;
  h.dst = CPipeTestClient::RemoteServer(Relay(), kServerPort);
  h.length = kServerInfoDatagramBody;
  uint8_t ask[kServerInfoDatagramBody] = {};
  Z4Packet a;
  ASSERT_TRUE(c.Request(h, ask, &a, 15000));
  ASSERT_EQ(a.body.size(), sizeof(SERVER_INFO));
  SERVER_INFO info;
  std::memcpy(&info, a.body.data(), sizeof(info));
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof(name);
  ASSERT_TRUE(GetComputerNameA(name, &size));
  EXPECT_STREQ(info.computerName, name);  // the namespaces share the host name
  EXPECT_EQ(+info.port, kServerPort);

  uint8_t block[256];
  for (int i = 0; i < 24; ++i) {
    const int group = i % 4, number = 0x21 + i;
    if (i % 3 == 2) {
      for (int k = 0; k < 256; ++k) block[k] = static_cast<uint8_t>(k * 3 + i);
      ASSERT_TRUE(
          s_port->WriteBlock(MakeDevAddr(0, 0, 0, uint8_t(group), uint8_t(0x80 | number), 4000), block))
          << i << ": " << s_port->LastError();
      EXPECT_EQ(std::vector<uint8_t>(block, block + 256), SimBlock(group, number)) << i;
    }
    ASSERT_TRUE(s_port->ReadBlock(MakeDevAddr(0, 0, 0, uint8_t(group), uint8_t(number), 4000), block))
        << i << ": " << s_port->LastError();
    EXPECT_EQ(std::vector<uint8_t>(block, block + 256), SimBlock(group, number)) << i;
  }
}

// The relay drops the first send of the next request; the resend carries it.
TEST_F(ThroughTheRelay, ALostRequestIsSentAgain) {
  Phase("resend");
  EXPECT_EQ(Read(Relay(), s_port->Handle(), 1, 0x39), SimBlock(1, 0x39));
}

// The next request arrives twice, the copy long after its answer: B drops
// the copy and answers nothing more.
TEST_F(ThroughTheRelay, ADoubledRequestIsAnsweredOnce) {
  Phase("duplicate");
  EXPECT_EQ(Read(Relay(), s_port->Handle(), 2, 0x3A), SimBlock(2, 0x3A));
  Sleep(1200);  // the copy comes 400 ms after the request
  EXPECT_EQ(Read(Relay(), s_port->Handle(), 3, 0x3B), SimBlock(3, 0x3B));
}

// Two requests at once; the relay holds the first until the second has
// passed. B keeps the one ahead until the gap is filled; both answers right.
TEST_F(ThroughTheRelay, AFrameAheadWaitsForTheGap) {
  Phase("hold");
  for (int round = 0; round < 4; ++round) {
    std::vector<uint8_t> first, second;
    std::thread t([&] { first = Read(Relay(), s_port->Handle(), 0, 0x22 + round); });
    second = Read(Relay(), s_port->Handle(), 1, 0x2A + round);
    t.join();
    EXPECT_EQ(first, SimBlock(0, 0x22 + round)) << round;
    EXPECT_EQ(second, SimBlock(1, 0x2A + round)) << round;
  }
}

// Where TCP reaches B as well, TCP carries the reads and the older link,
// tried at the same time, is closed.
TEST_F(ThroughTheRelay, TcpWinsWhereItReaches) {
  ASSERT_NE(PlainRelay(), INADDR_NONE);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Read(PlainRelay(), s_port->Handle(), i, 0x30 + i), SimBlock(i, 0x30 + i));
}

// Every send of the next request is lost: after ten the link gives it up,
// and the client's own time-out ends the request. Near the end: B then
// waits for the missing sequence number, and the link passes nothing until
// A's reader, with nothing received for 5 s, ends it.
TEST_F(ThroughTheRelay, TenSendsThenGivenUp) {
  Phase("giveup");
  EXPECT_TRUE(Read(Relay(), s_port->Handle(), 0, 0x3E, 6000).empty());
  Sleep(2500);  // nothing more of it comes after the tenth send
}

// A link that hears nothing from B: of 48 requests at once it keeps 32
// frames in flight and discards the packets beyond them (the relay's log
// shows which were sent). Each request learns that it failed: the 16 at
// once, the 32 when the link, connecting anew in vain, ends.
TEST_F(ThroughTheRelay, BeyondThirtyTwoFramesInFlightPacketsAreDiscarded) {
  Phase("pass");
  ASSERT_FALSE(LinkAgain().empty());
  Phase("blackout");
  CPipeTestClient c;
  ASSERT_TRUE(c.Connect(L"\\\\.\\Pipe\\Z4TOOL_SERVER_PIPE"));
  uint16_t id = 0;
  for (uint32_t i = 0; i < 48; ++i) {
    RMTE_Z4BLOCK b = {};
    b.code = RMTE_CMD_READZ4BLOCK1;
    b.handle = s_port->Handle();
    b.addr = MakeDevAddr(0, 0, 0, uint8_t(i % 4), uint8_t(0x20 + i % 32), 4000);
    PACKET_HEADER h{};
    h.id = PacketIdForCommand(&b, sizeof(b));
    h.dst = CPipeTestClient::RemoteServer(Relay(), kServerPort);
    h.sequence = 0x7000 + i;
    h.length = sizeof(b);
    ASSERT_TRUE(c.Post(h, &b)) << i;
    id = h.id;
  }
  // Each one is answered without a body: the request failed.
  std::set<uint32_t> answered;
  Z4Packet p;
  while (answered.size() < 48 && c.NextUnsolicited(id, &p, 25000)) {
    EXPECT_TRUE(p.body.empty()) << +p.header.sequence;
    if (p.header.sequence >= 0x7000 && p.header.sequence < 0x7000 + 48) answered.insert(p.header.sequence);
  }
  EXPECT_EQ(answered.size(), 48u);
}

// B answers the info query of a computer that has no link (the relay asks
// from a port of its own).
TEST_F(ThroughTheRelay, AStrangersInfoQueryIsAnswered) {
  Phase("stranger");
  Sleep(1000);
}

// A new link whose connect answer the relay holds until A's connect has
// come again: B takes the resend for what it is and answers it once more,
// and the link works at once (the relay's log shows that A did not connect
// anew).
TEST_F(ThroughTheRelay, AConnectResentAcrossItsAnswerLeavesAWorkingLink) {
  ASSERT_NE(FreshRelay(), INADDR_NONE);
  Phase("crossing");
  EXPECT_EQ(Read(FreshRelay(), s_port->Handle(), 1, 0x33), SimBlock(1, 0x33));
}

// The same with a server that speaks only the older protocol: it takes the
// resend for a new connection and drops the link. A hears nothing more for
// its read, connects anew, and the read goes on the new link.
TEST_F(ThroughTheRelay, AnOlderServerThatDroppedTheLinkIsConnectedAnew) {
  ASSERT_NE(OlderRelay(), INADDR_NONE);
  Phase("crossing");
  CPipeTestClient c;
  ASSERT_TRUE(c.Connect(L"\\\\.\\Pipe\\Z4TOOL_SERVER_PIPE"));
  uint8_t block[256];
  ASSERT_TRUE(
      c.ReadBlock(CPipeTestClient::RemoteServer(OlderRelay(), kServerPort), 3, 12, block, nullptr, 15000))
      << c.LastOutcome();
  EXPECT_TRUE(OlderServerBlock(block, 3, 12));
}

// The link's connect frame once more: B removes the link and makes none;
// the resend 300 ms later makes a new one.
TEST_F(ThroughTheRelay, AConnectFromALinkedClientRemovesItsLink) {
  // A link first: the one that gave up a request ends when nothing arrived
  // for 5 s, and the next request makes a new one.
  Phase("pass");
  EXPECT_EQ(LinkAgain(), SimBlock(2, 0x2F));
  Phase("reconnect");
  Sleep(1500);
  Phase("end");
  Sleep(200);
}

class GlobalClientEnd : public testing::Environment {
 public:
  void TearDown() override { CZ4ToolClient::DestroyGlobal(); }
};
const testing::Environment* const kGlobalClientEnd = testing::AddGlobalTestEnvironment(new GlobalClientEnd);

}  // namespace
