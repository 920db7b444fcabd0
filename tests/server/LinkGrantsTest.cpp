// What a linked server may deliver to the local clients: answers counted
// against the requests each client sent it, log messages of the ports each
// client asked it for; the requests still waiting when their link ends or
// gives them up, for their failed answers.
#include <gtest/gtest.h>

#include <cstring>

#include "devicelink/protocol/RemoteCommands.h"
#include "server/rules/LinkGrants.h"

namespace {

constexpr uint64_t kServerA = 0x0100007F15AF0000ull;
constexpr uint64_t kServerB = 0x0200007F15AF0000ull;

constexpr uint32_t kLink = 1;

PACKET_HEADER From(uint16_t client, uint16_t id, uint32_t sequence = 0) {
  PACKET_HEADER h{};
  h.id = id;
  h.src.id = client;
  h.sequence = sequence;
  return h;
}

void Command(CLinkGrants& g, uint64_t server, uint16_t client, unsigned com, uint32_t code,
             uint32_t sequence = 0, uint32_t link = kLink) {
  uint8_t body[16] = {};
  std::memcpy(body, &code, 4);
  g.NoteRequest(server, link, From(client, static_cast<uint16_t>(PACKET_ID_COM + com), sequence), body,
                sizeof(body));
}

TEST(LinkGrants, EachRequestLetsOneAnswerOfItsIdThrough) {
  CLinkGrants g;
  Command(g, kServerA, 7, 2, RMTE_CMD_READZ4BLOCK);
  Command(g, kServerA, 7, 2, RMTE_CMD_READZ4BLOCK);
  EXPECT_FALSE(g.TakeAnswer(kServerA, 8, 0x0202, 0));          // another client
  EXPECT_FALSE(g.TakeAnswer(kServerB, 7, 0x0202, 0));          // another server
  EXPECT_FALSE(g.TakeAnswer(kServerA, 7, 0x0203, 0));          // another port
  EXPECT_FALSE(g.TakeAnswer(kServerA, 7, PACKET_ID_FILE, 0));  // another request
  EXPECT_TRUE(g.TakeAnswer(kServerA, 7, 0x0202, 0));
  EXPECT_TRUE(g.TakeAnswer(kServerA, 7, 0x0202, 0));
  EXPECT_FALSE(g.TakeAnswer(kServerA, 7, 0x0202, 0));  // two requests, two answers
  EXPECT_EQ(g.EntryCount(), 0u);
}

TEST(LinkGrants, NoDestinationAnswersAnyWaitingRequest) {
  CLinkGrants g;
  EXPECT_FALSE(g.TakeAnswer(kServerA, 3, PACKET_ID_NO_DST, 0));
  g.NoteRequest(kServerA, kLink, From(3, PACKET_ID_GETINFO), nullptr, 0);
  EXPECT_TRUE(g.TakeAnswer(kServerA, 3, PACKET_ID_NO_DST, 0));
  EXPECT_FALSE(g.TakeAnswer(kServerA, 3, PACKET_ID_GETINFO, 0));
}

TEST(LinkGrants, PacketsThatGetNoAnswerGrantNone) {
  CLinkGrants g;
  for (uint16_t id : {PACKET_ID_NO_DST, PACKET_ID_ISCONNECTED, PACKET_ID_DISCONNECTCLIENT})
    g.NoteRequest(kServerA, kLink, From(4, id), nullptr, 0);
  EXPECT_EQ(g.EntryCount(), 0u);
  for (uint16_t id : {PACKET_ID_NO_DST, PACKET_ID_ISCONNECTED, PACKET_ID_DISCONNECTCLIENT})
    EXPECT_FALSE(g.TakeAnswer(kServerA, 4, id, 0));
}

TEST(LinkGrants, LogMessagesOnlyForThePortsAClientAskedFor) {
  CLinkGrants g;
  Command(g, kServerA, 5, 6, RMTE_CMD_ADDPRO2LOG);
  EXPECT_TRUE(g.IsListener(kServerA, 5, 6));
  EXPECT_FALSE(g.IsListener(kServerA, 5, 7));
  EXPECT_FALSE(g.IsListener(kServerA, 9, 6));
  EXPECT_FALSE(g.IsListener(kServerB, 5, 6));
  // The registration outlives its answer and ends with the removal.
  EXPECT_TRUE(g.TakeAnswer(kServerA, 5, 0x0206, 0));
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
  EXPECT_FALSE(g.TakeAnswer(kServerB, 5, 0x0201, 0));
  EXPECT_TRUE(g.TakeAnswer(kServerB, 6, 0x0201, 0));  // the other client keeps its own
}

// Answers find the request of their sequence number first; a request that
// its link gave up is taken by its sequence number alone.
TEST(LinkGrants, RequestsAreTakenByTheirSequenceNumbers) {
  CLinkGrants g;
  Command(g, kServerA, 7, 2, RMTE_CMD_READZ4BLOCK, 5);
  Command(g, kServerA, 7, 2, RMTE_CMD_READZ4BLOCK, 6);
  g.NoteRequest(kServerA, kLink, From(7, PACKET_ID_GETINFO, 9), nullptr, 0);
  EXPECT_TRUE(g.TakeAnswer(kServerA, 7, 0x0202, 6));
  WaitingRequest w;
  EXPECT_FALSE(g.TakeRequest(kServerA, 7, 6, &w));  // answered already
  EXPECT_FALSE(g.TakeRequest(kServerA, 8, 5, &w));  // another client's number
  ASSERT_TRUE(g.TakeRequest(kServerA, 7, 9, &w));
  EXPECT_EQ(w.id, PACKET_ID_GETINFO);
  EXPECT_EQ(w.client, 7);
  ASSERT_TRUE(g.TakeRequest(kServerA, 7, 5, &w));
  EXPECT_EQ(w.id, 0x0202);
  EXPECT_EQ(g.EntryCount(), 0u);
}

// A link that ends takes its waiting requests with it, not those that a
// newer link to the same server carries; the log registrations stay.
TEST(LinkGrants, AnEndedLinkTakesItsOwnWaitingRequests) {
  CLinkGrants g;
  Command(g, kServerA, 5, 6, RMTE_CMD_ADDPRO2LOG, 1, 1);
  Command(g, kServerA, 5, 6, RMTE_CMD_READZ4BLOCK, 2, 1);
  Command(g, kServerA, 6, 3, RMTE_CMD_READZ4BLOCK, 3, 1);
  Command(g, kServerA, 6, 3, RMTE_CMD_READZ4BLOCK, 4, 2);
  Command(g, kServerB, 5, 6, RMTE_CMD_READZ4BLOCK, 5, 1);
  std::vector<WaitingRequest> gone = g.TakeWaiting(kServerA, 1);
  ASSERT_EQ(gone.size(), 3u);
  std::vector<uint32_t> numbers;
  for (const WaitingRequest& w : gone) numbers.push_back(w.sequence);
  EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_TRUE(g.TakeWaiting(kServerA, 1).empty());
  EXPECT_TRUE(g.IsListener(kServerA, 5, 6));
  EXPECT_TRUE(g.TakeAnswer(kServerA, 6, 0x0203, 4));
  EXPECT_TRUE(g.TakeAnswer(kServerB, 5, 0x0206, 5));
}

// A client that keeps asking a server that does not answer keeps the
// newest requests only.
TEST(LinkGrants, WaitingRequestsStayBounded) {
  CLinkGrants g;
  for (uint32_t i = 0; i < kMaxWaitingRequests + 10; ++i) Command(g, kServerA, 7, 2, RMTE_CMD_READZ4BLOCK, i);
  WaitingRequest w;
  EXPECT_FALSE(g.TakeRequest(kServerA, 7, 9, &w));
  EXPECT_TRUE(g.TakeRequest(kServerA, 7, 10, &w));
  EXPECT_EQ(g.TakeWaiting(kServerA, kLink).size(), kMaxWaitingRequests - 1);
}

// The failed answer: the request's id and sequence number, from the server
// to the client, without a body.
TEST(LinkGrants, AFailedAnswerGoesBackWithoutABody) {
  const SW_ADDR server{kEndpointRemoteServer, 5551, 0x0A00000A};
  const PACKET_HEADER h = FailedAnswer(WaitingRequest{12, 0x020E, 0x1234, 3}, server);
  EXPECT_EQ(+h.id, 0x020E);
  EXPECT_EQ(+h.sequence, 0x1234u);
  EXPECT_EQ(+h.length, 0u);
  EXPECT_EQ(+h.dst.id, 12);
  EXPECT_EQ(+h.dst.ipv4, kOwnComputer);
  EXPECT_EQ(+h.src.id, kEndpointRemoteServer);
  EXPECT_EQ(+h.src.port, 5551);
  EXPECT_EQ(+h.src.ipv4, 0x0A00000Au);
}

}  // namespace
