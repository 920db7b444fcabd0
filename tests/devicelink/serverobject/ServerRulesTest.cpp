// The holder rule, the body checks and the listener order of the server
// object: plain code, with the clock passed in.
#include <cstring>

#include <gtest/gtest.h>

#include "devicelink/serverobject/HolderRule.h"
#include "devicelink/serverobject/ServerPackets.h"

namespace {

// The id argument is the endpoint id of the sender; the packet id is fixed to the connect request.
PACKET_HEADER FromClient(uint16_t id, uint32_t ipv4 = kOwnComputer) {
  PACKET_HEADER h = {};
  h.id = PACKET_ID_CONNECTCLIENT;
  h.src = {id, 0, ipv4};
  h.dst = {kEndpointLocalServer, 0, kOwnComputer};
  return h;
}

CONNECTCLIENT_BODY Body(const char* name, uint32_t kind = 2) {
  CONNECTCLIENT_BODY b = {};
  std::strncpy(b.clientName, name, sizeof(b.clientName));
  b.kind = kind;
  return b;
}

// Covers registration, refusal with the holder's name, and which parts of an address decide
// whether two clients are the same.
TEST(HolderRule, FirstClientHoldsOthersLearnItsName) {
  CHolderRule rule;
  CONNECTCLIENT_BODY a = Body("PC1\\anna");
  PACKET_HEADER ha = FromClient(7);
  // The accepted body returns the address and port to which the request was sent, so values unlike
  // the source address are used here.
  ha.dst = {kEndpointRemoteServer, 5551, 0x0A00000Au};
  EXPECT_TRUE(rule.Connect(ha, a, 1000));
  EXPECT_EQ(+a.accepted, 1u);
  EXPECT_EQ(+a.ipv4, 0x0A00000Au);
  EXPECT_EQ(+a.port, 5551);
  EXPECT_STREQ(rule.Name(), "PC1\\anna");

  CONNECTCLIENT_BODY b = Body("PC2\\bert");
  EXPECT_FALSE(rule.Connect(FromClient(8), b, 2000));
  EXPECT_EQ(+b.accepted, 0u);
  EXPECT_STREQ(b.clientName, "PC1\\anna");

  // The holder may register again; the port of its address is not compared.
  PACKET_HEADER again = FromClient(7);
  again.src.port = 99;
  CONNECTCLIENT_BODY a2 = Body("PC1\\anna");
  EXPECT_TRUE(rule.Connect(again, a2, 3000));

  // Another computer with the same endpoint id is someone else.
  CONNECTCLIENT_BODY c = Body("PC3\\carl");
  EXPECT_FALSE(rule.Connect(FromClient(7, 0x0B00000Bu), c, 3000));
}

TEST(HolderRule, KindOtherThanTwoIsRefusedWithEmptyName) {
  CHolderRule rule;
  CONNECTCLIENT_BODY b = Body("PC1\\anna", 1);
  // The rule has no holder yet, so the refusal comes from the kind alone and there is no name to
  // report.
  EXPECT_FALSE(rule.Connect(FromClient(7), b, 0));
  EXPECT_EQ(+b.accepted, 0u);
  EXPECT_EQ(b.clientName[0], 0);
  EXPECT_FALSE(rule.HasHolder());
}

// Checks the limit to the millisecond: 15000 ms of silence still keeps the ports, 15001 loses
// them.
TEST(HolderRule, SilentHolderLapsesWhenAnotherClientSpeaks) {
  struct Case {
    uint32_t silence;
    bool lapses;
  } cases[] = {{14999, false}, {15000, false}, {15001, true}, {60000, true}};
  for (const Case& c : cases) {
    CHolderRule rule;
    CONNECTCLIENT_BODY a = Body("anna");
    ASSERT_TRUE(rule.Connect(FromClient(1), a, 0xFFFFF000u));  // across the clock's wrap
    // Silence counts from this packet, 256 ms after the connect. Counted from the connect, the
    // 14999 case would already be 15255 ms and lapse.
    EXPECT_TRUE(rule.NotePacket({1, 0, kOwnComputer}, 0xFFFFF100u));
    // The clock passes zero between the two packets: 0xFFFFF100 is 3840 ms before the wrap, so
    // 15001 ms later it reads 11161. A plain comparison of the two times would go wrong.
    rule.NotePacket({2, 0, kOwnComputer}, 0xFFFFF100u + c.silence);
    EXPECT_EQ(rule.HasHolder(), !c.lapses) << c.silence;
    CONNECTCLIENT_BODY b = Body("bert");
    EXPECT_EQ(rule.Connect(FromClient(2), b, 0xFFFFF100u + c.silence), c.lapses) << c.silence;
  }
}

TEST(HolderRule, HolderPacketsKeepItAliveAndDisconnectComesOnlyFromIt) {
  CHolderRule rule;
  CONNECTCLIENT_BODY a = Body("anna");
  rule.Connect(FromClient(1), a, 0);
  // The holder speaks every 10000 ms, inside the limit, and the other client 5 ms after it.
  // NotePacket returns true for the holder and false for the other, whose packets do not renew or
  // end the hold.
  for (uint32_t t = 10000; t <= 100000; t += 10000) {
    EXPECT_TRUE(rule.NotePacket({1, 0, kOwnComputer}, t));
    EXPECT_FALSE(rule.NotePacket({2, 0, kOwnComputer}, t + 5));
  }
  EXPECT_TRUE(rule.HasHolder());
  rule.Disconnect({2, 0, kOwnComputer});
  EXPECT_TRUE(rule.HasHolder());
  rule.Disconnect({1, 0, kOwnComputer});
  EXPECT_FALSE(rule.HasHolder());
  EXPECT_EQ(rule.Name()[0], 0);
}

TEST(HolderRule, UnterminatedNameIsCutTo127Characters) {
  CHolderRule rule;
  CONNECTCLIENT_BODY a = {};
  // Fills the whole field, leaving no terminating zero for the rule to rely on.
  std::memset(a.clientName, 'x', sizeof(a.clientName));
  a.kind = 2;
  ASSERT_TRUE(rule.Connect(FromClient(1), a, 0));
  EXPECT_EQ(std::strlen(rule.Name()), 127u);
  CONNECTCLIENT_BODY b = Body("bert");
  rule.Connect(FromClient(2), b, 1);
  // The shortened name also goes out to a refused client. The bounded length call keeps the check
  // inside the field even if the terminator were absent.
  EXPECT_EQ(strnlen(b.clientName, sizeof(b.clientName)), 127u);
}

TEST(ServerPackets, BodiesAreCheckedAgainstTheirCommand) {
  uint8_t body[600] = {};
  // Puts the command code into the first four bytes of the shared buffer, where the check looks
  // for it; the other bytes stay zero.
  auto with = [&](uint32_t code) {
    std::memcpy(body, &code, 4);
    return body;
  };
  // Each row gives a packet id, a command code and a body length. Lengths just beside the right
  // one show that the match is exact, and valid lengths under the wrong id show that the code must
  // fit the id too. The connection packets pass with code 0, as they carry no command.
  struct Case {
    uint16_t id;
    uint32_t code;
    size_t length;
    bool ok;
  } cases[] = {
      {0x0205, RMTE_CMD_READZ4BLOCK, 278, true},
      {0x0205, RMTE_CMD_READZ4BLOCK, 277, false},
      {0x0205, RMTE_CMD_READZ4BLOCK, 279, false},
      {0x0205, RMTE_CMD_WRITEZ4BLOCK1, 278, true},
      {0x0205, RMTE_CMD_WRITEZ4BLOCK, 20, false},
      {0x0205, RMTE_CMD_INIT_COM, 24, true},
      {0x0205, RMTE_CMD_INIT_COM, 12, false},
      {0x0205, RMTE_CMD_CLOSE_COM, 12, true},
      {0x0205, RMTE_CMD_GETZ4STATE, 36, true},
      {0x0205, RMTE_CMD_IS_PRO2LOGABLE, 269, true},
      {0x0205, RMTE_CMD_IS_PRO2LOGABLE, 13, false},
      {0x0205, RMTE_CMD_ADDPRO2LOG, 16, true},
      {0x0205, RMTE_CMD_PRO2LOGENABLED, 13, true},
      {0x0205, 0x1FFF, 278, false},             // unknown port command
      {0x0205, RMTE_CMD_GET_COMS, 104, false},  // file command on a COM id
      {0x02FF, RMTE_CMD_READZ4BLOCK, 278, true},
      {PACKET_ID_FILE, RMTE_CMD_GET_COMS, 104, true},
      {PACKET_ID_FILE, RMTE_CMD_GET_COMS, 103, false},
      {PACKET_ID_FILE, RMTE_CMD_BEEP, 4, true},
      {PACKET_ID_FILE, RMTE_CMD_CREATEFILE, 4, false},
      {PACKET_ID_FILE, RMTE_CMD_READZ4BLOCK, 278, false},
      {PACKET_ID_FILE, RMTE_CMD_BEEP, 2, false},
      {PACKET_ID_CONNECTPIPE, 0, 12, true},
      {PACKET_ID_CONNECTPIPE, 0, 8, false},
      {PACKET_ID_CONNECTCLIENT, 0, 142, true},
      {PACKET_ID_CONNECTCLIENT, 0, 141, false},
      {PACKET_ID_NO_DST, 0, 0, true},
      {PACKET_ID_ISCONNECTED, 0, 5, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ServerPacketAcceptable(c.id, with(c.code), c.length), c.ok)
        << std::hex << c.id << " " << c.code << " " << std::dec << c.length;
  // A missing body is refused even when the stated length would suit a command.
  EXPECT_FALSE(ServerPacketAcceptable(0x0205, nullptr, 278));
  EXPECT_FALSE(ServerPacketAcceptable(0x0205, body, 0));
}

TEST(ServerPackets, ListenersSortByAddressThenByIdAndPortAsOneWord) {
  SW_ADDR a = {5, 0, 0x01000000u};
  SW_ADDR b = {1, 0, 0x02000000u};
  SW_ADDR c = {2, 0, 0x02000000u};
  // With id 1 and port 1 the word is 0x00010001, above 0x00000002 for c, although c has the larger
  // id.
  SW_ADDR d = {1, 1, 0x02000000u};  // port in the high half of the word
  // The highest address must come last, which holds only if addresses are compared unsigned.
  SW_ADDR e = {3, 0, 0xFFFFFFFFu};
  EXPECT_TRUE(ListenerBefore(a, b));
  EXPECT_TRUE(ListenerBefore(b, c));
  EXPECT_TRUE(ListenerBefore(c, d));
  EXPECT_TRUE(ListenerBefore(d, e));
  // An entry never comes before itself, as a sort predicate requires.
  EXPECT_FALSE(ListenerBefore(b, b));
  EXPECT_TRUE(SameListener(b, SW_ADDR{1, 0, 0x02000000u}));
  EXPECT_FALSE(SameListener(b, d));
  // Three listeners take 8 bytes each, so 10 + 24 + 17 gives 51 bytes.
  EXPECT_EQ(FanOutBodyLength(3, 17), 10u + 24u + 17u);
}

}  // namespace
