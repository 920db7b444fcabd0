// Packets of the switch as frames of the older protocol and back: every row
// of the mapping both ways, and a request's full journey from client packet
// to frame to server packet, its answer back to frame and to packet.
#include <gtest/gtest.h>

#include <cstring>

#include "devicelink/protocol/BlockFraming.h"
#include "devicelink/protocol/RemoteCommands.h"
#include "server/older/PacketFrames.h"

using namespace older;

namespace {

// Checks PacketToFrame and FrameToPacket against tables of byte positions, for the client that
// asks and the server that answers. A row builds a packet body or a finished frame, converts it
// once and compares type, length and chosen bytes at their new offsets. What an answer frame can't
// carry, the client's id and its sequence, comes in through a RequestSlot. The last test chains
// the conversions, so the slot number set in the request frame has to return by way of the
// server's packet header.
const SW_ADDR kOwn{0x0000, 5551, 0x0100000A};
const SW_ADDR kRemote{0xFFFF, 5551, 0x0200000A};

PACKET_HEADER Header(uint16_t id) {
  PACKET_HEADER h{};
  h.id = id;
  return h;
}

// The command word sits at byte 0 and the COM number at byte 4. Each is written only if it fits,
// so the rows with n = 0 get an empty body.
std::vector<uint8_t> Body(size_t n, uint32_t command, uint32_t com) {
  std::vector<uint8_t> b(n, 0);
  if (n >= 4) PutU32(b.data(), command);
  if (n >= 8) PutU32(&b[4], com);
  return b;
}

// The low half of a port frame's type counts ports from 0, the packet id from 1: 0x0203 gives 0x12
// for INIT_COM, and 0x0210, COM 16, gives 0x4F for a write. A plain read puts 0xFF in frame byte 6
// although the row sets body byte 11 to 6, while the BLOCK1 form keeps the 6. Block data moves
// from body bytes 17 to 272 to frame bytes 8 to 263, 256 bytes in both.
TEST(PacketFrames, ClientSideRequests) {
  struct Row {
    uint16_t id;
    uint32_t command;
    size_t bodySize;
    std::vector<std::pair<size_t, uint8_t>> set;  // body bytes
    uint8_t type;
    size_t length;
    std::vector<std::pair<size_t, uint8_t>> expect;  // frame bytes
  } rows[] = {
      {PACKET_ID_DISCONNECTCLIENT, 0, 0, {}, 0x09, 5, {}},
      {PACKET_ID_FILE, RMTE_CMD_GET_COMS, 104, {}, 0x0B, 5, {}},
      {PACKET_ID_GETINFO, 0, 268, {}, 0x04, 5, {}},
      {PACKET_ID_ISCONNECTED, 0, 0, {}, 0x0A, 5, {}},
      {0x0203, RMTE_CMD_INIT_COM, 24, {{16, 5}}, 0x12, 7, {{4, 5}}},
      {0x0203, RMTE_CMD_GETZ4STATE, 36, {{9, 1}, {10, 2}}, 0x22, 7, {{4, 1}, {5, 2}}},
      {0x0203,
       RMTE_CMD_READZ4BLOCK,
       278,
       {{9, 1}, {10, 2}, {11, 6}, {12, 0x25}},
       0x32,
       9,
       {{4, 1}, {5, 2}, {6, 0xFF}, {7, 0x25}}},
      {0x0203,
       RMTE_CMD_READZ4BLOCK1,
       278,
       {{9, 1}, {10, 2}, {11, 6}, {12, 0x25}},
       0x32,
       9,
       {{4, 1}, {5, 2}, {6, 6}, {7, 0x25}}},
      {0x0210,
       RMTE_CMD_WRITEZ4BLOCK,
       278,
       {{12, 0x21}, {17, 0xAA}, {272, 0xBB}},
       0x4F,
       265,
       {{6, 0xFF}, {7, 0x21}, {8, 0xAA}, {263, 0xBB}}},
      {0x0201, RMTE_CMD_WRITEZ4BLOCK1, 278, {{11, 0x41}, {17, 0xAA}}, 0x40, 265, {{6, 0x41}, {8, 0xAA}}},
      {0x0201, RMTE_CMD_ADDPRO2LOG, 16, {}, 0x50, 5, {}},
      {0x0201, RMTE_CMD_PRO2LOGENABLED, 13, {}, 0x70, 5, {}},
      {0x0201, RMTE_CMD_IS_PRO2LOGABLE, 269, {}, 0x80, 5, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.id << " " << r.command);
    auto b = Body(r.bodySize, r.command, r.id >= 0x0201 && r.id <= 0x0210 ? r.id - 0x0200u : 0);
    for (auto [at, v] : r.set) b[at] = v;
    Frame f = PacketToFrame(true, Header(r.id), b.data(), b.size());
    // A wrong length ends the test here, because the checks below would index past a short or
    // empty frame.
    ASSERT_EQ(f.size(), r.length);
    EXPECT_EQ(f[3], r.type);
    EXPECT_TRUE(f[2] & kRequestBit);
    for (auto [at, v] : r.expect) EXPECT_EQ(f[at], v) << at;
  }
  // Client connect: the name from body byte 0 at frame byte 6, byte 57 forced.
  std::vector<uint8_t> connect(142, 0);
  std::memcpy(connect.data(), "OPERATOR-ONE", 12);
  // Body byte 51 would land on frame byte 6 + 51 = 57. The 'Z' there proves that the expected 1
  // replaces the copied byte.
  connect[51] = 'Z';
  Frame f = PacketToFrame(true, Header(PACKET_ID_CONNECTCLIENT), connect.data(), connect.size());
  ASSERT_EQ(f.size(), 71u);
  EXPECT_EQ(f[4], 2);
  EXPECT_EQ(0, std::memcmp(&f[6], "OPERATOR-ONE", 12));
  EXPECT_EQ(f[57], 1);
}

// An empty frame is how PacketToFrame reports that it has nothing to send. The side counts as well
// as the command: ADDPRO2LOG becomes a 0x50 request from a client but gives nothing as a server's
// answer.
TEST(PacketFrames, PacketsWithoutFrames) {
  struct Row {
    bool clientSide;
    uint16_t id;
    uint32_t command;
  } rows[] = {
      {true, 0x0211, RMTE_CMD_READZ4BLOCK},  // COM 17
      {true, 0x0201, 0x1003},
      {true, 0x0201, 0x1007},
      {true, PACKET_ID_FILE, RMTE_CMD_READFILE},
      {true, PACKET_ID_SECURITY_UPD, 0},
      {true, 0x0201, RMTE_CMD_CLOSE_COM},
      {true, 0x0201, RMTE_CMD_REMOVEPRO2LOG},
      {false, PACKET_ID_DISCONNECTCLIENT, 0},
      {false, 0x0201, RMTE_CMD_ADDPRO2LOG},
      {false, PACKET_ID_GETINFO, 0},
  };
  for (const Row& r : rows) {
    // 278 bytes are enough for a block command and the body names COM 1 in each row, so the first
    // row is refused for its header id, 0x0211, and not for its body.
    auto b = Body(278, r.command, 1);
    EXPECT_TRUE(PacketToFrame(r.clientSide, Header(r.id), b.data(), b.size()).empty())
        << std::hex << r.id << " " << r.command;
  }
  // Bodies too short for what the frame takes give no frame.
  auto shortRead = Body(12, RMTE_CMD_READZ4BLOCK, 1);
  // The block byte is body byte 12, so a body of 12 bytes, 0 to 11, ends one short of what the
  // client's request takes. The server's answer would also need the data from byte 17 on.
  EXPECT_TRUE(PacketToFrame(true, Header(0x0201), shortRead.data(), shortRead.size()).empty());
  EXPECT_TRUE(PacketToFrame(false, Header(0x0201), shortRead.data(), shortRead.size()).empty());
}

// Answers pack the long bodies down: a port state takes body bytes 17, 18 and 32 to frame bytes 4,
// 5 and 6, and the text of IS_PRO2LOGABLE moves from bytes 9 to 38 to bytes 6 to 35, 30 in both.
TEST(PacketFrames, ServerSideAnswers) {
  struct Row {
    uint16_t id;
    uint32_t command;
    size_t bodySize;
    std::vector<std::pair<size_t, uint8_t>> set;
    uint8_t type;
    size_t length;
    std::vector<std::pair<size_t, uint8_t>> expect;
  } rows[] = {
      {PACKET_ID_CONNECTCLIENT, 0, 142, {{138, 1}}, 0x08, 7, {{4, 1}}},
      {PACKET_ID_ISCONNECTED, 0, 0, {}, 0x0A, 5, {}},
      {0x0202, RMTE_CMD_INIT_COM, 24, {{12, 3}, {20, 7}}, 0x11, 7, {{4, 3}, {5, 7}}},
      {0x0202, RMTE_CMD_GETZ4STATE, 36, {{17, 4}, {18, 5}, {32, 6}}, 0x21, 9, {{4, 4}, {5, 5}, {6, 6}}},
      {0x0202,
       RMTE_CMD_READZ4BLOCK1,
       278,
       {{11, 2}, {17, 0x11}, {272, 0x22}, {274, 9}},
       0x31,
       267,
       {{6, 2}, {8, 0x11}, {263, 0x22}, {264, 9}, {265, 0}}},
      {0x0202, RMTE_CMD_WRITEZ4BLOCK, 278, {{274, 1}}, 0x41, 11, {{6, 0xFF}, {8, 1}}},
      {0x0202, RMTE_CMD_REMOVEPRO2LOG, 16, {{8, 1}}, 0x61, 7, {{4, 1}}},
      {0x0202, RMTE_CMD_PRO2LOGENABLED, 13, {{8, 1}}, 0x71, 7, {{4, 1}}},
      {0x0202,
       RMTE_CMD_IS_PRO2LOGABLE,
       269,
       {{8, 1}, {9, 'Q'}, {38, 'E'}},
       0x81,
       37,
       {{4, 1}, {6, 'Q'}, {35, 'E'}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.id << " " << r.command);
    auto b = Body(r.bodySize, r.command, 2);
    for (auto [at, v] : r.set) b[at] = v;
    Frame f = PacketToFrame(false, Header(r.id), b.data(), b.size());
    ASSERT_EQ(f.size(), r.length);
    EXPECT_EQ(f[3], r.type);
    // Requests and answers share type bytes, as 0x0A does in both tables with the same length, so
    // this bit has to tell them apart.
    EXPECT_FALSE(f[2] & kRequestBit);
    for (auto [at, v] : r.expect) EXPECT_EQ(f[at], v) << at;
  }
  // The port list: the ports that exist and those that log, as two masks.
  auto coms = Body(104, RMTE_CMD_GET_COMS, 0);
  // Read by bits, the states 3, 6 and 2 at ports 0, 2 and 15 share bit 1, which gives the first
  // mask 1 + 4 + 0x8000 = 0x8005. Only the 6 has bit 2, so the second mask is 4.
  coms[5 + 0] = 0x03;
  coms[5 + 2] = 0x06;
  coms[5 + 15] = 0x02;
  Frame f = PacketToFrame(false, Header(PACKET_ID_FILE), coms.data(), coms.size());
  ASSERT_EQ(f.size(), 9u);
  EXPECT_EQ(GetU16(&f[4]), 0x8005);
  EXPECT_EQ(GetU16(&f[6]), 0x0004);
}

// A frame as it arrives: checksum written, type and bytes set.
Frame Arrived(uint8_t type, bool request, size_t length, std::vector<std::pair<size_t, uint8_t>> set) {
  // Byte 2 joins the request bit with a slot number, 9 in these frames. The other bytes must be
  // set before FinishOldFrame, since the checksum is taken over them.
  Frame f = MakeFrame(type, request ? uint8_t(kRequestBit | 9) : uint8_t(9), length);
  for (auto [at, v] : set) f[at] = v;
  FinishOldFrame(f);
  return f;
}

TEST(PacketFrames, AnswerFramesBecomePacketsForTheirRequester) {
  // The slot remembers who asked: sequence 0x12345 and client 42. The packet header must show
  // these and not the 9 that the frame carries.
  RequestSlot slot{0x12345, 42, 0, true};
  struct Row {
    Frame frame;
    uint16_t id;
    size_t bodySize;
    std::vector<std::pair<size_t, uint32_t>> u32;  // body u32 values
    std::vector<std::pair<size_t, uint8_t>> bytes;
  } rows[] = {
      {Arrived(0x08, false, 7, {{4, 1}}),
       PACKET_ID_CONNECTCLIENT,
       142,
       {{128, 2}, {132, kRemote.ipv4}, {138, 1}},
       {{136, 0xAF}, {137, 0x15}}},
      {Arrived(0x09, false, 5, {}), PACKET_ID_DISCONNECTCLIENT, 0, {}, {}},
      {Arrived(0x0B, false, 9, {{4, 0x05}, {7, 0x80}}),
       PACKET_ID_FILE,
       104,
       {{0, RMTE_CMD_GET_COMS}},
       {{4, 3}, {5, 3}, {7, 3}, {6, 0}, {20, 4}}},
      {Arrived(0x12, false, 7, {{4, 1}, {5, 8}}),
       0x0203,
       24,
       {{0, RMTE_CMD_INIT_COM}, {4, 0xFF}, {8, 3}, {12, 1}, {16, 1}, {20, 8}},
       {}},
      // A port that did not open carries no handle.
      {Arrived(0x12, false, 7, {{4, 0}, {5, 2}}), 0x0203, 24, {{8, 0xFFFFFFFF}, {12, 0}, {20, 2}}, {}},
      {Arrived(0x22, false, 9, {{4, 7}, {5, 8}, {6, 0}}),
       0x0203,
       36,
       {{0, RMTE_CMD_GETZ4STATE}, {4, 3}, {13, 2000}, {32, 0}},
       {{12, 0x40}, {17, 7}, {18, 8}, {31, 1}}},
      {Arrived(0x32, false, 267, {{4, 0}, {5, 1}, {6, 6}, {7, 0x25}, {8, 0xAB}, {264, 0}}),
       0x0203,
       278,
       {{0, RMTE_CMD_READZ4BLOCK1}, {13, 2000}, {274, 0}},
       {{8, 1}, {10, 1}, {11, 6}, {12, 0x25}, {17, 0xAB}, {273, 1}}},
      {Arrived(0x32, false, 267, {{6, 0xFF}, {264, 5}}),
       0x0203,
       278,
       {{0, RMTE_CMD_READZ4BLOCK}, {274, 5}},
       {{11, 0}, {273, 0}}},
      {Arrived(0x42, false, 11, {{6, 0xFF}, {8, 0}}),
       0x0203,
       278,
       {{0, RMTE_CMD_WRITEZ4BLOCK}, {13, 3000}},
       {{273, 1}}},
      {Arrived(0x42, false, 11, {{6, 1}, {8, 4}}),
       0x0203,
       278,
       {{0, RMTE_CMD_WRITEZ4BLOCK1}, {274, 4}},
       {{273, 0}}},
      {Arrived(0x52, false, 43, {{10, 1}}), 0x0203, 16, {{0, RMTE_CMD_ADDPRO2LOG}, {8, 1}, {12, 0}}, {}},
      {Arrived(0x52, false, 43, {{10, 0}}), 0x0203, 16, {{8, 0}, {12, 9}}, {}},
      {Arrived(0x62, false, 7, {{4, 1}}), 0x0203, 16, {{0, RMTE_CMD_REMOVEPRO2LOG}, {8, 1}, {12, 0}}, {}},
      {Arrived(0x72, false, 7, {{4, 0}}), 0x0203, 13, {{0, RMTE_CMD_PRO2LOGENABLED}, {9, 9}}, {{8, 0}}},
      {Arrived(0x82, false, 37, {{4, 1}, {6, 'W'}, {7, 'X'}}),
       0x0203,
       269,
       {{0, RMTE_CMD_IS_PRO2LOGABLE}},
       {{8, 1}, {9, 'W'}, {10, 'X'}, {11, 0}}},
  };
  // Frame byte 6 picks the command: 0xFF gives the plain form, the 6 and 1 of the other rows the
  // BLOCK1 form. A block answer with error 0 sets body byte 273 to 1; an error of 4 or 5 leaves it
  // 0 and goes to the word at 274. In the port list the masks 0x0005 and 0x8000 give state 3 at
  // body bytes 5 and 7 and state 4 at byte 20.
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << int(r.frame[3]));
    PACKET_HEADER h;
    std::vector<uint8_t> body;
    ASSERT_TRUE(FrameToPacket(r.frame.data(), r.frame.size(), kOwn, kRemote, slot, h, body));
    EXPECT_EQ(+h.id, r.id);
    EXPECT_EQ(+h.dst.id, 42);
    EXPECT_EQ(+h.dst.ipv4, kOwn.ipv4);
    EXPECT_EQ(+h.src.id, 0xFFFF);
    EXPECT_EQ(+h.src.ipv4, kRemote.ipv4);
    EXPECT_EQ(+h.sequence, 0x12345u);
    ASSERT_EQ(body.size(), r.bodySize);
    EXPECT_EQ(+h.length, r.bodySize);
    // Some words end exactly at the body's end, as 274 + 4 = 278, so the size has to be asserted
    // before they are read.
    for (auto [at, v] : r.u32) EXPECT_EQ(GetU32(&body[at]), v) << at;
    for (auto [at, v] : r.bytes) EXPECT_EQ(body[at], v) << at;
  }
  // Frames without a packet.
  PACKET_HEADER h;
  std::vector<uint8_t> body;
  // FrameToPacket returns false for these answers, and the caller has to handle them itself; an
  // info answer, type 0x04, is routed to its askers by the core.
  for (const Frame& f :
       {Arrived(0x0A, false, 5, {}), Arrived(0x04, false, 103, {}), Arrived(0x05, false, 25, {}),
        Arrived(0xA2, false, 69, {}), Arrived(0xB2, false, 1457, {})})
    EXPECT_FALSE(FrameToPacket(f.data(), f.size(), kOwn, kRemote, slot, h, body)) << int(f[3]);
}

TEST(PacketFrames, RequestFramesBecomePacketsForTheServer) {
  // A request has no waiting client to look up, so the slot is empty and the frame's slot number
  // becomes the packet's sequence. The server needs it to label its answer.
  RequestSlot none{};
  PACKET_HEADER h;
  std::vector<uint8_t> body;
  Frame info = Arrived(0x04, true, 5, {});
  ASSERT_TRUE(FrameToPacket(info.data(), info.size(), kOwn, kRemote, none, h, body));
  EXPECT_EQ(+h.id, PACKET_ID_GETINFO);
  EXPECT_EQ(+h.dst.id, 0xFFFF);
  EXPECT_EQ(+h.src.id, 0);
  EXPECT_EQ(+h.sequence, 9u);  // the slot
  EXPECT_EQ(body, std::vector<uint8_t>(268, 0));
  // The name fills 64 bytes, so the 'Z' at frame byte 69 lands at 69 - 6 = 63. The address from
  // body byte 132 on comes from kOwn, as the frame sets none.
  Frame connect = Arrived(0x08, true, 71, {{4, 2}, {6, 'A'}, {69, 'Z'}});
  ASSERT_TRUE(FrameToPacket(connect.data(), connect.size(), kOwn, kRemote, none, h, body));
  EXPECT_EQ(body[0], 'A');
  EXPECT_EQ(body[63], 'Z');
  EXPECT_EQ(GetU32(&body[128]), 2u);
  EXPECT_EQ(GetU32(&body[132]), kOwn.ipv4);
  EXPECT_EQ(GetU16(&body[136]), kOwn.port);
  Frame state = Arrived(0x20, true, 7, {{4, 1}, {5, 3}});
  ASSERT_TRUE(FrameToPacket(state.data(), state.size(), kOwn, kRemote, none, h, body));
  EXPECT_EQ(body[8], 1);
  EXPECT_EQ(body[9], 1);
  EXPECT_EQ(body[10], 3);
  Frame write = Arrived(0x40, true, 265, {{6, 0xFF}, {8, 0x5A}});
  ASSERT_TRUE(FrameToPacket(write.data(), write.size(), kOwn, kRemote, none, h, body));
  EXPECT_EQ(GetU32(&body[0]), uint32_t(RMTE_CMD_WRITEZ4BLOCK));
  EXPECT_EQ(body[17], 0x5A);
  // Type 0x0B again, but with the request bit set, so no port count is filled in at body byte 4.
  Frame comList = Arrived(0x0B, true, 5, {});
  ASSERT_TRUE(FrameToPacket(comList.data(), comList.size(), kOwn, kRemote, none, h, body));
  EXPECT_EQ(body[4], 0);
}

// Client packet -> frame -> server packet -> answer packet -> frame -> packet.
TEST(PacketFrames, ReadOfCom3TravelsThereAndBack) {
  auto request = Body(278, RMTE_CMD_READZ4BLOCK1, 3);
  request[9] = 0;
  request[10] = 1;
  request[11] = 6;
  request[12] = 0x27;
  PACKET_HEADER clientHeader = Header(0x0203);
  Frame ask = PacketToFrame(true, clientHeader, request.data(), request.size());
  ASSERT_EQ(ask[3], 0x32);
  EXPECT_EQ(ask[6], 6);
  ask[2] = kRequestBit | 17;  // the slot the link gave it
  FinishOldFrame(ask);
  ASSERT_TRUE(CheckOldFrame(ask.data(), ask.size()));

  PACKET_HEADER serverHeader;
  std::vector<uint8_t> serverBody;
  // Seen from the far end the addresses change places: kRemote is now the receiver's own.
  ASSERT_TRUE(FrameToPacket(ask.data(), ask.size(), kRemote, kOwn, RequestSlot{}, serverHeader, serverBody));
  EXPECT_EQ(+serverHeader.id, 0x0203);
  EXPECT_EQ(GetU32(serverBody.data()), uint32_t(RMTE_CMD_READZ4BLOCK1));
  EXPECT_EQ(serverBody[11], 6);
  EXPECT_EQ(serverBody[12], 0x27);

  // The machine's answer, as the server object gives it.
  std::vector<uint8_t> answer = serverBody;
  // As 7 is odd, i * 7 modulo 256 takes each byte value once, so lost or shifted data shows in the
  // comparison at the end.
  for (int i = 0; i < 256; ++i) answer[17 + i] = uint8_t(i * 7);
  answer[273] = 1;
  PutU32(&answer[274], 0);
  Frame back =
      PacketToFrame(false, ReplyHeader(serverHeader, uint32_t(answer.size())), answer.data(), answer.size());
  ASSERT_EQ(back.size(), 267u);
  // The sequence of the server's header is the slot number, 17, that the request frame brought.
  // The mask keeps the request bit clear, which makes this frame an answer.
  back[2] = uint8_t(serverHeader.sequence & 0x7F);
  FinishOldFrame(back);
  ASSERT_TRUE(CheckOldFrame(back.data(), back.size()));

  // Neither 777 nor 5 has travelled in a frame; the client's side has to keep them while it waits.
  RequestSlot slot{777, 5, 0, true};
  PACKET_HEADER h;
  std::vector<uint8_t> body;
  ASSERT_TRUE(FrameToPacket(back.data(), back.size(), kOwn, kRemote, slot, h, body));
  EXPECT_EQ(+h.id, 0x0203);
  EXPECT_EQ(+h.dst.id, 5);
  EXPECT_EQ(+h.sequence, 777u);
  // The frame has no command word. The 6 in its byte 6 is what brings the BLOCK1 form back.
  EXPECT_EQ(GetU32(body.data()), uint32_t(RMTE_CMD_READZ4BLOCK1));
  EXPECT_EQ(GetU32(&body[4]), 3u);
  EXPECT_EQ(0, std::memcmp(&body[17], &answer[17], 256));
  EXPECT_EQ(body[273], 1);
  EXPECT_EQ(body[11], 6);
}

}  // namespace
