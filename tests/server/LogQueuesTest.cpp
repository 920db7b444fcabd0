// The switch's log configuration and live list queues with real pipe
// clients: who holds the configuration, what reaches the job side, replays
// and the live list packets per registered client.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>
#include <thread>
#include <memory>

#include "server/switch/NetSwitch.h"
#include "tests/server/SwitchFixture.h"

namespace {

const SW_ADDR kLocal = CPipeTestClient::LocalServer();

constexpr int kRingLines = 1024;

// Whether the condition came true within ms (looked at every 10 ms).
template <typename Condition>
bool WaitUntil(Condition condition, DWORD ms) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > ms) return false;
    Sleep(10);
  }
  return true;
}

// A 52-byte list line: source and number in its first bytes.
std::vector<uint8_t> Line(int source, int number) {
  std::vector<uint8_t> line(52, 0);
  line[0] = uint8_t(source);
  std::memcpy(&line[4], &number, sizeof(number));
  return line;
}

// Job side: the job count request answers 7, the switching request tells
// whether somebody held the configuration, the replay is a name and two lines.
class CFakeLogConfig : public ILogConfigService {
 public:
  static std::atomic<int> handled;
  static std::atomic<int> replays;
  static std::atomic<bool> on;
  // While set, the job side takes its time: the queue workers wait in it.
  static std::atomic<bool> slow;
  // While set, the replay is that of so many log workers with full rings:
  // per worker its name, then 1024 lines numbered in their first bytes.
  static std::atomic<int> fullWorkers;
  static void WhileSlow() {
    for (int i = 0; i < 6000 && slow.load(); ++i) Sleep(10);
  }
  Outcome Handle(uint16_t id, std::vector<uint8_t>& body, bool fromHolder, bool held) override {
    WhileSlow();
    ++handled;
    if (id == PACKET_ID_LOGCFGJOBCNT && fromHolder) {
      body.assign(4, 0);
      body[0] = 7;
      return Outcome::kAnswer;
    }
    if (id == PACKET_ID_PRO2LOGONOFF && body.size() == 4) {
      body[0] = held ? 0xEE : 1;
      return Outcome::kAnswer;
    }
    return Outcome::kNotHandled;
  }
  bool IsLoggingOn() override { return on; }
  bool IsBusy() override { return false; }
  void ReplayLiveLists(const SendPacket& send) override {
    WhileSlow();
    ++replays;
    if (const int workers = fullWorkers.load()) {
      for (int w = 0; w < workers; ++w) {
        send(PACKET_ID_LOGLISTNAME, std::vector<uint8_t>(40, uint8_t('A' + w)));
        for (int i = 0; i < kRingLines; ++i) send(PACKET_ID_LOGLISTMESSAGE, Line(w, i));
      }
      return;
    }
    send(PACKET_ID_LOGLISTNAME, std::vector<uint8_t>(40, 'n'));
    send(PACKET_ID_LOGLISTMESSAGE, std::vector<uint8_t>(52, 1));
    send(PACKET_ID_LOGLISTMESSAGE, std::vector<uint8_t>(52, 2));
  }
};
std::atomic<int> CFakeLogConfig::handled{0};
std::atomic<int> CFakeLogConfig::replays{0};
std::atomic<bool> CFakeLogConfig::on{false};
std::atomic<bool> CFakeLogConfig::slow{false};
std::atomic<int> CFakeLogConfig::fullWorkers{0};

ILogConfigService* MakeFake() {
  return new CFakeLogConfig;
}

struct LogSwitch {
  LogSwitch() {
    wchar_t name[96];
    swprintf(name, 96, L"\\\\.\\Pipe\\Z4TEST_LOGQ_%u_%d_", GetCurrentProcessId(), ++count);
    pipe = name;
    SwitchOptions o;
    o.pipeName = pipe;
    o.port = 0;
    o.tcpAddress = htonl(INADDR_LOOPBACK);
    o.firewallEntries = false;
    o.serverObject = [] { return static_cast<ISwitchServerObject*>(new CStandInServer()); };
    o.logConfig = MakeFake;
    sw = new CNetSwitch(o);
  }
  ~LogSwitch() { delete sw; }
  std::unique_ptr<CPipeTestClient> Client() {
    auto c = std::make_unique<CPipeTestClient>();
    return c->Connect(pipe) ? std::move(c) : nullptr;
  }
  static int count;
  std::wstring pipe;
  CNetSwitch* sw;
};
int LogSwitch::count = 0;

PACKET_HEADER Header(uint16_t id) {
  PACKET_HEADER h{};
  h.id = id;
  h.dst = kLocal;
  return h;
}

bool Ask(CPipeTestClient& c, uint16_t id, std::vector<uint8_t> body, Z4Packet* answer, DWORD ms = 5000) {
  PACKET_HEADER h = Header(id);
  h.length = static_cast<uint32_t>(body.size());
  return c.Request(h, body.empty() ? nullptr : body.data(), answer, ms);
}

void Post(CPipeTestClient& c, uint16_t id) {
  PACKET_HEADER h = Header(id);
  c.Post(h, nullptr);
}

TEST(LogQueues, OneClientAtATimeHoldsTheConfiguration) {
  LogSwitch t;
  auto a = t.Client(), b = t.Client();
  ASSERT_TRUE(a && b);
  Z4Packet p;
  ASSERT_TRUE(Ask(*a, PACKET_ID_LOGCFG, {}, &p));
  ASSERT_EQ(p.body.size(), 8u);
  uint64_t key;
  std::memcpy(&key, p.body.data(), 8);
  EXPECT_EQ(key, uint64_t{a->ClientId()});
  EXPECT_EQ(t.sw->LogConfigOwner(), key);

  // The second is answered without a body, and its requests reach nothing.
  ASSERT_TRUE(Ask(*b, PACKET_ID_LOGCFG, {}, &p));
  EXPECT_TRUE(p.body.empty());
  const int before = CFakeLogConfig::handled;
  EXPECT_FALSE(Ask(*b, PACKET_ID_LOGCFGJOBCNT, {}, &p, 1000));
  EXPECT_EQ(CFakeLogConfig::handled, before);

  ASSERT_TRUE(Ask(*a, PACKET_ID_LOGCFGJOBCNT, {}, &p));
  EXPECT_EQ(p.body, (std::vector<uint8_t>{7, 0, 0, 0}));
  // A request the job side does not handle gets no answer.
  EXPECT_FALSE(Ask(*a, 0xA020, {1, 2, 3, 4}, &p, 1000));

  // The state says somebody holds it.
  std::vector<uint8_t> state(5, 0);
  ASSERT_TRUE(Ask(*b, PACKET_ID_GETSTATE, state, &p));
  EXPECT_EQ(p.body[2], 1);

  Post(*a, PACKET_ID_LOGCFGDONE);
  for (int i = 0; i < 500 && t.sw->LogConfigOwner() != 0; ++i) Sleep(10);
  ASSERT_TRUE(Ask(*b, PACKET_ID_LOGCFG, {}, &p));
  EXPECT_EQ(p.body.size(), 8u);
}

TEST(LogQueues, TheEndOfTheHoldersLinkGivesTheConfigurationBack) {
  LogSwitch t;
  auto a = t.Client(), b = t.Client();
  ASSERT_TRUE(a && b);
  Z4Packet p;
  ASSERT_TRUE(Ask(*a, PACKET_ID_LOGCFG, {}, &p));
  ASSERT_EQ(p.body.size(), 8u);
  a->Drop();
  bool granted = false;
  for (int i = 0; i < 100 && !granted; ++i) {
    ASSERT_TRUE(Ask(*b, PACKET_ID_LOGCFG, {}, &p));
    granted = p.body.size() == 8;
    if (!granted) Sleep(100);
  }
  EXPECT_TRUE(granted);
}

TEST(LogQueues, SwitchingRequestsComeFromAnyClientAndKnowTheHolder) {
  LogSwitch t;
  auto a = t.Client(), b = t.Client();
  ASSERT_TRUE(a && b);
  Z4Packet p;
  ASSERT_TRUE(Ask(*b, PACKET_ID_PRO2LOGONOFF, {3, 0, 0, 0}, &p));
  EXPECT_EQ(p.body[0], 1);
  ASSERT_TRUE(Ask(*a, PACKET_ID_LOGCFG, {}, &p));
  ASSERT_TRUE(Ask(*b, PACKET_ID_PRO2LOGONOFF, {3, 0, 0, 0}, &p));
  EXPECT_EQ(p.body[0], 0xEE);
  CFakeLogConfig::on = true;
  ASSERT_TRUE(Ask(*b, PACKET_ID_ISPRO2LOGON, {0, 0, 0, 0}, &p));
  EXPECT_EQ(p.body[0], 1);
  CFakeLogConfig::on = false;
}

int CountUnsolicited(CPipeTestClient& c, uint16_t id, DWORD ms) {
  int n = 0;
  Z4Packet p;
  while (c.NextUnsolicited(id, &p, ms)) ++n;
  return n;
}

TEST(LogQueues, RegisteredClientsGetOneReplayAndEveryListPacketOnce) {
  LogSwitch t;
  auto a = t.Client(), b = t.Client(), c = t.Client();
  ASSERT_TRUE(a && b && c);
  const int replays = CFakeLogConfig::replays;
  Post(*a, PACKET_ID_LOGDLG_ADD);
  Post(*b, PACKET_ID_LOGDLG_ADD);
  Post(*a, PACKET_ID_LOGDLG_ADD);  // registered already: no second replay
  Z4Packet p;
  ASSERT_TRUE(a->NextUnsolicited(PACKET_ID_LOGLISTNAME, &p, 5000));
  EXPECT_EQ(p.body, std::vector<uint8_t>(40, 'n'));
  EXPECT_EQ(CountUnsolicited(*a, PACKET_ID_LOGLISTMESSAGE, 1500), 2);
  EXPECT_EQ(CountUnsolicited(*a, PACKET_ID_LOGLISTNAME, 300), 0);
  EXPECT_EQ(CountUnsolicited(*b, PACKET_ID_LOGLISTNAME, 1500), 1);
  EXPECT_EQ(CountUnsolicited(*b, PACKET_ID_LOGLISTMESSAGE, 1500), 2);
  EXPECT_EQ(CFakeLogConfig::replays - replays, 2);

  const uint8_t source[8] = {4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_TRUE(CNetSwitch::QueueLogListPacket(PACKET_ID_DELLOGLIST, source, sizeof(source)));
  ASSERT_TRUE(a->NextUnsolicited(PACKET_ID_DELLOGLIST, &p, 5000));
  EXPECT_EQ(p.body, std::vector<uint8_t>(source, source + 8));
  EXPECT_EQ(CountUnsolicited(*a, PACKET_ID_DELLOGLIST, 1000), 0);
  EXPECT_EQ(CountUnsolicited(*b, PACKET_ID_DELLOGLIST, 1000), 1);
  EXPECT_EQ(CountUnsolicited(*c, PACKET_ID_DELLOGLIST, 300), 0);  // not registered

  // A removal and a link's end both end a registration.
  Post(*b, PACKET_ID_LOGDLG_DEL);
  a->Drop();
  Sleep(500);
  Post(*c, PACKET_ID_LOGDLG_ADD);
  EXPECT_EQ(CountUnsolicited(*c, PACKET_ID_LOGLISTNAME, 2000), 1);
  CNetSwitch::QueueLogListPacket(PACKET_ID_LOGLISTMESSAGE, std::vector<uint8_t>(52, 9).data(), 52);
  ASSERT_TRUE(c->NextUnsolicited(PACKET_ID_LOGLISTMESSAGE, &p, 5000));
  while (p.body != std::vector<uint8_t>(52, 9))
    ASSERT_TRUE(c->NextUnsolicited(PACKET_ID_LOGLISTMESSAGE, &p, 5000));
  EXPECT_EQ(CountUnsolicited(*b, PACKET_ID_LOGLISTMESSAGE, 1000), 0);
  // Only the three live list packets are queued for the clients.
  EXPECT_FALSE(CNetSwitch::QueueLogListPacket(PACKET_ID_TRAYMESSAGE, source, sizeof(source)));
}

// The job list ends with the switch while clients still ask the state in a
// loop: no reader calls into the deleted list, and the shut-down ends.
TEST(LogQueues, ShutDownWhileClientsPollTheState) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    auto s = std::make_unique<LogSwitch>();
    std::vector<std::unique_ptr<CPipeTestClient>> clients;
    for (int i = 0; i < 4; ++i) {
      clients.push_back(s->Client());
      ASSERT_TRUE(clients.back());
    }
    std::atomic<bool> stop{false};
    std::atomic<int> answers{0};
    std::vector<std::thread> pollers;
    for (auto& c : clients) {
      pollers.emplace_back([&, client = c.get()] {
        PACKET_HEADER h = Header(PACKET_ID_GETSTATE);
        h.length = 5;
        const uint8_t state[5] = {};
        while (!stop.load() && !client->PipeBroken()) {
          Z4Packet answer;
          if (client->Request(h, state, &answer, 200)) ++answers;
          h.id = h.id == PACKET_ID_GETSTATE ? PACKET_ID_ISPRO2LOGON : PACKET_ID_GETSTATE;
          h.length = h.id == PACKET_ID_GETSTATE ? 5 : 0;
        }
      });
    }
    for (int i = 0; i < 100 && answers.load() < 20; ++i) Sleep(10);
    EXPECT_GE(answers.load(), 20);
    s.reset();  // the switch and its job list end under the pollers
    stop = true;
    for (auto& p : pollers) p.join();
  }
}

// The work queues hold a bounded number of bytes: a client that asks for the
// server list faster than it is built gets NO_DST for what does not fit,
// and every request is answered one way or the other.
TEST(LogQueues, ServerListRequestsBeyondTheQueuesBytesAreRefused) {
  LogSwitch s;
  auto c = s.Client();
  ASSERT_TRUE(c);
  std::vector<uint8_t> list(sizeof(SERVER_LIST), 0);
  PACKET_HEADER h = Header(PACKET_ID_GETSERVERS);
  h.length = static_cast<uint32_t>(list.size());
  constexpr int kRequests = 40;
  for (int i = 0; i < kRequests; ++i) {
    h.sequence = 5000 + i;
    ASSERT_TRUE(c->Post(h, list.data()));
  }
  EXPECT_LE(s.sw->QueuedBytesForTest(1), kServerQueueBytes);
  int lists = 0, refused = 0;
  Z4Packet p;
  while ((lists + refused) < kRequests && c->NextUnsolicited(0, &p, 20000)) {
    if (p.header.id == PACKET_ID_GETSERVERS)
      ++lists;
    else if (p.header.id == PACKET_ID_NO_DST)
      ++refused;
  }
  EXPECT_EQ(lists + refused, kRequests);
  EXPECT_GE(refused, 1);
  EXPECT_GE(lists, 1);
}

// Queues 3 and 2 too: while the job side is busy, a client's requests with
// large bodies fill each queue up to its bytes, what does not fit gets
// NO_DST, and every request is answered one way or the other.
constexpr uint32_t kLargeBody = 50000;  // within what a packet may carry

// Posts the requests, then the refusals that came of them: the state
// request behind them is answered by the client's reader once it has dealt
// with every one, so their NO_DST answers have come by then.
int FloodAndCountRefusals(CPipeTestClient& c, uint16_t id, int requests) {
  std::vector<uint8_t> body(kLargeBody, 0x5A);
  PACKET_HEADER h = Header(id);
  h.length = kLargeBody;
  for (int i = 0; i < requests; ++i) {
    h.sequence = 7000 + i;
    if (!c.Post(h, body.data())) return -1;
  }
  Z4Packet p;
  if (!Ask(c, PACKET_ID_GETSTATE, std::vector<uint8_t>(5, 0), &p, 60000)) return -1;
  int refused = 0;
  while (c.NextUnsolicited(PACKET_ID_NO_DST, &p, 0)) ++refused;
  return refused;
}

TEST(LogQueues, ConfigurationRequestsBeyondTheQueuesBytesAreRefused) {
  LogSwitch s;
  auto holder = s.Client();
  ASSERT_TRUE(holder);
  Z4Packet p;
  ASSERT_TRUE(Ask(*holder, PACKET_ID_LOGCFG, {}, &p));
  ASSERT_EQ(p.body.size(), 8u);
  constexpr int kRequests = 2 * kLogConfigQueueBytes / kLargeBody;
  CFakeLogConfig::slow = true;
  const int refused = FloodAndCountRefusals(*holder, PACKET_ID_LOGCFGJOBCNT, kRequests);
  EXPECT_LE(s.sw->QueuedBytesForTest(3), kLogConfigQueueBytes);
  EXPECT_GE(s.sw->QueuedBytesForTest(3), kLogConfigQueueBytes - 2 * (kLargeBody + sizeof(PACKET_HEADER)));
  CFakeLogConfig::slow = false;
  int answers = 0;
  while (answers + refused < kRequests && holder->NextUnsolicited(PACKET_ID_LOGCFGJOBCNT, &p, 20000))
    ++answers;
  EXPECT_EQ(answers + refused, kRequests);
  EXPECT_GE(refused, kRequests / 3);
  EXPECT_GE(answers, 1);
}

TEST(LogQueues, LiveListPacketsBeyondTheQueuesBytesAreRefused) {
  LogSwitch s;
  auto listener = s.Client(), flooder = s.Client();
  ASSERT_TRUE(listener && flooder);
  CFakeLogConfig::slow = true;
  Post(*listener, PACKET_ID_LOGDLG_ADD);  // its replay keeps the worker busy
  constexpr int kRequests = 2 * kLogListQueueBytes / kLargeBody;
  EXPECT_GE(FloodAndCountRefusals(*flooder, PACKET_ID_LOGDLG_ADD, kRequests), kRequests / 3);
  // The server's own list packets find the queue full as well.
  const std::vector<uint8_t> name(kLargeBody, 'n');
  EXPECT_FALSE(CNetSwitch::QueueLogListPacket(PACKET_ID_LOGLISTNAME, name.data(), kLargeBody));
  EXPECT_LE(s.sw->QueuedBytesForTest(2), kLogListQueueBytes);
  EXPECT_GE(s.sw->QueuedBytesForTest(2), kLogListQueueBytes - 2 * (kLargeBody + sizeof(PACKET_HEADER)));
  CFakeLogConfig::slow = false;
  // Once the queue is worked off, both registrations hold and list packets
  // flow again.
  EXPECT_EQ(CountUnsolicited(*listener, PACKET_ID_LOGLISTNAME, 5000), 1);
  EXPECT_EQ(CountUnsolicited(*flooder, PACKET_ID_LOGLISTNAME, 5000), 1);
  const std::vector<uint8_t> line(52, 3);
  ASSERT_TRUE(CNetSwitch::QueueLogListPacket(PACKET_ID_LOGLISTMESSAGE, line.data(), 52));
  bool reached = false;
  Z4Packet p;
  while (!reached && listener->NextUnsolicited(PACKET_ID_LOGLISTMESSAGE, &p, 10000)) reached = p.body == line;
  EXPECT_TRUE(reached);
}

// A live window registers while the server logs four busy sources and its
// reader is held up for a while (the window's thread is busy): the replay of
// four full rings and the lines that come meanwhile are more than a link may
// hold, yet the link stays, and the window gets the replay and then the new
// lines, each in order.
TEST(LogQueues, AReplayOfFourFullRingsToABusyWindowKeepsItsLink) {
  LogSwitch s;
  auto window = s.Client();
  ASSERT_TRUE(window);
  constexpr int kSources = 4, kLiveLines = 600;
  CFakeLogConfig::fullWorkers = kSources;
  window->StopReading();
  const int replays = CFakeLogConfig::replays;
  Post(*window, PACKET_ID_LOGDLG_ADD);
  // The sources' new lines, taken in turn, queued as their log workers do;
  // the first after the replay was taken.
  ASSERT_TRUE(WaitUntil([&] { return CFakeLogConfig::replays.load() > replays; }, 10000));
  for (int i = 0; i < kLiveLines; ++i)
    for (int source = 0; source < kSources; ++source)
      ASSERT_TRUE(CNetSwitch::QueueLogListPacket(PACKET_ID_LOGLISTMESSAGE, Line(10 + source, i).data(), 52));
  // Everything has been handed on by the queue's worker.
  ASSERT_TRUE(WaitUntil([&] { return s.sw->QueuedBytesForTest(2) == 0; }, 20000));
  CFakeLogConfig::fullWorkers = 0;
  window->ResumeReading();

  std::vector<Z4Packet> got;
  constexpr size_t kExpected = size_t(kSources) * (1 + kRingLines) + size_t(kSources) * kLiveLines;
  Z4Packet p;
  while (got.size() < kExpected && window->NextUnsolicited(0, &p, 10000)) {
    if (p.header.id == PACKET_ID_LOGLISTNAME || p.header.id == PACKET_ID_LOGLISTMESSAGE) got.push_back(p);
  }
  ASSERT_EQ(got.size(), kExpected);
  size_t at = 0;
  for (int w = 0; w < kSources; ++w) {
    EXPECT_EQ(got[at].header.id, PACKET_ID_LOGLISTNAME);
    EXPECT_EQ(got[at++].body, std::vector<uint8_t>(40, uint8_t('A' + w)));
    for (int i = 0; i < kRingLines; ++i, ++at) ASSERT_EQ(got[at].body, Line(w, i)) << at;
  }
  for (int i = 0; i < kLiveLines; ++i)
    for (int source = 0; source < kSources; ++source, ++at)
      ASSERT_EQ(got[at].body, Line(10 + source, i)) << at;
  EXPECT_FALSE(window->PipeBroken());
  ASSERT_TRUE(Ask(*window, PACKET_ID_GETSTATE, std::vector<uint8_t>(5, 0), &p));
}

// A window that takes nothing does not make the switch hoard for it: once
// its replay and the lines behind it are more than a link may hold twice,
// they go to its link, which ends, and another window gets every line.
TEST(LogQueues, AWindowThatTakesNothingEndsItsLinkAndNotTheOthersLines) {
  LogSwitch s;
  auto stuck = s.Client(), other = s.Client();
  ASSERT_TRUE(stuck && other);
  Post(*other, PACKET_ID_LOGDLG_ADD);
  Z4Packet p;
  ASSERT_TRUE(other->NextUnsolicited(PACKET_ID_LOGLISTNAME, &p, 5000));
  CFakeLogConfig::fullWorkers = 4;
  stuck->StopReading();
  const int replays = CFakeLogConfig::replays;
  Post(*stuck, PACKET_ID_LOGDLG_ADD);
  ASSERT_TRUE(WaitUntil([&] { return CFakeLogConfig::replays.load() > replays; }, 10000));
  CFakeLogConfig::fullWorkers = 0;
  // The lines come as fast as the other window takes them (its link is
  // never near its limit), more than the stuck one's link may hold twice.
  constexpr int kLines = 2 * 4096;
  for (int i = 0; i < kLines; ++i) {
    if (i % 512 == 0)
      ASSERT_TRUE(WaitUntil([&] { return s.sw->ClientBacklog(other->ClientId()) < 1024; }, 20000));
    ASSERT_TRUE(CNetSwitch::QueueLogListPacket(PACKET_ID_LOGLISTMESSAGE, Line(10, i).data(), 52));
  }
  EXPECT_TRUE(WaitUntil([&] { return s.sw->ClientBacklog(stuck->ClientId()) < 0; }, 20000));
  int at = 0;
  while (at < kLines && other->NextUnsolicited(PACKET_ID_LOGLISTMESSAGE, &p, 10000)) {
    if (p.body == Line(10, at)) ++at;
  }
  EXPECT_EQ(at, kLines);
}

}  // namespace
