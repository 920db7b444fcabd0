// The fill of a channel's device image through an older link: the order of
// the reads, the progress messages, the marker write-backs, the cache and
// the change events of records read again.
#include <gtest/gtest.h>

#include <algorithm>

#include "devicelink/protocol/RemoteCommands.h"
#include "tests/server/older/OlderPeerFixture.h"

using namespace oldertest;

namespace {

constexpr uint16_t kListener = 7;

void Name(CFarMachine& m, const char* name) {
  auto& b = m.Block(0, 0, 0);
  std::memset(&b[129], ' ', 30);
  std::memcpy(&b[129], name, std::strlen(name));
}

// A machine with four nodes on one network: node 0 uses blocks 2 and 5,
// node 2 block 1; node 0's marker is set.
void OneNetwork(CFarMachine& m) {
  for (unsigned n = 0; n < 4; ++n) m.Block(0, n, 0)[7] = uint8_t(0x10 + n);
  m.MarkUsed(0, 0, 2);
  m.MarkUsed(0, 0, 5);
  m.MarkUsed(0, 2, 1);
  Name(m, "Z4x 400");
  std::memset(&m.Block(0, 0, 0)[159], 0x33, 16);
  m.Block(0, 0, 0)[128] = 0x02;  // change check on
  m.ident[183] = 23;
}

struct Fill : CLinkedCore {
  CFarMachine& machine;
  CFarServer far;
  explicit Fill(CFarMachine& m) : machine(m), far(m) {}
  void LogOnAndStart() {
    std::vector<uint8_t> body(16, 0);
    PutU32(body.data(), RMTE_CMD_ADDPRO2LOG);
    PutU32(&body[4], 1);
    PACKET_HEADER h{};
    h.id = 0x0201;
    h.src.id = kListener;
    core.SendPacket(h, body.data(), body.size());
    Run(far);
    machine.reads.clear();
    // A measurement needs the image: the fill starts.
    Frame f = CFarServer::Events(0, 0, {{10, 'M', 1, 0, 0, 0, 2, 0, 0, 0}});
    core.OnFrame(f.data(), f.size());
    Run(far);
  }
};

TEST(ImageFill, OneNetworkInOrderWithProgressAndMarkers) {
  CFarMachine m;
  OneNetwork(m);
  Fill f(m);
  f.LogOnAndStart();
  EXPECT_EQ(m.reads, (std::vector<std::string>{"0.0.0", "0.1.0", "0.2.0", "0.3.0", "0.0.2", "0.0.5", "0.2.1",
                                               "8", "id"}));
  auto codes = f.host.StatusCodesFor(kListener);
  ASSERT_GE(codes.size(), 9u);
  EXPECT_EQ(codes.front(), 10u);
  EXPECT_EQ(codes[codes.size() - 2], 12u);
  EXPECT_EQ(codes.back(), 5u);
  const std::string kinds = f.host.KindsFor(kListener);
  // Code 12, the name, code 5, then the measurement that waited.
  EXPECT_EQ(kinds.substr(kinds.size() - 4), "cncm") << kinds;
  const Routed& name = f.host.routed[f.host.routed.size() - 3];
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&name.body[1])), "Z4x 400");
  EXPECT_EQ(GetU16(&name.body[32]), 523);
  EXPECT_EQ(GetU32(&name.body[34]), 77u);  // the log-on answer's value

  // Node 0's marker cleared and written back, then the date into node 1's.
  ASSERT_EQ(m.writes.size(), 2u);
  EXPECT_EQ(m.writes[0][4], 0x7B);
  EXPECT_EQ(m.writes[0][6], 0);
  EXPECT_EQ(m.writes[0][7], 0xA0);
  EXPECT_EQ(m.writes[0][8 + 159], 0);
  EXPECT_EQ(m.writes[1][6], 1);
  EXPECT_EQ(GetU32(&m.writes[1][8 + 159]), 0x7E9C5A3Bu);

  // The cache holds the image with the marker cleared.
  ASSERT_EQ(f.host.cache.count(1), 1u);
  const auto& cached = f.host.cache[1];
  ASSERT_EQ(cached.size(), kPeerImageSize);
  EXPECT_EQ(cached[159], 0);
  EXPECT_EQ(cached[7], 0x10);
  EXPECT_EQ(cached[(1 * 32) * 256 + 7], 0x11);
  EXPECT_EQ(cached[kPeerImageAddress8], 0x88);
  EXPECT_EQ(GetU32(&cached[kPeerImageAddress8Present]), 1u);
  EXPECT_EQ(cached[kPeerImageIdent + 183], 23);
  EXPECT_EQ(f.core.Channel(0).state, kChannelIdle);  // delivered after the fill
}

TEST(ImageFill, MatchingCacheStopsAfterNodeOne) {
  CFarMachine m;
  OneNetwork(m);
  Fill first(m);
  first.LogOnAndStart();
  Fill second(m);
  second.host.cache = first.host.cache;
  second.LogOnAndStart();
  EXPECT_EQ(m.reads, (std::vector<std::string>{"0.0.0", "0.1.0"}));
  EXPECT_EQ(second.host.StatusCodesFor(kListener), (std::vector<uint32_t>{10, 11, 12, 5}));
  EXPECT_EQ(second.host.KindsFor(kListener).back(), 'm');
  EXPECT_EQ(second.core.Channel(0).image[(2 * 32 + 1) * 256 + 14], 1);  // from the file
}

TEST(ImageFill, CacheOfAnotherSizeCountsAsNone) {
  CFarMachine m;
  OneNetwork(m);
  Fill f(m);
  f.host.cache[1] = std::vector<uint8_t>(33284, 0);
  f.LogOnAndStart();
  EXPECT_EQ(m.reads.size(), 9u);
}

TEST(ImageFill, RecordsReadAgainAreComparedWithTheFile) {
  CFarMachine m;
  OneNetwork(m);
  Fill first(m);
  first.LogOnAndStart();
  // The devices now hold another name (the file differs), a record whose
  // counters moved and one of another kind.
  Name(m, "Z4x 400 B");
  m.Block(0, 0, 2)[15] = 1;
  first.host.cache[1][(0 * 32 + 2) * 256 + 15] = 1;
  m.Block(0, 0, 2)[17] = 0x44;    // a counter
  m.Block(0, 0, 2)[123] ^= 0x21;  // counter bits
  m.Block(0, 2, 1)[14] = 3;       // another kind
  Fill second(m);
  second.host.cache = first.host.cache;
  second.LogOnAndStart();
  EXPECT_EQ(m.reads.size(), 9u);
  std::vector<uint32_t> changes;
  for (const Routed& r : second.host.routed)
    if (r.body.size() == 13 && r.body[0] == 'l') changes.push_back(GetU32(&r.body[1]));
  // Only block 1 of node 2: byte 1 = block | node x 32, byte 3 = 7.
  EXPECT_EQ(changes, std::vector<uint32_t>{0x070000u | 1u | 2u << 5});
}

TEST(ImageFill, SixteenNetworks) {
  CFarMachine m;
  m.severalNetworks = true;
  for (unsigned n = 0; n < 16; ++n) m.Block(n, 0, 0)[7] = uint8_t(n);
  m.MarkUsed(0, 0, 4);
  m.MarkUsed(15, 3, 31);
  std::memset(&m.Block(3, 0, 0)[159], 1, 16);
  Name(m, "ORBIT");
  Fill f(m);
  f.LogOnAndStart();
  std::vector<std::string> expected;
  for (unsigned n = 0; n < 16; ++n)
    for (unsigned d = 0; d < 4; ++d) expected.push_back(std::to_string(n) + "." + std::to_string(d) + ".0");
  expected.push_back("0.0.4");
  expected.push_back("15.3.31");
  expected.push_back("8");
  expected.push_back("id");
  EXPECT_EQ(m.reads, expected);
  // The marker of network 3 goes back to address 0x4C, the date to 0x41.
  ASSERT_EQ(m.writes.size(), 2u);
  EXPECT_EQ(m.writes[0][6], 0x4C);
  EXPECT_EQ(m.writes[1][6], 0x41);
  EXPECT_EQ(f.host.cache[1][(15 * 4 * 32) * 256 + 7], 15);
  auto codes = f.host.StatusCodesFor(kListener);
  EXPECT_EQ(codes.back(), 5u);
}

TEST(ImageFill, FillStopsWhenTheLastListenerIsGone) {
  CFarMachine m;
  OneNetwork(m);
  Fill f(m);
  std::vector<uint8_t> body(16, 0);
  PutU32(body.data(), RMTE_CMD_ADDPRO2LOG);
  PutU32(&body[4], 1);
  PACKET_HEADER h{};
  h.id = 0x0201;
  h.src.id = kListener;
  f.core.SendPacket(h, body.data(), body.size());
  f.Run(f.far);
  f.host.gone[kListener] = true;
  m.reads.clear();
  Frame e = CFarServer::Events(0, 0, {{10, 'M', 1, 0, 0, 0, 2, 0, 0, 0}});
  f.core.OnFrame(e.data(), e.size());
  f.Run(f.far);
  // Block 0 of node 0 was read; its progress found nobody.
  EXPECT_EQ(m.reads, std::vector<std::string>{"0.0.0"});
  EXPECT_TRUE(f.core.Channel(0).listeners.empty());
  EXPECT_TRUE(f.host.cache.empty());
}

// An event frame of channel 0 with `count` measurements.
Frame Measurements(uint8_t sequence, size_t count) {
  Frame f = {sequence, 0, 0, uint8_t(kChannelEvents + 0)};
  for (size_t i = 0; i < count; ++i) {
    const uint8_t r[10] = {10, 'M', uint8_t(i), uint8_t(i >> 8), 0, 0, 2, 0, 0, 0};
    f.insert(f.end(), r, r + sizeof(r));
  }
  f.push_back(0);
  FinishOldFrame(f);
  return f;
}

// Turns the clock by `ms` in steps of 100 ms, serving what the core sends.
void Pass(Fill& f, uint32_t ms) {
  PACKET_HEADER h;
  std::vector<uint8_t> body;
  for (uint32_t t = 0; t < ms; t += 100) {
    f.far.Serve(f.core, f.Due());
    while (f.core.TakePacket(h, body)) f.packets.push_back(Routed{h, body});
    f.host.now += 100;
  }
}

size_t Count(const std::string& kinds, char kind) {
  return size_t(std::count(kinds.begin(), kinds.end(), kind));
}

// Reads of the fill that get no answer are sent again after their time-out;
// meanwhile the port's messages wait in a bounded queue, and the listener
// learns how many were dropped before the rest arrives.
TEST(ImageFill, UnansweredReadsAreSentAgainAndTheWaitingQueueIsBounded) {
  CFarMachine m;
  OneNetwork(m);
  Fill f(m);
  f.far.unansweredReads = int(kFillReadRetries);  // the last try is answered
  f.LogOnAndStart();
  EXPECT_EQ(f.core.Channel(0).state, kChannelFilling);
  const Frame burst = Measurements(1, kMaxChannelMessages + 100);
  f.core.OnFrame(burst.data(), burst.size());
  EXPECT_EQ(f.core.Channel(0).queue.size(), kMaxChannelMessages);
  Pass(f, kFillReadTimeoutMs * (kFillReadRetries + 1) + 2000);

  EXPECT_EQ(f.core.Channel(0).state, kChannelIdle);
  EXPECT_TRUE(f.core.Channel(0).queue.empty());
  EXPECT_EQ(m.reads.size(), 9u);  // every block once: the unanswered ones are not in the list
  const std::string kinds = f.host.KindsFor(kListener);
  EXPECT_EQ(Count(kinds, 'm'), kMaxChannelMessages);
  // 'c' 9 with the count, before the first measurement that follows the gap.
  bool told = false;
  for (const Routed& r : f.host.routed) {
    if (r.body.empty()) continue;
    if (r.body[0] == 'm') {
      EXPECT_TRUE(told) << "a measurement before the notice of the gap";
      break;
    }
    if (r.body[0] == 'c' && GetU32(&r.body[1]) == PRO2_STATUS_SILENT) {
      EXPECT_EQ(GetU32(&r.body[5]), 101u);  // the first measurement waited too
      told = true;
    }
  }
  EXPECT_TRUE(told);
}

// A fill whose reads never get an answer is given up: the waiting messages go
// out without the image, and the next one that needs it starts a fill anew.
TEST(ImageFill, AFillThatGetsNoAnswerIsGivenUpAndTheLogFlows) {
  CFarMachine m;
  OneNetwork(m);
  Fill f(m);
  f.far.unansweredReads = 1000;
  f.LogOnAndStart();
  Pass(f, kFillReadTimeoutMs * (kFillReadRetries + 1) + 1000);
  EXPECT_EQ(f.host.KindsFor(kListener).back(), 'm');
  auto codes = f.host.StatusCodesFor(kListener);
  EXPECT_NE(std::find(codes.begin(), codes.end(), uint32_t(PRO2_STATUS_SILENT)), codes.end());
  EXPECT_FALSE(f.core.Channel(0).image);

  // The machine answers again: the next measurement fills the image first.
  f.far.unansweredReads = 0;
  m.reads.clear();
  Frame e = CFarServer::Events(0, 1, {{10, 'M', 1, 0, 0, 0, 2, 0, 0, 0}});
  f.core.OnFrame(e.data(), e.size());
  Pass(f, 3000);
  EXPECT_EQ(m.reads.size(), 9u);
  EXPECT_TRUE(f.core.Channel(0).image);
  EXPECT_EQ(f.host.KindsFor(kListener).back(), 'm');
}

// A full queue that waited for a given-up fill goes out a pass at a time,
// so that a listener's link is not overrun, and all of it without the image:
// its measurements start no fill anew.
TEST(ImageFill, AGivenUpFillsBacklogGoesOutPassByPass) {
  CFarMachine m;
  OneNetwork(m);
  Fill f(m);
  f.far.unansweredReads = 1000;
  f.LogOnAndStart();
  const Frame burst = Measurements(1, kMaxChannelMessages + 100);
  f.core.OnFrame(burst.data(), burst.size());
  size_t most = 0;
  for (uint32_t t = 0; t < kFillReadTimeoutMs * (kFillReadRetries + 1) + 3000; t += 100) {
    const size_t before = f.host.routed.size();
    f.far.Serve(f.core, f.Due());
    most = std::max(most, f.host.routed.size() - before);
    f.host.now += 100;
  }
  EXPECT_LE(most, kMessagesPerPass + 2);  // and the two notices of the gap
  EXPECT_EQ(Count(f.host.KindsFor(kListener), 'm'), kMaxChannelMessages);
  EXPECT_TRUE(f.core.Channel(0).queue.empty());
  EXPECT_EQ(f.core.Channel(0).state, kChannelIdle);
  EXPECT_FALSE(f.core.Channel(0).image);
}

TEST(ImageFill, ImageMatchesComparesTheNamingFields) {
  std::vector<uint8_t> a(kPeerImageSize, 0), b(kPeerImageSize, 0);
  EXPECT_TRUE(ImageMatches(nullptr, b.data()));
  EXPECT_TRUE(ImageMatches(a.data(), b.data()));
  for (size_t at : {7, 96, 127, 129, 174, 8195, 8285, 8351, 8366, 8447}) {
    b = a;
    b[at] = 1;
    EXPECT_FALSE(ImageMatches(a.data(), b.data())) << at;
  }
  for (size_t at : {0, 128, 175, 8194, 8213, 8320, 8367, 8448, 300000}) {
    b = a;
    b[at] = 1;
    EXPECT_TRUE(ImageMatches(a.data(), b.data())) << at;
  }
}

}  // namespace
