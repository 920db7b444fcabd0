// What a linked server may deliver to the local clients: answers counted
// against the requests each client sent it, log messages of the ports each
// client asked it for.
#include <gtest/gtest.h>

#include <cstring>

#include "devicelink/protocol/RemoteCommands.h"
#include "server/rules/LinkGrants.h"

namespace {

constexpr uint64_t kServerA = 0x0100007F15AF0000ull;
constexpr uint64_t kServerB = 0x0200007F15AF0000ull;

PACKET_HEADER From(uint16_t client, uint16_t id) {
  PACKET_HEADER h{};
  h.id = id;
  h.src.id = client;
  return h;
}

void Command(CLinkGrants& g, uint64_t server, uint16_t client, unsigned com, uint32_t code) {
  uint8_t body[16] = {};
  std::memcpy(body, &code, 4);
  g.NoteRequest(server, From(client, static_cast<uint16_t>(PACKET_ID_COM + com)), body, sizeof(body));
}

TEST(LinkGrants, EachRequestLetsOneAnswerOfItsIdThrough) {
  CLinkGrants g;
  Command(g, kServerA, 7, 2, RMTE_CMD_READZ4BLOCK);
  Command(g, kServerA, 7, 2, RMTE_CMD_READZ4BLOCK);
  EXPECT_FALSE(g.TakeAnswer(kServerA, 8, 0x0202));          // another client
  EXPECT_FALSE(g.TakeAnswer(kServerB, 7, 0x0202));          // another server
  EXPECT_FALSE(g.TakeAnswer(kServerA, 7, 0x0203));          // another port
  EXPECT_FALSE(g.TakeAnswer(kServerA, 7, PACKET_ID_FILE));  // another request
  EXPECT_TRUE(g.TakeAnswer(kServerA, 7, 0x0202));
  EXPECT_TRUE(g.TakeAnswer(kServerA, 7, 0x0202));
  EXPECT_FALSE(g.TakeAnswer(kServerA, 7, 0x0202));  // two requests, two answers
  EXPECT_EQ(g.EntryCount(), 0u);
}

TEST(LinkGrants, NoDestinationAnswersAnyWaitingRequest) {
  CLinkGrants g;
  EXPECT_FALSE(g.TakeAnswer(kServerA, 3, PACKET_ID_NO_DST));
  g.NoteRequest(kServerA, From(3, PACKET_ID_GETINFO), nullptr, 0);
  EXPECT_TRUE(g.TakeAnswer(kServerA, 3, PACKET_ID_NO_DST));
  EXPECT_FALSE(g.TakeAnswer(kServerA, 3, PACKET_ID_GETINFO));
}

TEST(LinkGrants, PacketsThatGetNoAnswerGrantNone) {
  CLinkGrants g;
  for (uint16_t id : {PACKET_ID_NO_DST, PACKET_ID_ISCONNECTED, PACKET_ID_DISCONNECTCLIENT})
    g.NoteRequest(kServerA, From(4, id), nullptr, 0);
  EXPECT_EQ(g.EntryCount(), 0u);
  for (uint16_t id : {PACKET_ID_NO_DST, PACKET_ID_ISCONNECTED, PACKET_ID_DISCONNECTCLIENT})
    EXPECT_FALSE(g.TakeAnswer(kServerA, 4, id));
}

TEST(LinkGrants, LogMessagesOnlyForThePortsAClientAskedFor) {
  CLinkGrants g;
  Command(g, kServerA, 5, 6, RMTE_CMD_ADDPRO2LOG);
  EXPECT_TRUE(g.IsListener(kServerA, 5, 6));
  EXPECT_FALSE(g.IsListener(kServerA, 5, 7));
  EXPECT_FALSE(g.IsListener(kServerA, 9, 6));
  EXPECT_FALSE(g.IsListener(kServerB, 5, 6));
  // The registration outlives its answer and ends with the removal.
  EXPECT_TRUE(g.TakeAnswer(kServerA, 5, 0x0206));
  EXPECT_TRUE(g.IsListener(kServerA, 5, 6));
  Command(g, kServerA, 5, 6, RMTE_CMD_REMOVEPRO2LOG);
  EXPECT_FALSE(g.IsListener(kServerA, 5, 6));
}

TEST(LinkGrants, AClientsEndEndsWhatItAskedEveryServer) {
  CLinkGrants g;
  Command(g, kServerA, 5, 6, RMTE_CMD_ADDPRO2LOG);
  Command(g, kServerB, 5, 1, RMTE_CMD_READZ4BLOCK);
  Command(g, kServerB, 6, 1, RMTE_CMD_READZ4BLOCK);
  g.ClientGone(5);
  EXPECT_FALSE(g.IsListener(kServerA, 5, 6));
  EXPECT_FALSE(g.TakeAnswer(kServerB, 5, 0x0201));
  EXPECT_TRUE(g.TakeAnswer(kServerB, 6, 0x0201));  // the other client keeps its own
}

}  // namespace
