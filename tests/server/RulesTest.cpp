// The switch's byte-level rules: what passes, how long bodies may be, how
// fan-outs are read and split, how clients are numbered.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "devicelink/protocol/RemoteCommands.h"
#include "server/rules/FanOut.h"
#include "server/rules/AskerRateLimit.h"
#include "server/rules/RateLimit.h"
#include "server/rules/SwitchRules.h"

namespace {

SW_ADDR Addr(uint16_t id, uint32_t ip) { return SW_ADDR{id, 0, ip}; }

std::vector<uint8_t> Message(uint8_t kind, size_t length) {
  std::vector<uint8_t> m(length, 0x55);
  m[0] = kind;
  return m;
}

TEST(SwitchRules, OnlyServerProcessesMakeControlPackets) {
  for (uint16_t id : {PACKET_ID_CONNECTPIPE, PACKET_ID_DISCONNECTPIPE, PACKET_ID_ENDTHREAD,
                      PACKET_ID_CLOSECLIENTS}) {
    EXPECT_TRUE(IsServerOnlyPacketId(id)) << std::hex << id;
    EXPECT_FALSE(IsServerObjectRequestId(id)) << std::hex << id;
    EXPECT_FALSE(IsServerObjectRequestFromPeer(id)) << std::hex << id;
  }
  for (uint16_t id : {uint16_t(PACKET_ID_FILE), uint16_t(0x0201), uint16_t(0x0263), uint16_t(0x02FF),
                      uint16_t(PACKET_ID_CONNECTCLIENT), uint16_t(PACKET_ID_DISCONNECTCLIENT)}) {
    EXPECT_TRUE(IsServerObjectRequestId(id)) << std::hex << id;
    EXPECT_TRUE(IsServerObjectRequestFromPeer(id)) << std::hex << id;
  }
  EXPECT_FALSE(IsServerObjectRequestId(PACKET_ID_NO_DST));
  EXPECT_TRUE(IsServerObjectRequestFromPeer(PACKET_ID_NO_DST));
  EXPECT_FALSE(IsServerObjectRequestId(0x0200));
  EXPECT_FALSE(IsServerObjectRequestId(PACKET_ID_GETINFO));
}

TEST(SwitchRules, BodiesAreBoundedByTheirId) {
  struct Case {
    uint16_t id;
    uint32_t allowed, refused;
  } cases[] = {
      {0x0203, sizeof(RMTE_Z4BLOCK), 300},
      {PACKET_ID_FILE, sizeof(RMTE_GET_COMS), 100000},
      {PACKET_ID_CONNECTPIPE, 12, 13},
      {PACKET_ID_ENDTHREAD, 0, 1},
      {PACKET_ID_ISCONNECTED, 0, 1},
      {PACKET_ID_GETINFO, sizeof(SERVER_INFO), sizeof(SERVER_INFO) + 1},
      {PACKET_ID_GETSERVERS, sizeof(SERVER_LIST), sizeof(SERVER_LIST) + 1},
      {0x4005, 267, 268},
  };
  for (const Case& c : cases) {
    PACKET_HEADER h{};
    h.id = c.id;
    h.length = c.allowed;
    EXPECT_TRUE(BodyLengthAllowed(h)) << std::hex << c.id;
    h.length = c.refused;
    EXPECT_FALSE(BodyLengthAllowed(h)) << std::hex << c.id;
  }
}

TEST(SwitchRules, ClientIdsWrapAndSkipIdsInUse) {
  std::set<uint16_t> used;
  auto inUse = [&](uint16_t id) { return used.count(id) > 0; };
  EXPECT_EQ(NextFreeClientId(0, inUse), 1);
  EXPECT_EQ(NextFreeClientId(0xFFEE, inUse), 0xFFEF);
  EXPECT_EQ(NextFreeClientId(0xFFEF, inUse), 1);
  used = {1, 2, 3};
  EXPECT_EQ(NextFreeClientId(0xFFEF, inUse), 4);
  EXPECT_EQ(NextFreeClientId(2, inUse), 4);
  // Every id taken: none is given twice.
  for (uint32_t i = 1; i <= kLastClientId; ++i) used.insert(static_cast<uint16_t>(i));
  EXPECT_EQ(NextFreeClientId(17, inUse), 0);
  used.erase(17);
  EXPECT_EQ(NextFreeClientId(17, inUse), 17);
}

TEST(SwitchRules, NoDestinationAnswersTheSender) {
  PACKET_HEADER h{};
  h.id = 0x0203;
  h.dst = SW_ADDR{7, 0, kOwnComputer};
  h.src = SW_ADDR{kEndpointRemoteServer, 0, 0};
  h.sequence = 99;
  h.length = 278;
  MakeNoDestination(h);
  EXPECT_EQ(+h.id, PACKET_ID_NO_DST);
  EXPECT_EQ(+h.length, 0u);
  EXPECT_EQ(+h.sequence, 99u);
  EXPECT_EQ(+h.dst.id, kEndpointRemoteServer);
  EXPECT_EQ(+h.src.id, 7);
}

TEST(SwitchRules, GetInfoRequestMustBeOneServerInfo) {
  std::vector<uint8_t> body(sizeof(SERVER_INFO), 'x');
  EXPECT_TRUE(CheckGetInfoRequest(body.data(), static_cast<uint32_t>(body.size())));
  EXPECT_EQ(body[8 + 127], 0);  // the name is cut to its field
  EXPECT_FALSE(CheckGetInfoRequest(body.data(), 268));
  EXPECT_FALSE(CheckGetInfoRequest(body.data(), 10));
  EXPECT_FALSE(CheckGetInfoRequest(nullptr, 274));
}

TEST(SwitchRules, StateAnswerDescribesTheHolder) {
  struct Case {
    SW_ADDR holder;
    uint8_t local, remote;
  } cases[] = {
      {SW_ADDR{0, 0, 0}, 0, 0},
      {SW_ADDR{5, 0, kOwnComputer}, 1, 0},
      {SW_ADDR{5, 40000, 0x0100000A}, 0, 1},
  };
  for (const Case& c : cases) {
    SwitchState s;
    s.holder = c.holder;
    uint8_t out[5] = {9, 9, 9, 9, 9};
    FillStateAnswer(s, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3], c.local);
    EXPECT_EQ(out[4], c.remote);
  }
}

TEST(FanOut, SplitKeepsLocalListenersAloneAndGroupsEachComputer) {
  const uint32_t b = 0x0200000A, c = 0x0300000A;
  std::vector<SW_ADDR> l = {Addr(1, kOwnComputer), Addr(2, b), Addr(3, b), Addr(4, c),
                            Addr(5, kOwnComputer)};
  std::vector<FanOutTarget> t = SplitFanOut(l);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_TRUE(t[0].local);
  EXPECT_EQ(+t[0].listeners[0].id, 1);
  EXPECT_FALSE(t[1].local);
  ASSERT_EQ(t[1].listeners.size(), 2u);
  EXPECT_EQ(+t[1].listeners[1].id, 3);
  EXPECT_FALSE(t[2].local);
  EXPECT_EQ(t[2].listeners.size(), 1u);
  EXPECT_TRUE(t[3].local);
  EXPECT_EQ(+t[3].listeners[0].id, 5);
}

TEST(FanOut, BodyRoundTripsAndBadBodiesAreRefused) {
  std::vector<SW_ADDR> l = {Addr(1, kOwnComputer), Addr(2, 0x0200000A)};
  std::vector<uint8_t> m = Message('c', 17);
  std::vector<uint8_t> body = BuildFanOutBody(3, l, m.data(), 17);
  FanOutView v;
  ASSERT_TRUE(ParseFanOut(body.data(), body.size(), v));
  EXPECT_EQ(+v.com, 3);
  ASSERT_EQ(v.listeners.size(), 2u);
  EXPECT_EQ(+v.listeners[1].ipv4, 0x0200000Au);
  EXPECT_EQ(+v.messageLength, 17u);
  EXPECT_EQ(0, std::memcmp(v.message, m.data(), 17));

  // Count or length that do not match the body, a message too short for its
  // kind, an empty message, a body shorter than its head.
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = body;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  for (const std::vector<uint8_t>& bad :
       {patched(2, 3), patched(2, 0x20000000), patched(2, 0xFFFFFFFF), patched(6, 16), patched(6, 18),
        patched(6, 0xFFFFFFF0), std::vector<uint8_t>(body.begin(), body.end() - 1),
        std::vector<uint8_t>(body.begin(), body.begin() + 9)}) {
    EXPECT_FALSE(ParseFanOut(bad.data(), bad.size(), v));
  }
  std::vector<uint8_t> shortT = Message('t', 100);
  std::vector<uint8_t> b2 = BuildFanOutBody(1, l, shortT.data(), 100);
  EXPECT_FALSE(ParseFanOut(b2.data(), b2.size(), v));
  std::vector<uint8_t> b3 = BuildFanOutBody(1, l, nullptr, 0);
  EXPECT_FALSE(ParseFanOut(b3.data(), b3.size(), v));
}

TEST(FanOut, ReceiptTimeGoesWhereEachKindKeepsIt) {
  struct Case {
    uint8_t kind;
    size_t length, at;
  } cases[] = {{'a', 13, 5}, {'l', 13, 5}, {'c', 17, 9}, {'m', 17, 9}, {'n', 46, 38}, {'t', 267, 259}};
  const uint64_t t = 0x01D9AABBCCDDEEFFull;
  for (const Case& c : cases) {
    std::vector<uint8_t> m = Message(c.kind, c.length);
    ASSERT_TRUE(StampReceiptTime(m.data(), static_cast<uint32_t>(m.size()), t)) << c.kind;
    uint64_t got;
    std::memcpy(&got, m.data() + c.at, 8);
    EXPECT_EQ(got, t) << c.kind;
    std::vector<uint8_t> shorter = Message(c.kind, c.at + 7);
    EXPECT_FALSE(StampReceiptTime(shorter.data(), static_cast<uint32_t>(shorter.size()), t)) << c.kind;
  }
  std::vector<uint8_t> other = Message('z', 3);
  EXPECT_TRUE(StampReceiptTime(other.data(), 3, t));
  EXPECT_EQ(other[1], 0x55);
}

}  // namespace

TEST(RateLimit, ABurstThenOnePerIntervalAcrossTheClocksWrap) {
  for (uint32_t start : {1000u, 0xFFFFFF00u}) {
    SCOPED_TRACE(start);
    CRateLimit limit(3, 100);
    int allowed = 0;
    for (int i = 0; i < 10; ++i) allowed += limit.Allow(start) ? 1 : 0;
    EXPECT_EQ(allowed, 3);
    EXPECT_FALSE(limit.Allow(start + 99));
    EXPECT_TRUE(limit.Allow(start + 100));
    EXPECT_FALSE(limit.Allow(start + 150));
    // A long pause earns the burst back, no more.
    allowed = 0;
    for (int i = 0; i < 10; ++i) allowed += limit.Allow(start + 100000) ? 1 : 0;
    EXPECT_EQ(allowed, 3);
  }
}

TEST(AskerRateLimit, EachAskerItsShareAndAllTogetherNoMore) {
  for (uint32_t start : {1000u, 0xFFFFFF00u}) {
    SCOPED_TRACE(start);
    CAskerRateLimit limit(4, 2, 1000, 5, 250);
    // One asker that keeps asking gets its burst of two, then one a second.
    int first = 0;
    for (int i = 0; i < 50; ++i) first += limit.Allow(1, start) ? 1 : 0;
    EXPECT_EQ(first, 2);
    // Another asker is not held up by the first.
    EXPECT_TRUE(limit.Allow(2, start));
    EXPECT_TRUE(limit.Allow(2, start));
    EXPECT_FALSE(limit.Allow(2, start));
    // All together: the fifth answer of the common burst, then nothing more
    // until the common bound has earned one, whoever asks.
    EXPECT_TRUE(limit.Allow(3, start));
    EXPECT_FALSE(limit.Allow(3, start));
    EXPECT_FALSE(limit.Allow(4, start + 249));
    EXPECT_TRUE(limit.Allow(4, start + 250));
    // What the common bound refused did not use up the asker's share.
    EXPECT_TRUE(limit.Allow(4, start + 500));
    EXPECT_FALSE(limit.Allow(1, start + 999));
    EXPECT_TRUE(limit.Allow(1, start + 1000));
  }
}

TEST(AskerRateLimit, ManyAskersTakeThePlacesOfTheQuietestAndTheCommonBoundHolds) {
  CAskerRateLimit limit(4, 2, 1000, 8, 250);
  // A flood under a thousand senders' names: the common bound alone decides.
  int answered = 0;
  for (uint32_t sender = 100; sender < 1100; ++sender) answered += limit.Allow(sender, 5000) ? 1 : 0;
  EXPECT_EQ(answered, 8);
  answered = 0;
  for (uint32_t t = 5001; t <= 7000; ++t) answered += limit.Allow(2000 + t, t) ? 1 : 0;
  EXPECT_EQ(answered, 8);  // one per 250 ms over two seconds
  // The one that keeps asking keeps its place and its bound.
  CAskerRateLimit kept(2, 2, 1000, 100, 10);
  EXPECT_TRUE(kept.Allow(7, 0));
  EXPECT_TRUE(kept.Allow(7, 1));
  for (uint32_t sender = 10; sender < 20; ++sender) {
    EXPECT_FALSE(kept.Allow(7, 2 + sender));
    kept.Allow(sender, 2 + sender);
  }
}

// A link's silence, read while its reader stores receive times: a time
// stored after `now` was read is no silence (a plain difference once tore a
// busy link down as dead), across the clock's wrap as well.
TEST(TimeSince, ATimeAfterNowIsNoSilenceAcrossTheWrap) {
  const struct {
    uint32_t now, then, since;
  } cases[] = {
      {20000, 4000, 16000},           // silent for 16 s
      {20000, 20000, 0},              //
      {20000, 20001, 0},              // stored just after now was read
      {5, 0xFFFFFFF0u, 21},           // across the wrap
      {0xFFFFFFF0u, 3, 0},            // stored after now, across the wrap
      {0x80000000u, 0, 0x80000000u},  // the longest silence it tells
  };
  for (const auto& c : cases) EXPECT_EQ(TimeSince(c.now, c.then), c.since) << c.now << " " << c.then;
}

// What could make the service write files or connect needs an
// administrator; switching off, excluding and reading do not.
TEST(AdministratorRule, ChangesThatWriteOrConnectAndTheirRefusals) {
  const std::vector<uint8_t> on{1, 0, 0, 0, 1}, off{0, 0, 0, 0, 0};
  struct Case {
    uint16_t id;
    std::vector<uint8_t> body;
    bool needs;
  } cases[] = {
      {PACKET_ID_PRO2LOGONOFF, {1, 0, 0, 0}, true},
      {PACKET_ID_PRO2LOGONOFF, {3, 0, 0, 0}, true},  // toggle may switch on
      {PACKET_ID_PRO2LOGONOFF, {0, 0, 0, 0}, false},
      {PACKET_ID_ALLLOGJOBSONOFF, {1, 0, 0, 0}, true},
      {PACKET_ID_ALLLOGJOBSONOFF, {0, 0, 0, 0}, false},
      {PACKET_ID_TOGGLELOGJOB, {0, 0, 0, 0}, true},
      {PACKET_ID_LOGCFGLOG_ON, {}, true},
      {PACKET_ID_LOGCFGLOG_OFF, {}, false},
      {PACKET_ID_JOBADDSVR, std::vector<uint8_t>(19), true},
      {PACKET_ID_JOBDELSVR, std::vector<uint8_t>(19), false},
      {PACKET_ID_JOBSETCOMLOGGED, std::vector<uint8_t>(25), true},
      {PACKET_ID_JOBINCLUDE, on, true},
      {PACKET_ID_JOBINCLUDE, off, false},
      {PACKET_ID_LOGJOB_SETOPTION, on, true},
      {PACKET_ID_LOGJOB_SETOPTION, off, false},
      {PACKET_ID_JOBSETPATHSPEC, std::vector<uint8_t>(8), true},
      {PACKET_ID_JOBSETSPSSETTIG, std::vector<uint8_t>(23), true},
      {PACKET_ID_JOBSETTESTSPS, std::vector<uint8_t>(2080), true},
      {PACKET_ID_JOBSETNAME, std::vector<uint8_t>(8), false},
      {PACKET_ID_LOGCFGADDJOB, {}, false},
      {PACKET_ID_LOGCFGDELJOB, {0, 0, 0, 0}, false},
      {PACKET_ID_JOBLOGPATH, {0, 0, 0, 0}, false},
      {PACKET_ID_LOGCFG, {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NeedsAdministrator(c.id, c.body), c.needs) << std::hex << c.id;
    if (!c.needs) continue;
    PACKET_HEADER h{};
    h.id = c.id;
    h.src = Addr(7, 0);
    h.dst = Addr(kEndpointLocalServer, 0);
    std::vector<uint8_t> body = c.body;
    const bool answered = MakeAdministratorRefusal(h, body);
    EXPECT_EQ(answered, c.id != PACKET_ID_JOBSETPATHSPEC) << std::hex << c.id;
    if (!answered) continue;
    const uint16_t to = h.dst.id;  // copies: the header is packed
    const uint32_t length = h.length;
    EXPECT_EQ(to, 7) << "back to the client";
    EXPECT_EQ(length, body.size());
  }
  // What each answer says.
  auto refused = [](uint16_t id, std::vector<uint8_t> body) {
    PACKET_HEADER h{};
    h.id = id;
    MakeAdministratorRefusal(h, body);
    return body;
  };
  EXPECT_EQ(refused(PACKET_ID_PRO2LOGONOFF, {1, 0, 0, 0}), std::vector<uint8_t>(4, 0));
  EXPECT_EQ(refused(PACKET_ID_LOGCFGLOG_ON, {}), std::vector<uint8_t>(1, 0));
  EXPECT_EQ(refused(PACKET_ID_JOBINCLUDE, on)[4], 0);
  EXPECT_EQ(refused(PACKET_ID_JOBADDSVR, std::vector<uint8_t>(19, 1))[18], 0);
  EXPECT_EQ(refused(PACKET_ID_JOBSETCOMLOGGED, std::vector<uint8_t>(25, 1))[24], 0);
  EXPECT_TRUE(refused(PACKET_ID_JOBSETSPSSETTIG, std::vector<uint8_t>(23, 1)).empty());
  const std::vector<uint8_t> test = refused(PACKET_ID_JOBSETTESTSPS, std::vector<uint8_t>(2080, 0));
  int32_t fetched = 0;
  uint32_t fetchError = 0;
  std::memcpy(&fetched, test.data() + 2076, 4);
  std::memcpy(&fetchError, test.data() + 2064, 4);
  EXPECT_EQ(fetched, -1);
  EXPECT_EQ(fetchError, 5u);  // ERROR_ACCESS_DENIED
}

// A refused new log folder has no answer: the users are told the folder and
// names, read from the request's texts (a cut text ends at the body's end).
TEST(AdministratorRule, TheRefusedLogFolderAndNamesAreReadFromTheRequest) {
  auto request = [](const std::u16string& texts) {
    std::vector<uint8_t> body = {7, 0, 0, 0};
    for (char16_t c : texts) {
      body.push_back(uint8_t(c & 0xFF));
      body.push_back(uint8_t(c >> 8));
    }
    return body;
  };
  using namespace std::string_literals;
  std::u16string folder, pattern;
  ASSERT_TRUE(
      LogPathSpecOfRequest(PACKET_ID_JOBSETPATHSPEC, request(u"C:\\Logs\0%COM.LOG\0"s), &folder, &pattern));
  EXPECT_EQ(folder, u"C:\\Logs");
  EXPECT_EQ(pattern, u"%COM.LOG");
  ASSERT_TRUE(
      LogPathSpecOfRequest(PACKET_ID_JOBSETPATHSPEC, request(u"D:\\W\u00e4rme\0%CO"s), &folder, &pattern));
  EXPECT_EQ(folder, u"D:\\W\u00e4rme");
  EXPECT_EQ(pattern, u"%CO");
  ASSERT_TRUE(LogPathSpecOfRequest(PACKET_ID_JOBSETPATHSPEC, request(u""), &folder, &pattern));
  EXPECT_EQ(folder, u"");
  EXPECT_EQ(pattern, u"");
  EXPECT_FALSE(LogPathSpecOfRequest(PACKET_ID_JOBSETPATHSPEC, {7, 0, 0}, &folder, &pattern));
  EXPECT_FALSE(LogPathSpecOfRequest(PACKET_ID_JOBSETNAME, request(u"a\0b\0"s), &folder, &pattern));
}
