// The channels of an older-protocol link: event records into messages,
// event frames in order, log-on and log-off of local listeners and the
// delivery of what waits on a channel.
#include <gtest/gtest.h>

#include <algorithm>

#include "devicelink/protocol/RemoteCommands.h"
#include "tests/server/older/OlderPeerFixture.h"

using namespace oldertest;

namespace {

// Drives a client-side core through the events, log-ons and log-offs of a port, with CFarServer
// answering for the remote machine and CRecordingHost keeping what is delivered. The PeerEvents
// tests call the message functions directly, mostly on a bare channel whose queue they read; the
// PeerChannels tests go through SendPacket, OnFrame and Run. Packets the core hands out through
// TakePacket collect in packets, while what it routes itself is found in host.routed. LogOn has to
// come before Event where delivery is expected, since a port without listeners takes no events.
Frame EventFrame(std::initializer_list<std::vector<uint8_t>> records) {
  return CFarServer::Events(0, 0, records);
}

std::string Kinds(const PeerChannel& ch) {
  std::string s;
  for (const auto& m : ch.queue) s += char(m[0]);
  return s;
}

// Byte 0 of a record is its length, itself included, so the unknown 'X' record is stepped over by
// its 4 bytes. 'F', 'L' and 'M' give 'a', 'l' and 'm'. Some records steer the walk instead: an 'L'
// ending in 7, 1 queues a 'c' and goes on, giving "cl", while one ending in 6, 0x29 or 7, 2 stops
// it with no message of its own. A frame without records still yields one 'c'.
TEST(PeerEvents, RecordsBecomeMessages) {
  const std::vector<uint8_t> alarm = {6, 'F', 1, 2, 3, 4};
  const std::vector<uint8_t> event = {6, 'L', 0x21, 0x10, 1, 0};
  const std::vector<uint8_t> measure = {10, 'M', 1, 0, 0, 0, 2, 0, 0, 0};
  const std::vector<uint8_t> other = {4, 'X', 9, 9};
  struct Row {
    const char* what;
    Frame frame;
    std::string kinds;
  } rows[] = {
      {"no records", EventFrame({}), "c"},
      {"one of each", EventFrame({alarm, event, measure, other, alarm}), "alma"},
      {"alarm that ends the frame", EventFrame({alarm, {6, 'F', 0, 0, 0x00, 0x04}, alarm}), "a"},
      {"end of stream", EventFrame({event, {6, 'L', 0, 0, 6, 0x29}, event}), "l"},
      {"type 6 otherwise", EventFrame({{6, 'L', 0, 0, 6, 0x28}, event}), "ll"},
      {"data changed", EventFrame({{6, 'L', 0, 0, 7, 1}, event}), "cl"},
      {"type 7 otherwise ends", EventFrame({{6, 'L', 0, 0, 7, 2}, event}), ""},
      // Malformed records end the walk: nothing loops, nothing reads past.
      {"length 0", EventFrame({alarm, {0, 'F', 1, 2, 3, 4}}), "a"},
      {"length 1", EventFrame({alarm, {1}}), "a"},
      {"past the frame", EventFrame({alarm, {60, 'M', 1, 2}}), "a"},
      {"alarm too short", EventFrame({{5, 'F', 1, 2, 3}, alarm}), ""},
      {"event too short", EventFrame({{5, 'L', 1, 2, 3}, alarm}), ""},
      {"measure too short", EventFrame({{9, 'M', 1, 2, 3, 4, 5, 6, 7}, alarm}), ""},
  };
  for (const Row& r : rows) {
    PeerChannel ch;
    ParseEvents(ch, r.frame.data(), r.frame.size(), 5);
    EXPECT_EQ(Kinds(ch), r.kinds) << r.what;
  }
  PeerChannel ch;
  Frame f = EventFrame({alarm, measure});
  ParseEvents(ch, f.data(), f.size(), 0x1122334455667788ull);
  ASSERT_EQ(ch.queue.size(), 2u);
  // The bytes 1, 2, 3, 4 are read low byte first, giving 0x04030201; the last argument of
  // ParseEvents goes into both messages.
  EXPECT_EQ(ch.queue[0], MakeCodeMessage('a', 0x04030201, 0x1122334455667788ull));
  EXPECT_EQ(ch.queue[1], MakeMeasureMessage(1, 2, 0x1122334455667788ull));
}

TEST(PeerEvents, DataChangedDropsTheImage) {
  PeerChannel ch;
  AllocatePeerImage(ch);
  // The change arrives while the image is still being filled, and the fill has to be given up
  // along with it.
  ch.state = kChannelFilling;
  Frame f = EventFrame({{6, 'L', 0, 0, 7, 1}});
  ParseEvents(ch, f.data(), f.size(), 0);
  EXPECT_FALSE(ch.image);
  EXPECT_EQ(ch.state, kChannelDropped);
  ASSERT_EQ(ch.queue.size(), 1u);
  EXPECT_EQ(GetU32(&ch.queue[0][1]), kStatusDataChanged);
}

TEST(PeerEvents, NameMessageLosesTrailingBlanks) {
  uint8_t name[30];
  std::memset(name, ' ', sizeof(name));
  std::memcpy(name, "MIG 500", 7);
  // The input is 30 bytes with no terminator. The message has its kind at byte 0, the name at 1 to
  // 30 and a zero at 31, so the name can be read as a C string; 523 follows at 32 and 9 at 34.
  Pro2Message m = BuildLogNameMessage(name, 523, 9, 0);
  ASSERT_EQ(m.size(), 46u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[1])), "MIG 500");
  EXPECT_EQ(m[31], 0);
  EXPECT_EQ(GetU16(&m[32]), 523);
  EXPECT_EQ(GetU32(&m[34]), 9u);
}

PACKET_HEADER ComPacket(unsigned com, uint16_t client, uint32_t sequence) {
  PACKET_HEADER h{};
  h.id = uint16_t(0x0200 + com);
  h.src.id = client;
  h.src.ipv4 = kOwnComputer;
  h.dst.id = 0xFFFF;
  h.sequence = sequence;
  return h;
}

// Both words are written without a check, so size must be at least 8.
std::vector<uint8_t> Command(uint32_t command, unsigned com, size_t size) {
  std::vector<uint8_t> b(size, 0);
  PutU32(b.data(), command);
  PutU32(&b[4], com);
  return b;
}

// The machine is declared before the far server, which keeps a reference to it. The server's
// sequence starts at 1 because its connect answer was frame 0.
struct Listening : CLinkedCore {
  CFarMachine machine;
  CFarServer far{machine};
  Listening() { far.SetSequence(1); }
  // Run ends when nothing is left to send, so the answer is in packets on return. The sequence
  // shows the client: 107 for client 7.
  void LogOn(uint16_t client) {
    auto body = Command(RMTE_CMD_ADDPRO2LOG, 1, 16);
    core.SendPacket(ComPacket(1, client, 100 + client), body.data(), body.size());
    Run(far);
  }
  // Events from the far server; the acknowledgement goes out at once.
  void Event(uint8_t sequence, std::initializer_list<std::vector<uint8_t>> records) {
    Frame f = CFarServer::Events(0, sequence, records);
    core.OnFrame(f.data(), f.size());
  }
};

TEST(PeerChannels, LogOnMakesAListenerAndTheSecondGetsTheName) {
  Listening l;
  l.LogOn(7);
  ASSERT_EQ(l.packets.size(), 1u);
  EXPECT_EQ(+l.packets[0].header.dst.id, 7);
  EXPECT_EQ(+l.packets[0].header.sequence, 107u);
  EXPECT_EQ(GetU32(&l.packets[0].body[8]), 1u);
  EXPECT_EQ(l.core.Channel(0).listeners, std::vector<uint16_t>{7});
  EXPECT_EQ(l.core.Channel(0).logValue, 77u);
  EXPECT_EQ(l.host.KindsFor(7), "n");
  // A second client: the switch takes the answer as success and adds it.
  l.far.logOnResult = 0;
  l.LogOn(8);
  EXPECT_EQ((l.core.Channel(0).listeners), (std::vector<uint16_t>{7, 8}));
  EXPECT_EQ(GetU32(&l.packets[1].body[8]), 1u);
  EXPECT_EQ(l.host.KindsFor(8), "n");
}

TEST(PeerChannels, FailedLogOnMakesNoListener) {
  Listening l;
  // With no listener on the port yet, a result of 0 is a real failure and reaches the client as
  // code 9. Once a listener exists, the same 0 counts as success.
  l.far.logOnResult = 0;
  l.LogOn(7);
  ASSERT_EQ(l.packets.size(), 1u);
  EXPECT_EQ(GetU32(&l.packets[0].body[12]), 9u);
  EXPECT_TRUE(l.core.Channel(0).listeners.empty());
  EXPECT_EQ(l.host.KindsFor(7), "");
}

TEST(PeerChannels, EventsReachEveryListenerInOrderOnce) {
  Listening l;
  l.LogOn(7);
  l.LogOn(8);
  // The image the events need is there already.
  AllocatePeerImage(l.core.Channel(0));
  l.host.routed.clear();
  l.Event(0, {{6, 'F', 1, 0, 0, 0}, {6, 'L', 3, 0, 4, 0}, {10, 'M', 1, 0, 0, 0, 2, 0, 0, 0}});
  ASSERT_EQ(l.host.sentNow.size(), 1u);
  // The checksum is 3 plus the bytes before it, cut to a byte: 3 + 0x80 + 0x90 = 0x113, so 0x13.
  EXPECT_EQ(l.host.sentNow[0], (Frame{0, 0, 0x80, 0x90, uint8_t(3 + 0x80 + 0x90)}));
  l.Event(0, {{6, 'F', 9, 0, 0, 0}});  // a repetition: acknowledged, dropped
  l.Event(2, {{6, 'F', 9, 0, 0, 0}});  // out of order: acknowledged, lost
  l.Event(1, {});                      // no records: 'c' 5
  // Each of the four frames is acknowledged, and byte 1 names the sequence that came, even the 2
  // that was lost. Only 0 and then 1 match the expected count, so neither alarm with value 9 is
  // delivered and the count ends at 2.
  EXPECT_EQ(l.host.sentNow.size(), 4u);
  EXPECT_EQ(l.host.sentNow[2][1], 2);
  EXPECT_EQ(l.host.KindsFor(7), "almc");
  EXPECT_EQ(l.host.KindsFor(8), "almc");
  EXPECT_EQ(l.core.Channel(0).expectedEvent, 2);
}

// The server drops the link (a resend of the connect crossed its answer)
// and hears nothing more of it: the link connects anew, and the port with
// listeners logs on again there, its events counted from 0; the listener
// is told no name a second time, and the requester that got an answer
// nothing more.
TEST(PeerChannels, APortLogsOnAgainWhenTheLinkConnectsAnew) {
  Listening l;
  l.LogOn(7);
  AllocatePeerImage(l.core.Channel(0));
  l.Event(0, {{6, 'F', 1, 0, 0, 0}});
  l.Event(1, {{6, 'F', 2, 0, 0, 0}});
  ASSERT_EQ(l.core.Channel(0).expectedEvent, 2);
  RMTE_Z4BLOCK read{};
  read.code = RMTE_CMD_READZ4BLOCK;
  read.handle = 1;
  l.core.SendPacket(ComPacket(1, 9, 900), reinterpret_cast<uint8_t*>(&read), sizeof(read));
  std::vector<Frame> sent;
  // The far server isn't run here, so nothing is acknowledged while the clock turns 300 ms a
  // round. Twenty rounds, 6 seconds, bound the wait; the loop stops once a reconnect is counted,
  // and sent then holds the frames of that last round.
  for (int i = 0; i < 20 && l.core.State().Reconnects() == 0; ++i) {
    sent = l.Due();
    l.host.now += 300;
  }
  ASSERT_EQ(l.core.State().Reconnects(), 1u);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][3], kFrameConnect);
  Frame answer = BuildConnectFrame(false, 0x0100000A, 40000);
  answer[0] = 0;
  FinishOldFrame(answer);
  l.core.OnConnectAnswer(answer.data());
  sent = l.Due();
  Frame logOn;
  for (const Frame& f : sent)
    if (f[3] == kChannelLogOn) logOn = f;
  ASSERT_FALSE(logOn.empty()) << sent.size();
  EXPECT_EQ(logOn[2] & kRequestBit, kRequestBit);
  EXPECT_TRUE(std::any_of(sent.begin(), sent.end(),
                          [](const Frame& f) { return ChannelKind(f[3]) == kChannelRead; }));
  // The new link's answer to the log-on.
  Frame on = MakeFrame(kChannelLogOn, 0, 43);
  // Sequence 1 follows the new connect answer, which was 0. Byte 1 acknowledges the log-on's
  // sequence, byte 2 returns its slot without the request bit, and byte 10 is the result.
  on[0] = 1;
  on[1] = logOn[0];
  on[2] = uint8_t(logOn[2] & 0x7F);
  on[10] = 1;
  FinishOldFrame(on);
  l.core.OnFrame(on.data(), on.size());
  const size_t before = l.host.routed.size();
  PACKET_HEADER h;
  std::vector<uint8_t> body;
  EXPECT_FALSE(l.core.TakePacket(h, body));
  EXPECT_EQ(l.core.Channel(0).expectedEvent, 0);
  EXPECT_EQ(l.core.Channel(0).listeners, std::vector<uint16_t>{7});
  EXPECT_EQ(l.host.routed.size(), before);
  l.Event(0, {{6, 'F', 3, 0, 0, 0}});
  // The 'n' is from the first log-on, two alarms came before the reconnect and one after it. Had
  // the count stayed at 2, the last frame, numbered 0, would have been dropped as a repetition.
  EXPECT_EQ(l.host.KindsFor(7), "naaa");
}

TEST(PeerChannels, EventsWithoutListenersAreNotAcknowledged) {
  Listening l;
  l.Event(0, {{6, 'F', 1, 0, 0, 0}});
  // An acknowledgement would have been recorded in sentNow at once, without turning the clock.
  EXPECT_TRUE(l.host.sentNow.empty());
  EXPECT_TRUE(l.host.routed.empty());
}

TEST(PeerChannels, DataChangedReachesListenersAsCode13) {
  Listening l;
  l.LogOn(7);
  AllocatePeerImage(l.core.Channel(0));
  l.host.routed.clear();
  // The record after the change is still delivered: an alarm doesn't need the image that has just
  // been dropped.
  l.Event(0, {{6, 'L', 0, 0, 7, 1}, {6, 'F', 5, 0, 0, 0}});
  EXPECT_EQ(l.host.KindsFor(7), "ca");
  EXPECT_EQ(l.host.StatusCodesFor(7), std::vector<uint32_t>{13});
  EXPECT_FALSE(l.core.Channel(0).image);
}

TEST(PeerChannels, PartEventsBringTheirRecordFirst) {
  Listening l;
  // MarkUsed sets the top bit of byte 96 + 3 = 99 in block 0 and byte 14 of block 3. The event
  // below names the same block as 3 | 1 << 5 = 0x23, with the block in the low five bits and the
  // node above them.
  l.machine.MarkUsed(0, 1, 3);
  l.machine.Block(0, 1, 3)[0] = 0x5A;
  l.LogOn(7);
  l.host.routed.clear();
  // Event type 1 for block 3 of node 1: the image is filled first, the
  // events wait, then a 't' with that record comes before the 'l'.
  l.Event(0, {{6, 'F', 1, 0, 0, 0}, {6, 'L', 3 | 1 << 5, 0, 1, 0}});
  EXPECT_EQ(l.core.Channel(0).state, kChannelFilling);
  // The alarm stands ahead of the part event and isn't held back by the fill; the 'l' comes only
  // after Run has answered the reads.
  EXPECT_EQ(l.host.KindsFor(7), "a");
  l.Run(l.far);
  const std::string kinds = l.host.KindsFor(7);
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds.substr(kinds.size() - 2), "tl");
  const Routed& t = l.host.routed[l.host.routed.size() - 2];
  EXPECT_EQ(t.body[1], 1);  // network 0, node 1
  EXPECT_EQ(t.body[2], 3);
  EXPECT_EQ(t.body[3], 0x5A);
}

TEST(PeerChannels, LeavingTheLogAnsweredHereUntilTheLastListener) {
  Listening l;
  l.LogOn(7);
  l.LogOn(8);
  l.packets.clear();
  auto body = Command(RMTE_CMD_REMOVEPRO2LOG, 1, 16);
  l.core.SendPacket(ComPacket(1, 7, 300), body.data(), body.size());
  EXPECT_TRUE(l.Due().empty());             // no frame
  ASSERT_EQ(l.host.routed.size() - 2, 2u);  // 2 'n' messages before
  const Routed& answer = l.host.routed.back();
  EXPECT_EQ(+answer.header.dst.id, 7);
  EXPECT_EQ(+answer.header.sequence, 300u);
  EXPECT_EQ(GetU32(&answer.body[8]), 1u);
  EXPECT_EQ(GetU32(&answer.body[12]), 0u);
  // The last one: a log-off frame goes out and the channel is reset.
  AllocatePeerImage(l.core.Channel(0));
  l.core.SendPacket(ComPacket(1, 8, 301), body.data(), body.size());
  // The image goes as soon as the last listener asks to leave, before the far server has answered.
  // That answer then reaches client 8 through TakePacket, whereas client 7's was routed by the
  // core without a frame.
  EXPECT_FALSE(l.core.Channel(0).image);
  l.Run(l.far);
  EXPECT_EQ(l.far.logOffs, 1);
  ASSERT_EQ(l.packets.size(), 1u);
  EXPECT_EQ(+l.packets[0].header.dst.id, 8);
  EXPECT_EQ(+l.packets[0].header.sequence, 301u);
}

TEST(PeerChannels, ListenerThatIsGoneLeavesTheList) {
  Listening l;
  l.LogOn(7);
  l.LogOn(8);
  AllocatePeerImage(l.core.Channel(0));
  // Route now returns false for client 7. The core learns of it only by that failed delivery, so
  // the client stays listed until the next event.
  l.host.gone[7] = true;
  l.Event(0, {{6, 'F', 1, 0, 0, 0}});
  EXPECT_EQ(l.core.Channel(0).listeners, std::vector<uint16_t>{8});
  l.host.gone[8] = true;
  l.Event(1, {{6, 'F', 1, 0, 0, 0}});
  EXPECT_TRUE(l.core.Channel(0).listeners.empty());
  EXPECT_FALSE(l.core.Channel(0).image);  // reset with the last one
}

TEST(PeerChannels, ClosingAPortIsAnsweredHere) {
  Listening l;
  auto body = Command(RMTE_CMD_CLOSE_COM, 2, 12);
  // The answer must carry 0 in this word, so the 55 shows up a request that is merely echoed.
  PutU32(&body[8], 55);
  l.core.SendPacket(ComPacket(2, 9, 44), body.data(), body.size());
  EXPECT_TRUE(l.Due().empty());
  ASSERT_EQ(l.host.routed.size(), 1u);
  EXPECT_EQ(+l.host.routed[0].header.dst.id, 9);
  EXPECT_EQ(GetU32(&l.host.routed[0].body[8]), 0u);
  EXPECT_EQ(GetU32(&l.host.routed[0].body[0]), uint32_t(RMTE_CMD_CLOSE_COM));
}

TEST(PeerChannels, KeepAliveFramesKeepTheLinkFresh) {
  Listening l;
  // The jump from the starting clock makes the time of this one frame stand out in LastReceive.
  l.host.now = 50000;
  Frame ka = MakeFrame(kFrameKeepAlive, 0, 5);
  FinishOldFrame(ka);
  l.core.OnFrame(ka.data(), ka.size());
  PACKET_HEADER h;
  std::vector<uint8_t> body;
  EXPECT_FALSE(l.core.TakePacket(h, body));
  EXPECT_EQ(l.core.State().LastReceive(), 50000u);
}

TEST(PeerChannels, InfoAnswerGoesToTheClientsThatAsked) {
  Listening l;
  PACKET_HEADER q{};
  q.id = PACKET_ID_GETINFO;
  q.src.id = 12;
  q.sequence = 900;
  std::vector<uint8_t> info(268, 0);
  l.core.SendPacket(q, info.data(), info.size());
  auto out = l.Due();
  ASSERT_EQ(out.size(), 1u);
  Frame answer(103, 0);
  answer[0] = 0xFF;
  // The slot number from the request ties this answer to client 12 and its sequence 900.
  answer[2] = out[0][2] & 0x7F;
  answer[3] = kFrameInfo;
  answer[4] = 1;
  answer[5] = 0x13;
  PutU16(&answer[6], 3215);
  std::memcpy(&answer[8], "OLDBOX", 6);
  std::memcpy(&answer[38], "LINE 4", 6);
  answer[100] = 2;
  FinishOldFrame(answer);
  l.core.OnFrame(answer.data(), answer.size());
  PACKET_HEADER h;
  std::vector<uint8_t> body;
  EXPECT_FALSE(l.core.TakePacket(h, body));
  ASSERT_EQ(l.host.routed.size(), 1u);
  const Routed& r = l.host.routed[0];
  EXPECT_EQ(+r.header.dst.id, 12);
  EXPECT_EQ(+r.header.sequence, 900u);
  ASSERT_EQ(r.body.size(), sizeof(SERVER_INFO));
  SERVER_INFO s;
  std::memcpy(&s, r.body.data(), sizeof(s));
  EXPECT_STREQ(s.version, "3.2.1.5");
  EXPECT_STREQ(s.computerName, "OLDBOX");
  EXPECT_STREQ(s.holderName, "LINE 4");
  // The frame sets no address; ipv4 and port are those of the remote end the core was built with.
  EXPECT_EQ(+s.ipv4, 0x0200000Au);
  EXPECT_EQ(+s.port, 5551);
  EXPECT_EQ(l.core.State().UnacknowledgedCount(), 0u);
}

}  // namespace
