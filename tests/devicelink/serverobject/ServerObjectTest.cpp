// The server object as the switch sees it: linked through its inbound pipe,
// answering port and file commands, holding the ports for one client.
// Without the simulator the COM ports have no device; SimServer runs
// against the simulated machine (see CMakeLists.txt).
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "devicelink/protocol/ComError.h"
#include "devicelink/serial/ComPortProbe.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/devicelink/serverobject/ServerLink.h"

namespace {

const SW_ADDR kAnna = ServerLink::Client(1);
const SW_ADDR kBert = ServerLink::Client(2);
// Shares endpoint id 1 with kAnna and differs in the address alone, to show that both parts
// identify a client.
const SW_ADDR kRemote = ServerLink::Client(1, 0x0A000001u);

// The port number goes into the handle, which is how these tests name the port inside the body;
// the packet id names it a second time through ComId.
RMTE_Z4BLOCK BlockCommand(uint32_t code, unsigned com, uint8_t block, uint8_t page = kGroupKeep) {
  RMTE_Z4BLOCK b = {};
  b.code = code;
  b.handle = com;
  b.addr = MakeDevAddr(0, 0, 0, page, block, 2000);
  return b;
}

uint16_t ComId(unsigned com) { return uint16_t(PACKET_ID_COM + com); }

class ServerObject : public testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<CZ4ToolServer>();
    ASSERT_TRUE(server->IsRunning());
    link = std::make_unique<ServerLink>(*server);
    ASSERT_EQ(link->LinkResult(), 1u);
  }
  void TearDown() override {
    // The link goes first because its destructor still calls Stop on the server through a
    // reference.
    link.reset();
    server.reset();
  }
  // True only when the request was answered and accepted. On a refusal out is still filled, so a
  // test can read the present holder's name from it; without an answer it stays as it was.
  bool Hold(SW_ADDR who, const char* name, CONNECTCLIENT_BODY* out = nullptr) {
    CONNECTCLIENT_BODY b = HolderRequest(name);
    if (!link->Ask(PACKET_ID_CONNECTCLIENT, who, &b, sizeof(b))) return false;
    if (out) *out = b;
    return b.accepted == 1;
  }
  std::unique_ptr<CZ4ToolServer> server;
  std::unique_ptr<ServerLink> link;
};

TEST_F(ServerObject, TakesOneLinkOnly) {
  // A second link request is answered, on its own pipe, with 0.
  HANDLE r, w;
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 4096));
  // This request bypasses ServerLink and offers a pipe of its own, so the refusal can be read here
  // without mixing with the packets of the first link.
  CONNECTPIPE_BODY body = {GetCurrentProcessId(), HandleValue(w), 0};
  PACKET_HEADER h = {};
  h.id = PACKET_ID_CONNECTPIPE;
  h.length = sizeof(body);
  server->WriteInbound(h, &body);
  CPacketReader reader;
  Z4Packet reply;
  ASSERT_TRUE(ReadPipePacket(r, reader, reply));
  ASSERT_EQ(reply.body.size(), sizeof(body));
  std::memcpy(&body, reply.body.data(), sizeof(body));
  EXPECT_EQ(body.accepted, 0u);
  CloseHandle(r);
  CloseHandle(w);
  // The first link still works.
  uint8_t probe[3] = {1, 2, 3};
  Z4Packet echo;
  // The three bytes come back unchanged, addressed to the client that sent them.
  ASSERT_TRUE(link->Ask(PACKET_ID_ISCONNECTED, kAnna, probe, 3, 5000, &echo));
  EXPECT_EQ(echo.header.dst.id, kAnna.id);
  EXPECT_EQ(echo.body, std::vector<uint8_t>({1, 2, 3}));
}

// Walks the ports through their holders: taken by one client, refused to two others, released,
// taken by the second and finally cleared. In between, commands from a client that is not the
// holder show which of them need the ports to be held.
TEST_F(ServerObject, OneClientHoldsThePortsOthersMayOnlyRead) {
  CONNECTCLIENT_BODY got;
  ASSERT_TRUE(Hold(kAnna, "PC1\\anna", &got));
  EXPECT_EQ(got.ipv4, kOwnComputer);
  char name[128];
  server->GetHolderName(name, sizeof(name));
  EXPECT_STREQ(name, "PC1\\anna");

  EXPECT_FALSE(Hold(kBert, "PC1\\bert", &got));
  EXPECT_STREQ(got.clientName, "PC1\\anna");
  // The same endpoint id from another computer is another client.
  EXPECT_FALSE(Hold(kRemote, "PC9\\carl"));

  // Writes, opening and closing only for the holder; reads for anyone.
  const unsigned com = 40;  // no device there
  RMTE_Z4BLOCK write = BlockCommand(RMTE_CMD_WRITEZ4BLOCK, com, 0x21);
  // Preset to success, so the 0 expected below must have been written by the server object.
  write.result = 1;
  ASSERT_TRUE(link->Ask(ComId(com), kBert, &write, sizeof(write)));
  EXPECT_EQ(write.result, 0);
  EXPECT_EQ(write.error, uint32_t(Z4_ERR_DISCONNECTED));

  RMTE_INIT_COM init = {RMTE_CMD_INIT_COM, com, 0, 0, 7, 0};
  ASSERT_TRUE(link->Ask(ComId(com), kBert, &init, sizeof(init)));
  EXPECT_EQ(init.portType, 0u);
  EXPECT_EQ(init.handle, 0xFFFFFFFFu);
  EXPECT_EQ(init.error, uint32_t(Z4_ERR_DISCONNECTED));

  RMTE_CLOSE_COM close = {RMTE_CMD_CLOSE_COM, com, 0};
  ASSERT_TRUE(link->Ask(ComId(com), kBert, &close, sizeof(close)));
  EXPECT_EQ(close.error, uint32_t(Z4_ERR_DISCONNECTED));

  RMTE_Z4BLOCK read = BlockCommand(RMTE_CMD_READZ4BLOCK, com, 24);
  ASSERT_TRUE(link->Ask(ComId(com), kBert, &read, sizeof(read)));
  EXPECT_NE(read.error, uint32_t(Z4_ERR_DISCONNECTED));  // executed (and failed: no device)

  RMTE_INIT_COM holderInit = {RMTE_CMD_INIT_COM, com, 0, 0, 7, 0};
  // The holder's request gets past the holder check and really tries to open the port, hence the
  // longer limit. Whatever error results, it must not be the one for clients that do not hold the
  // ports.
  ASSERT_TRUE(link->Ask(ComId(com), kAnna, &holderInit, sizeof(holderInit), 15000));
  EXPECT_NE(holderInit.error, uint32_t(Z4_ERR_DISCONNECTED));
  EXPECT_EQ(holderInit.com, 255u);  // this server takes the second block forms

  // Another client's DISCONNECTCLIENT changes nothing; the holder's frees the ports.
  link->Send(PACKET_ID_DISCONNECTCLIENT, kBert, nullptr, 0, 1);
  // Send waits for no answer, so the effect of a disconnect is seen through the next Hold: still
  // refused after kBert's own packet, granted after kAnna's.
  EXPECT_FALSE(Hold(kBert, "PC1\\bert"));
  link->Send(PACKET_ID_DISCONNECTCLIENT, kAnna, nullptr, 0, 2);
  EXPECT_TRUE(Hold(kBert, "PC1\\bert"));
  server->GetHolderName(name, sizeof(name));
  EXPECT_STREQ(name, "PC1\\bert");

  // A holder that is gone (no destination) is cleared.
  link->Send(PACKET_ID_NO_DST, kBert, nullptr, 0, 3);
  EXPECT_TRUE(Hold(kAnna, "PC1\\anna"));
}

// Real time: the holder lapses only after 15000 ms without a packet, and
// only when another client speaks.
TEST_F(ServerObject, SilentHolderLapsesAfterFifteenSeconds) {
  ASSERT_TRUE(Hold(kAnna, "PC1\\anna"));
  // Taken after the answer to Hold arrived, so the server's own time for kAnna's last packet
  // cannot be later. Waiting the lapse time plus 300 ms from here is therefore long enough.
  const DWORD lastFromAnna = GetTickCount();  // the server saw it earlier still
  CONNECTCLIENT_BODY got;
  // An attempt right away is refused, and it must not renew the time of the silent holder either.
  EXPECT_FALSE(Hold(kBert, "PC1\\bert", &got));
  EXPECT_STREQ(got.clientName, "PC1\\anna");
  const DWORD waitUntil = lastFromAnna + kHolderLapseMs + 300;
  while (LONG(GetTickCount() - waitUntil) < 0) Sleep(50);
  char name[128];
  server->GetHolderName(name, sizeof(name));
  EXPECT_STREQ(name, "PC1\\anna");  // nobody else spoke yet
  // One request does both: it makes the old holder lapse and registers the new one.
  EXPECT_TRUE(Hold(kBert, "PC1\\bert"));
  // The former holder may no longer write.
  RMTE_Z4BLOCK write = BlockCommand(RMTE_CMD_WRITEZ4BLOCK, 41, 0x21);
  ASSERT_TRUE(link->Ask(ComId(41), kAnna, &write, sizeof(write)));
  EXPECT_EQ(write.error, uint32_t(Z4_ERR_DISCONNECTED));
}

TEST_F(ServerObject, KindOneIsRefusedWithAnEmptyName) {
  CONNECTCLIENT_BODY b = HolderRequest("PC1\\anna", 1);
  ASSERT_TRUE(link->Ask(PACKET_ID_CONNECTCLIENT, kAnna, &b, sizeof(b)));
  EXPECT_EQ(b.accepted, 0u);
  EXPECT_EQ(b.clientName[0], 0);
  // The refused request must leave no holder behind, which shows as a zero address.
  SW_ADDR holder = server->GetHolderAddress();
  EXPECT_EQ(holder.ipv4, 0u);
}

TEST_F(ServerObject, MalformedAndReservedPacketsGetNoAnswer) {
  // With kAnna as holder, the silence on her packets cannot be put down to the holder rule.
  ASSERT_TRUE(Hold(kAnna, "anna"));
  // Short, long, unknown and misplaced bodies are dropped unread.
  uint8_t junk[300] = {};
  uint32_t code = RMTE_CMD_WRITEZ4BLOCK;
  std::memcpy(junk, &code, 4);
  // A block command has 278 bytes, so 20 is too short and 279 below is one too many.
  link->Send(ComId(3), kAnna, junk, 20, 11);
  link->Send(ComId(3), kAnna, junk, 279, 12);
  code = 0x1FFF;
  std::memcpy(junk, &code, 4);
  // The length is right for a block command here, so the unknown code alone must cause the drop.
  link->Send(ComId(3), kAnna, junk, 278, 13);
  code = RMTE_CMD_GET_COMS;
  std::memcpy(junk, &code, 4);
  // 104 bytes is the right length for this command, but it belongs on the file id and not on a
  // port's.
  link->Send(ComId(3), kAnna, junk, 104, 14);
  code = RMTE_CMD_CREATEFILE;
  std::memcpy(junk, &code, 4);
  link->Send(PACKET_ID_FILE, kAnna, junk, 4, 15);
  link->Send(PACKET_ID_CONNECTCLIENT, kBert, junk, 20, 16);
  link->Send(0x7777, kAnna, junk, 8, 17);
  EXPECT_TRUE(link->Silent(1500));
  // The server object goes on serving.
  RMTE_BEEP beep = {RMTE_CMD_BEEP};
  // Ask would also fail if the server object had stopped reading after one of the bad packets.
  EXPECT_TRUE(link->Ask(PACKET_ID_FILE, kAnna, &beep, sizeof(beep)));
}

TEST_F(ServerObject, ComListStartsWithThreeAndAnswersAnyClient) {
  RMTE_GET_COMS coms = {RMTE_CMD_GET_COMS, {}};
  // 0xEE has bits set above the lowest three (0xEE & ~7 is 0xE8), so an entry the server object
  // left unwritten fails the loop below.
  std::memset(coms.flags, 0xEE, sizeof(coms.flags));
  Z4Packet reply;
  ASSERT_TRUE(link->Ask(PACKET_ID_FILE, kRemote, &coms, sizeof(coms), 20000, &reply));
  EXPECT_EQ(reply.header.dst.ipv4, kRemote.ipv4);
  EXPECT_EQ(coms.flags[0], 3);
  for (int n = 1; n < 100; ++n) EXPECT_EQ(coms.flags[n] & ~7, 0) << n;
}

TEST_F(ServerObject, StopsWithManyWorkersAndClientsInFlight) {
  ASSERT_TRUE(Hold(kAnna, "anna"));
  // Queues 30 ports times 4 clients, 120 reads, and fetches none of the answers. The sequence
  // numbers run from 601 to 894 without a repeat.
  for (unsigned com = 60; com < 90; ++com) {
    RMTE_Z4BLOCK read = BlockCommand(RMTE_CMD_READZ4BLOCK, com, 24);
    for (uint16_t client = 1; client <= 4; ++client)
      link->Send(ComId(com), ServerLink::Client(client), &read, sizeof(read), com * 10 + client);
  }
  link.reset();  // stops the server object while commands are queued
  server.reset();
}

// ---------------------------------------------------------------- simulator

class SimServer : public ServerObject {
 protected:
  void SetUp() override {
    com = z4sim::ComNumber();
    // The skip comes before the base SetUp, so no server object is started. TearDown still runs
    // and then resets two empty pointers, which does nothing.
    if (!com) GTEST_SKIP() << "not run with the simulator";
    ServerObject::SetUp();
  }
  unsigned com = 0;
};

// Follows one port from opening to closing and compares each block with the simulator's own copy,
// fetched through its request folder and not through the server object.
TEST_F(SimServer, HolderOpensReadsAndWritesOthersRead) {
  ASSERT_TRUE(Hold(kAnna, "PC1\\anna"));
  RMTE_INIT_COM init = {RMTE_CMD_INIT_COM, com, 0, 0, 7, 0};
  ASSERT_TRUE(link->Ask(ComId(com), kAnna, &init, sizeof(init), 20000));
  EXPECT_EQ(init.portType, 7u);
  EXPECT_EQ(init.handle, com);
  EXPECT_EQ(init.com, 255u);

  // A state query is for nodes of a device network only.
  RMTE_GETZ4STATE state = {RMTE_CMD_GETZ4STATE, com, MakeDevAddr(1, 2, 0, 0, 0, 2000), {}, 1, 0};
  // Filled with 0xEE so that the zero expected in the first byte shows the server object cleared
  // it.
  std::memset(state.state, 0xEE, sizeof(state.state));
  ASSERT_TRUE(link->Ask(ComId(com), kBert, &state, sizeof(state)));
  EXPECT_EQ(state.result, 0);
  // kBert is not the holder, yet the error is about the query itself: the holder check does not
  // come into play for it.
  EXPECT_EQ(state.error, uint32_t(Z4_ERR_NOT_SUPPORTED));
  EXPECT_EQ(state.state[0], 0);

  RMTE_Z4BLOCK read = BlockCommand(RMTE_CMD_READZ4BLOCK1, com, 0x23, 0);
  ASSERT_TRUE(link->Ask(ComId(com), kBert, &read, sizeof(read)));
  EXPECT_EQ(read.result, 1) << read.error;
  EXPECT_EQ(std::string(reinterpret_cast<char*>(read.block), 256), z4sim::GetBlock(0, 0x23));

  // The write names its block with the top bit set, 0x80 | 0x23 = 0xA3, while the content is
  // afterwards found in block 0x23.
  RMTE_Z4BLOCK write = BlockCommand(RMTE_CMD_WRITEZ4BLOCK1, com, 0x80 | 0x23, 0);
  // Since 7 is odd, the low bytes of i * 7 take each of the 256 values once; i = 37 gives 259,
  // stored as 3. Shifted or swapped bytes would show.
  for (int i = 0; i < 256; ++i) write.block[i] = uint8_t(i * 7);
  // Ask overwrites its body with the answer, so the refused attempt works on a copy and the holder
  // can send the same data afterwards.
  RMTE_Z4BLOCK refused = write;
  ASSERT_TRUE(link->Ask(ComId(com), kBert, &refused, sizeof(refused)));
  EXPECT_EQ(refused.result, 0);
  EXPECT_EQ(refused.error, uint32_t(Z4_ERR_DISCONNECTED));
  // The refusal must also have kept the data from the machine, not just reported an error.
  EXPECT_NE(z4sim::GetBlock(0, 0x23), std::string(reinterpret_cast<char*>(write.block), 256));

  ASSERT_TRUE(link->Ask(ComId(com), kAnna, &write, sizeof(write)));
  EXPECT_EQ(write.result, 1) << write.error;
  EXPECT_EQ(z4sim::GetBlock(0, 0x23), std::string(reinterpret_cast<char*>(write.block), 256));

  // The simulated port is listed, and as usable while a worker holds it open.
  RMTE_GET_COMS coms = {RMTE_CMD_GET_COMS, {}};
  ASSERT_TRUE(link->Ask(PACKET_ID_FILE, kBert, &coms, sizeof(coms), 20000));
  uint8_t listed[100];
  ASSERT_TRUE(ListComDeviceNames(listed));
  EXPECT_TRUE(listed[com]) << com;
  EXPECT_EQ(coms.flags[com] & 7, 3) << int(coms.flags[com]);

  // The 0xFF is a preset that the answer has to replace with 0.
  RMTE_CLOSE_COM close = {RMTE_CMD_CLOSE_COM, com, 0xFF};
  ASSERT_TRUE(link->Ask(ComId(com), kAnna, &close, sizeof(close)));
  EXPECT_EQ(close.error, 0u);
}

TEST_F(SimServer, ReadsOfManyClientsRunInArrivalOrder) {
  ASSERT_TRUE(Hold(kAnna, "anna"));
  RMTE_INIT_COM init = {RMTE_CMD_INIT_COM, com, 0, 0, 7, 0};
  ASSERT_TRUE(link->Ask(ComId(com), kAnna, &init, sizeof(init), 20000));
  ASSERT_EQ(init.portType, 7u);
  const int kReads = 40;
  for (int i = 0; i < kReads; ++i) {
    // Clients repeat after 5 and blocks after 8, so the 40 reads cover each pairing once. Read 13
    // goes out as client 4 for block 0x26 with sequence 5013.
    RMTE_Z4BLOCK read = BlockCommand(RMTE_CMD_READZ4BLOCK1, com, uint8_t(0x21 + i % 8), 0);
    link->Send(ComId(com), ServerLink::Client(uint16_t(1 + i % 5)), &read, sizeof(read),
               uint32_t(5000 + i));
  }
  for (int i = 0; i < kReads; ++i) {
    Z4Packet p;
    // Receive is used because Ask would throw away answers with other sequence numbers, and with
    // them the order under test.
    ASSERT_TRUE(link->Receive(p, 10000)) << i;
    ASSERT_EQ(p.header.sequence, uint32_t(5000 + i));
    EXPECT_EQ(p.header.dst.id, 1 + i % 5);
    RMTE_Z4BLOCK got;
    ASSERT_EQ(p.body.size(), sizeof(got));
    std::memcpy(&got, p.body.data(), sizeof(got));
    EXPECT_EQ(got.result, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got.block), 256),
              z4sim::GetBlock(0, 0x21 + i % 8));
  }
}

}  // namespace
