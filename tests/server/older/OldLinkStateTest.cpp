// The reliability layer of an older-protocol link on a clock the test turns:
// handshake, resends, acknowledgements, duplicates, gaps, the in-flight cap
// and the request slots.
#include <gtest/gtest.h>

#include "server/older/OldLinkState.h"

using namespace older;

namespace {

std::vector<Frame> Due(COldLinkState& s, uint32_t now) {
  std::vector<Frame> out;
  s.CollectDue(now, out);
  return out;
}

// A sequenced answer frame (a read answer) as the server side sends it.
Frame Answer(uint8_t seq, uint8_t ack, uint8_t slot) {
  uint8_t data[256] = {};
  Frame f = BuildReadAnswerFrame(1, BlockAddress{0, 0, 0, 0x20}, data, 0);
  f[0] = seq;
  f[1] = ack;
  f[2] = slot;
  FinishOldFrame(f);
  return f;
}

// A client and a server side joined by the handshake at time t.
struct Pair {
  COldLinkState client{true, 1000};
  COldLinkState server{false, 1000};
  Pair() {
    client.StartClient(0x0200000A, 5551, 1000);
    auto sent = Due(client, 1000);
    EXPECT_EQ(sent.size(), 1u);
    Frame connect = sent.at(0);
    server.StartServer(connect.data(), 0x0100000A, 40000, 1000);
    auto answer = Due(server, 1000);
    EXPECT_EQ(answer.size(), 1u);
    Frame ack;
    EXPECT_TRUE(client.OnConnectAnswer(answer.at(0).data(), ack));
    server.Receive(ack.data(), ack.size());
    Frame none;
    EXPECT_FALSE(server.TakeNext(1000, none));
  }
};

TEST(OldLinkState, HandshakeLearnsAddressesAndSettlesSequences) {
  Pair p;
  EXPECT_TRUE(p.client.Connected());
  EXPECT_TRUE(p.server.Connected());
  EXPECT_EQ(p.server.OwnIpv4(), 0x0200000Au);  // the address the client used
  EXPECT_EQ(p.server.OwnPort(), 5551);
  EXPECT_EQ(p.client.OwnIpv4(), 0x0100000Au);  // the client as the server saw it
  EXPECT_EQ(p.client.OwnPort(), 40000);
  EXPECT_EQ(p.client.UnacknowledgedCount(), 0u);
  EXPECT_EQ(p.server.UnacknowledgedCount(), 0u);  // the acknowledgement took the answer
  EXPECT_EQ(p.client.ExpectedSequence(), 1);
  EXPECT_EQ(p.server.ExpectedSequence(), 1);
  Frame again;
  EXPECT_FALSE(p.client.OnConnectAnswer(BuildConnectFrame(false, 0, 0).data(), again));
}

TEST(OldLinkState, ResentEvery300MsAndGivenUpAfterTenSends) {
  COldLinkState c(true, 0);
  c.StartClient(1, 2, 0);
  uint32_t t = 0;
  EXPECT_EQ(Due(c, t).size(), 1u);
  EXPECT_EQ(Due(c, t + 299).size(), 0u);
  for (int send = 2; send <= 10; ++send) {
    t += 300;
    auto out = Due(c, t);
    ASSERT_EQ(out.size(), 1u) << send;
    EXPECT_EQ(out[0][3], kFrameConnect);
  }
  EXPECT_EQ(c.UnacknowledgedCount(), 0u);
  EXPECT_EQ(Due(c, t + 300).size(), 0u);
}

TEST(OldLinkState, UnsequencedFramesGoOnceInfoQueriesStayUntilAnswered) {
  COldLinkState c(true, 0);
  c.QueueFrame(MakeFrame(kFrameKeepAlive, 0, 5), 1, 7, 0);
  c.QueueFrame(BuildInfoQueryFrame(0), 2, 7, 0);
  auto out = Due(c, 0);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0][0], kUnsequenced);
  EXPECT_EQ(c.UnacknowledgedCount(), 1u);
  EXPECT_EQ(Due(c, 300).size(), 1u);
  auto queries = c.TakeInfoQueries();
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].tag, 2u);
  EXPECT_EQ(queries[0].requester, 7);
  EXPECT_EQ(c.UnacknowledgedCount(), 0u);
}

TEST(OldLinkState, AcknowledgementTakesEveryFrameUpToIt) {
  Pair p;
  for (int i = 0; i < 5; ++i) p.client.QueueFrame(BuildReadFrame(1, {}), uint32_t(i), 9, 2000);
  auto out = Due(p.client, 2000);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0][0], 1);  // the connect had 0
  EXPECT_EQ(out[4][0], 5);
  EXPECT_EQ(out[0][1], 0);  // the server's connect answer was its frame 0
  // An answer acknowledging frame 3 takes frames 1 to 3.
  Frame a = Answer(1, 3, out[0][2] & 0x7F);
  p.client.Receive(a.data(), a.size());
  Frame taken;
  ASSERT_TRUE(p.client.TakeNext(2100, taken));
  EXPECT_EQ(p.client.UnacknowledgedCount(), 2u);
  // Only 4 and 5 are resent.
  out = Due(p.client, 2300);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0][0], 4);
  EXPECT_EQ(out[0][1], 1);  // acknowledges the answer taken
}

TEST(OldLinkState, DuplicateDroppedAndAcknowledgedSoon) {
  Pair p;
  Frame a = Answer(1, 0, 0);
  p.client.Receive(a.data(), a.size());
  p.client.Receive(a.data(), a.size());  // a second copy waiting is not kept
  EXPECT_EQ(p.client.ReceivedCount(), 1u);
  Frame taken;
  ASSERT_TRUE(p.client.TakeNext(5000, taken));
  EXPECT_EQ(p.client.AckDeadline(), 5100u);
  EXPECT_EQ(Due(p.client, 5099).size(), 0u);
  auto out = Due(p.client, 5100);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], BuildAckFrame(1, kRequestBit));
  // The same frame again, after it was taken: dropped, and acknowledged
  // within 100 ms.
  p.client.Receive(a.data(), a.size());
  EXPECT_FALSE(p.client.TakeNext(9000, taken));
  EXPECT_EQ(p.client.ReceivedCount(), 0u);
  EXPECT_EQ(p.client.AckDeadline(), 9100u);
}

TEST(OldLinkState, FrameAheadWaitsForTheGap) {
  Pair p;
  Frame second = Answer(2, 0, 0), first = Answer(1, 0, 0);
  p.client.Receive(second.data(), second.size());
  Frame taken;
  EXPECT_FALSE(p.client.TakeNext(2000, taken));
  EXPECT_EQ(p.client.ReceivedCount(), 1u);
  p.client.Receive(first.data(), first.size());
  ASSERT_TRUE(p.client.TakeNext(2000, taken));
  EXPECT_EQ(taken[0], 1);
  ASSERT_TRUE(p.client.TakeNext(2000, taken));
  EXPECT_EQ(taken[0], 2);
  EXPECT_EQ(p.client.ExpectedSequence(), 3);
}

TEST(OldLinkState, SequenceNumbersWrapAfter63) {
  Pair p;
  Frame taken;
  for (int i = 1; i < 130; ++i) {
    Frame a = Answer(uint8_t(i % 64), 0, 0);
    p.client.Receive(a.data(), a.size());
    ASSERT_TRUE(p.client.TakeNext(2000, taken)) << i;
  }
  EXPECT_EQ(p.client.ExpectedSequence(), 130 % 64);
}

TEST(OldLinkState, ReceivedListStaysBounded) {
  Pair p;
  // A peer sending every sequence number but the expected one, many times,
  // and unsequenced frames that nobody takes.
  for (int round = 0; round < 20; ++round)
    for (int seq = 2; seq < 64; ++seq) {
      Frame a = Answer(uint8_t(seq), 0, 0);
      p.client.Receive(a.data(), a.size());
    }
  EXPECT_LE(p.client.ReceivedCount(), 64u);
  Frame odd = MakeFrame(0x05, 0, 25);
  for (int i = 0; i < 1000; ++i) p.client.Receive(odd.data(), odd.size());
  EXPECT_LE(p.client.ReceivedCount(), 64u + kMaxUnsequencedWaiting);
}

TEST(OldLinkState, InFlightCapOf32) {
  COldLinkState c(true, 0);
  for (int i = 0; i < 32; ++i) {
    ASSERT_TRUE(c.HasRoom());
    c.QueueFrame(BuildReadFrame(1, {}), uint32_t(i), 5, 0);
  }
  EXPECT_FALSE(c.HasRoom());
}

TEST(OldLinkState, SlotsAreNotReusedWhileAnAnswerMayCome) {
  COldLinkState c(true, 0);
  for (int i = 0; i < 127; ++i) ASSERT_TRUE(c.QueueFrame(BuildReadFrame(1, {}), uint32_t(i), 5, 0));
  // Every slot waits for its answer: the next request is refused.
  EXPECT_FALSE(c.QueueFrame(BuildReadFrame(1, {}), 200, 6, 1000));
  EXPECT_EQ(c.Slot(1).tag, 0u);
  // A slot frees when its answer is taken.
  COldLinkState s(false, 0);
  Frame answer = BuildReadAnswerFrame(1, {}, std::vector<uint8_t>(256).data(), 0);
  answer[0] = kUnsequenced;
  answer[2] = 5;
  FinishOldFrame(answer);
  c.Receive(answer.data(), answer.size());
  Frame taken;
  ASSERT_TRUE(c.TakeNext(1000, taken));
  ASSERT_TRUE(c.QueueFrame(BuildReadFrame(1, {}), 201, 6, 1000));
  EXPECT_EQ(c.Slot(5).tag, 201u);
  EXPECT_EQ(c.Slot(5).requester, 6);
  // After the longest wait the others are free again.
  EXPECT_FALSE(c.QueueFrame(BuildReadFrame(1, {}), 202, 6, 1000));
  EXPECT_TRUE(c.QueueFrame(BuildReadFrame(1, {}), 202, 6, kLongestRequesterWaitMs));
}

TEST(OldLinkState, ServerSideAnswersInTheSlotOfTheRequest) {
  COldLinkState s(false, 0);
  s.QueueFrame(BuildReadAnswerFrame(1, {}, std::vector<uint8_t>(256).data(), 0), 0x85, 1, 0);
  auto out = Due(s, 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][2], 0x05);
}

TEST(OldLinkState, IdleAcknowledgementEveryTenMinutes) {
  COldLinkState c(false, 0);
  EXPECT_EQ(Due(c, kIdleAckMs - 1).size(), 0u);
  auto out = Due(c, kIdleAckMs);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], BuildAckFrame(63, 0));
  EXPECT_EQ(Due(c, kIdleAckMs + 1000).size(), 0u);
}

}  // namespace
