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
    EXPECT_TRUE(client.OnConnectAnswer(answer.at(0).data(), ack, 1000));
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
  EXPECT_FALSE(p.client.OnConnectAnswer(BuildConnectFrame(false, 0, 0).data(), again, 1000));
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

// A read the server never answers while nothing at all comes from it (it
// dropped the link: a resend of the connect crossed its answer): a
// slotted info query asks after the fourth send, and instead of the eighth the
// link connects anew; the read waits and goes on the new link, numbered
// there, in its slot.
TEST(OldLinkState, ASilentServerIsConnectedAnewAndTheWaitingFramesCarriedOver) {
  Pair p;
  ASSERT_TRUE(p.client.QueueFrame(BuildReadFrame(1, {}), 7, 9, 2000));
  uint32_t t = 2000;
  auto out = Due(p.client, t);
  ASSERT_EQ(out.size(), 1u);
  const uint8_t slot = out[0][2];
  EXPECT_EQ(out[0][0], 1);
  std::vector<std::vector<Frame>> sends;
  for (int send = 2; send <= 7; ++send) {
    t += 300;
    sends.push_back(Due(p.client, t));
  }
  // Sends 2 and 3 alone; the fourth with the info query, asked once (and
  // resent as it goes unanswered).
  EXPECT_EQ(sends[0].size(), 1u);
  EXPECT_EQ(sends[1].size(), 1u);
  ASSERT_EQ(sends[2].size(), 2u);
  EXPECT_EQ(sends[2][1][3], kFrameInfo);
  EXPECT_EQ(sends[2][1][0], kUnsequenced);  // it passes a frame the server waits for
  EXPECT_NE(sends[2][1][2] & 0x7F, 0);      // in a slot: only a linked server answers it
  EXPECT_EQ(sends[3].size(), 2u);
  EXPECT_EQ(p.client.Reconnects(), 0u);
  // Nothing heard since the read's first send: a new connect request, no eighth send.
  t += 300;
  out = Due(p.client, t);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][3], kFrameConnect);
  EXPECT_EQ(out[0][2] & kRequestBit, kRequestBit);
  EXPECT_EQ(out[0][0], 2);
  EXPECT_FALSE(p.client.Connected());
  EXPECT_EQ(p.client.Reconnects(), 1u);
  // A request made meanwhile waits with it; the connect is resent alone.
  ASSERT_TRUE(p.client.QueueFrame(BuildReadFrame(2, {}), 8, 9, t + 100));
  out = Due(p.client, t + 300);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][3], kFrameConnect);
  // The server's new link answers: the reads and the query go, the reads
  // numbered after the connect.
  Frame answer = BuildConnectFrame(false, 0x0100000A, 40000);
  answer[0] = 0;
  FinishOldFrame(answer);
  Frame ack;
  ASSERT_TRUE(p.client.OnConnectAnswer(answer.data(), ack, t + 400));
  EXPECT_TRUE(p.client.Connected());
  EXPECT_EQ(ack, BuildAckFrame(0, kRequestBit));
  out = Due(p.client, t + 400);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0][0], 3);
  EXPECT_EQ(out[0][2], slot);
  EXPECT_EQ(out[0][1], 0);  // acknowledges the new link's answer
  EXPECT_EQ(out[1][3], kFrameInfo);
  EXPECT_EQ(out[2][0], 4);
  EXPECT_EQ(p.client.Slot(slot).tag, 7u);
  EXPECT_EQ(p.client.Slot(slot).requester, 9);
}

// A read lost while the server is heard (it answers the info query): ten
// sends, then the read is given up and its requester named. The server
// waits for that frame with every later one: unless an acknowledgement
// shows that the last send got through, the link connects anew.
TEST(OldLinkState, ALostFrameOfAHeardServerIsGivenUpAndTheGapEndsTheLink) {
  for (const bool acknowledged : {false, true}) {
    Pair p;
    ASSERT_TRUE(p.client.QueueFrame(BuildReadFrame(1, {}), 7, 9, 2000));
    uint32_t t = 2000;
    size_t reads = 0, connects = 0;
    for (int round = 0; round < 14; ++round, t += 300) {
      for (const Frame& f : Due(p.client, t)) {
        if (ChannelKind(f[3]) == kChannelRead) ++reads;
        if (f[3] == kFrameConnect) ++connects;
      }
      if (round == 3) p.client.Heard(t + 10);  // the info query's answer
      if (round == 9 && acknowledged) {
        // The tenth send got through: a frame acknowledges it.
        Frame a = Answer(1, 1, 0);
        p.client.Receive(a.data(), a.size());
        Frame taken;
        EXPECT_TRUE(p.client.TakeNext(t + 10, taken));
      }
      if (round == 9) {
        const std::vector<RequestSlot> given = p.client.TakeGivenUp();
        ASSERT_EQ(given.size(), 1u);
        EXPECT_EQ(given[0].tag, 7u);
        EXPECT_EQ(given[0].requester, 9);
        EXPECT_EQ(connects, 0u);
      }
    }
    EXPECT_EQ(reads, kMaxSends) << acknowledged;
    EXPECT_EQ(p.client.Reconnects(), acknowledged ? 0u : 1u);
    EXPECT_EQ(connects, acknowledged ? 0u : 4u);  // resent while nothing answers
    EXPECT_TRUE(p.client.TakeGivenUp().empty());
  }
}

// Server side: the client's connect once more before anything else of it
// came is the resend of the one that made the link (it crossed the answer):
// the answer again. One of another sequence number, or after a request, is
// a client that connects anew.
TEST(OldLinkState, ARepeatedConnectBeforeAnythingElseIsItsResend) {
  COldLinkState c(true, 0);
  c.StartClient(0x0200000A, 5551, 0);
  Frame connect = Due(c, 0).at(0);
  COldLinkState s(false, 0);
  s.StartServer(connect.data(), 0x0100000A, 40000, 0);
  const Frame first = Due(s, 0).at(0);
  Frame again;
  ASSERT_TRUE(s.RepeatsConnect(connect.data(), again));
  EXPECT_EQ(again, first);
  // The client's acknowledgement of the answer carries nothing else.
  Frame ack = BuildAckFrame(0, kRequestBit);
  s.Receive(ack.data(), ack.size());
  EXPECT_TRUE(s.RepeatsConnect(connect.data(), again));
  Frame other = connect;
  other[0] = 5;
  FinishOldFrame(other);
  EXPECT_FALSE(s.RepeatsConnect(other.data(), again));
  Frame read = BuildReadFrame(1, {});
  read[0] = 1;
  read[2] = kRequestBit | 1;
  FinishOldFrame(read);
  s.Receive(read.data(), read.size());
  EXPECT_FALSE(s.RepeatsConnect(connect.data(), again));
  // The client side never takes a connect frame for a resend.
  EXPECT_FALSE(c.RepeatsConnect(connect.data(), again));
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
