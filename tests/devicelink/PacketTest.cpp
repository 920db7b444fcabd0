// Packet header, checksum, command ids and the resynchronising reader.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/protocol/Packet.h"
#include "devicelink/protocol/PacketReader.h"
#include "devicelink/protocol/RemoteCommands.h"

namespace {

// Builds headers and byte streams in memory and holds the protocol code to exact results, with no
// pipe or port involved. This helper fills and seals a header, Bytes lays it out as it is sent,
// and the reader tests feed such bytes in pieces and compare the packets that come out. Sealing
// comes last, because a field changed afterwards leaves the checksum stale.
PACKET_HEADER Header(uint16_t id, uint32_t seq, uint32_t len) {
  PACKET_HEADER h{};
  h.id = id;
  h.dst = {kEndpointLocalServer, 0, kOwnComputer};
  h.sequence = seq;
  h.length = len;
  h.Seal();
  return h;
}

// Copies 27 bytes straight from the header's memory, so the structure must lie there as it is
// sent, without padding. The length field is not derived from the body; the caller keeps the two
// in agreement.
std::vector<uint8_t> Bytes(const PACKET_HEADER& h, const std::vector<uint8_t>& body = {}) {
  std::vector<uint8_t> v(reinterpret_cast<const uint8_t*>(&h), reinterpret_cast<const uint8_t*>(&h) + 27);
  v.insert(v.end(), body.begin(), body.end());
  return v;
}

TEST(PacketChecksum, KnownHeaders) {
  uint8_t zeros[27] = {};
  EXPECT_EQ(PacketChecksum(zeros, 27, 2), 0x40);  // so an all-zero header never checks
  PACKET_HEADER h{};
  h.id = PACKET_ID_ENDTHREAD;
  h.Seal();
  EXPECT_EQ(h.checksum, 0x60);
  EXPECT_TRUE(h.Checks());
  h.sequence ^= 1;
  EXPECT_FALSE(h.Checks());
  // The skipped byte does not enter the sum.
  uint8_t a[3] = {1, 2, 3}, b[3] = {1, 99, 3};
  EXPECT_EQ(PacketChecksum(a, 3, 1), PacketChecksum(b, 3, 1));
}

TEST(PacketIdForCommand, Table) {
  // A port command's id is 0x0200 plus its COM number: 5 gives 0x0205, and 99, which is 0x63,
  // gives 0x0263. The number takes bytes 4 to 7 of the body, so 6 bytes cannot hold it, and 256
  // would yield 0x0300.
  struct Case {
    uint32_t code;
    uint32_t com;
    size_t length;
    uint16_t want;
  } cases[] = {
      {RMTE_CMD_READZ4BLOCK, 5, 278, 0x0205},
      {RMTE_CMD_INIT_COM, 99, 24, 0x0263},
      {RMTE_CMD_GET_COMS, 0, 104, PACKET_ID_FILE},
      {RMTE_CMD_BEEP, 0, 4, PACKET_ID_FILE},
      {RMTE_CMD_READZ4BLOCK, 5, 6, 0},     // too short to name the port
      {RMTE_CMD_READZ4BLOCK, 0, 278, 0},   // no COM0
      {RMTE_CMD_READZ4BLOCK, 256, 278, 0}, // would leave the port id range
      {RMTE_CMD_READZ4BLOCK, 5, 0, 0},     // no body
  };
  for (const Case& c : cases) {
    uint8_t body[278] = {};
    std::memcpy(body, &c.code, 4);
    std::memcpy(body + 4, &c.com, 4);
    EXPECT_EQ(PacketIdForCommand(c.length ? body : nullptr, c.length), c.want)
        << std::hex << c.code << " com " << std::dec << c.com << " len " << c.length;
  }
}

TEST(Sequence, WrapsBeforeTheTopAndSkipsZero) {
  EXPECT_EQ(SequenceAfter(0), 1u);
  EXPECT_EQ(SequenceAfter(41), 42u);
  EXPECT_EQ(SequenceAfter(0xFFFFFFEE), 0xFFFFFFEFu);
  EXPECT_EQ(SequenceAfter(0xFFFFFFEF), 1u);
  // The first number depends on what was drawn before, so only the step between two draws can be
  // tested.
  uint32_t a = NextSequenceNumber(), b = NextSequenceNumber();
  EXPECT_NE(a, 0u);
  EXPECT_EQ(b, SequenceAfter(a));
}

TEST(Names, PipeNameAndReply) {
  EXPECT_EQ(GetClientPipeName(0x1A), L"\\\\.\\Pipe\\Z4TOOL_SERVER_PIPE0000001A");
  // A switch on a pipe of its own names its clients' pipes after it.
  EXPECT_EQ(GetClientPipeName(0xFFFFFFFF, L"\\\\.\\Pipe\\T"), L"\\\\.\\Pipe\\TFFFFFFFF");
  PACKET_HEADER req = Header(0x0205, 7, 278);
  req.src = {3, 0, kOwnComputer};
  // src was set after Header had sealed, so the checksum is made anew.
  req.Seal();
  PACKET_HEADER rep = ReplyHeader(req, 278);
  EXPECT_EQ(uint16_t(rep.dst.id), 3);
  EXPECT_EQ(uint16_t(rep.src.id), kEndpointLocalServer);
  EXPECT_EQ(uint32_t(rep.sequence), 7u);
  EXPECT_TRUE(rep.Checks());
}

// Streams of packets with faults in between; every good packet is read whole.
TEST(PacketReader, FallsBackIntoStep) {
  std::vector<uint8_t> body(278, 0x5A);
  auto good = Bytes(Header(0x0205, 1, 278), body);
  auto empty = Bytes(Header(PACKET_ID_SECURITY_UPD, 0, 0));
  // Sealed like the others, so its checksum holds and only the length, one above the limit, is a
  // reason to refuse it.
  PACKET_HEADER huge = Header(0x0205, 9, kMaxPacketBody + 1);
  auto refused = Bytes(huge);
  auto lost = good;
  lost.erase(lost.begin() + 5);  // a header missing one byte

  // In the last case 26 torn bytes and the first byte of the next header fill one 27-byte header
  // that fails its check. Dropping all 27 would lose the start of the good packet behind.
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> parts;
    size_t packets;
  } cases[] = {
      {"one stray byte in front", {{0x77}, good}, 1},
      {"header only, no body awaited", {empty}, 1},
      {"junk between packets", {good, {1, 2, 3, 4, 5}, empty, good}, 3},
      {"oversized length refused", {refused, good}, 1},
      {"lost byte in a header", {std::vector<uint8_t>(lost.begin(), lost.begin() + 26), empty}, 1},
  };
  for (const Case& c : cases) {
    // Single bytes, pieces of 7 that cut across the 27-byte header, and the whole stream at once
    // must give the same packets.
    for (size_t chunk : {size_t(1), size_t(7), size_t(4096)}) {
      std::vector<uint8_t> stream;
      for (auto& p : c.parts) stream.insert(stream.end(), p.begin(), p.end());
      CPacketReader reader;
      std::vector<Z4Packet> got;
      for (size_t i = 0; i < stream.size(); i += chunk)
        reader.Feed(stream.data() + i, std::min(chunk, stream.size() - i), got);
      EXPECT_EQ(got.size(), c.packets) << c.name << " chunk " << chunk;
      for (auto& p : got) {
        EXPECT_TRUE(p.header.Checks());
        EXPECT_EQ(p.body.size(), size_t(p.header.length));
        if (p.header.length) EXPECT_EQ(p.body, body) << c.name;
      }
    }
  }
}

TEST(PacketReader, WantsNoMoreThanThePacket) {
  CPacketReader reader;
  std::vector<Z4Packet> got;
  // The wanted count goes 27, 10, 27: a header, the body length it names, the next header. A
  // caller reading just that much takes nothing of the following packet.
  EXPECT_EQ(reader.BytesWanted(), 27u);
  auto p = Bytes(Header(0x0205, 1, 10), std::vector<uint8_t>(10, 1));
  reader.Feed(p.data(), 27, got);
  EXPECT_TRUE(reader.InBody());
  EXPECT_EQ(reader.BytesWanted(), 10u);
  reader.Feed(p.data() + 27, 10, got);
  EXPECT_EQ(got.size(), 1u);
  EXPECT_EQ(reader.BytesWanted(), 27u);
  // A refused oversized header counts and allocates nothing.
  PACKET_HEADER h = Header(1, 1, 0xFFFFFFFF);
  reader.Feed(&h, 27, got);
  EXPECT_EQ(reader.RefusedHeaders(), 1u);
  EXPECT_FALSE(reader.InBody());
}

TEST(CommandBodies, LengthsByCode) {
  EXPECT_EQ(CommandBodyLength(RMTE_CMD_READZ4BLOCK1), 278u);
  EXPECT_EQ(CommandBodyLength(RMTE_CMD_IS_PRO2LOGABLE), 269u);
  EXPECT_EQ(CommandBodyLength(RMTE_CMD_PRO2LOGENABLED), 13u);
  EXPECT_EQ(CommandBodyLength(0x1007), 0u);
  EXPECT_EQ(CommandBodyLength(RMTE_CMD_CREATEFILE), 0u);
}

}  // namespace
