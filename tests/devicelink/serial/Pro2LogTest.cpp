// Protocol 2 logging mode against the simulated machine: the image read at
// the link start with its status messages, events turned into messages for
// the registered owner, client transfers served from the image, link loss
// on silence, the port cache written and taken on the next start, and the
// ways logging ends.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/cache/PortCache.h"
#include "devicelink/serial/CachePassword.h"
#include "devicelink/serial/Z4Com.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/support/TestPaths.h"

namespace {

using Message = std::vector<uint8_t>;

// A registered listener: keeps every message; a test may make it refuse
// (no listener left) or act inside the delivery call.
class Collector : public CPro2LogOwner {
 public:
  BOOL SendPro2LogMessage(const uint8_t* m, size_t n) override {
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> g(mu);
      all.emplace_back(m, m + n);
      hook = onMessage;
    }
    cv.notify_all();
    if (hook) hook();
    return accept;
  }
  // Waits until pred holds for the messages from index `from` on.
  bool WaitFor(const std::function<bool(const std::vector<Message>&)>& pred, DWORD ms) {
    std::unique_lock<std::mutex> g(mu);
    return cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return pred(all); });
  }
  std::vector<Message> Snapshot() {
    std::lock_guard<std::mutex> g(mu);
    return all;
  }
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Message> all;
  std::function<void()> onMessage;
  std::atomic<bool> accept{true};
};

bool HasKind(const std::vector<Message>& ms, uint8_t kind, size_t from = 0) {
  for (size_t i = from; i < ms.size(); ++i)
    if (!ms[i].empty() && ms[i][0] == kind) return true;
  return false;
}

size_t FindKind(const std::vector<Message>& ms, uint8_t kind, size_t from = 0) {
  for (size_t i = from; i < ms.size(); ++i)
    if (!ms[i].empty() && ms[i][0] == kind) return i;
  return ms.size();
}

uint32_t U32(const Message& m, size_t at) {
  return uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 | uint32_t(m[at + 3]) << 24;
}

std::string Hex(const uint8_t* p, size_t n) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

// An event frame of the machine: code letter, u32 at 1, u32 at 5 (sealed by
// the simulator).
std::string EventFrame(char letter, uint32_t code, uint32_t time) {
  uint8_t f[12] = {uint8_t(letter)};
  for (int i = 0; i < 4; ++i) {
    f[1 + i] = uint8_t(code >> (8 * i));
    f[5 + i] = uint8_t(time >> (8 * i));
  }
  return Hex(f, 12);
}

void SendEvent(char letter, uint32_t code, uint32_t time = 1000) {
  z4sim::Ask("{\"cmd\": \"event\", \"frame\": \"" + EventFrame(letter, code, time) + "\"}");
}

// The simulator's log of received commands of one kind ("read", "write", ...).
int CountInLog(const std::string& log, const std::string& what, const std::string& extra = "") {
  int n = 0;
  for (size_t p = 0; (p = log.find("\"what\": \"" + what + "\"", p)) != std::string::npos; ++p) {
    size_t b = log.rfind('{', p), e = log.find('}', p);
    if (extra.empty() || log.substr(b, e - b).find(extra) != std::string::npos) ++n;
  }
  return n;
}

class Pro2Log : public testing::Test {
 protected:
  void SetUp() override {
    com = z4sim::ComNumber();
    if (!com) GTEST_SKIP() << "not run with the simulator";
    z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"clear\"}");
    cacheFolder = z4test::BinaryPath("sim/com" + std::to_string(com) + "/program");
  }
  std::unique_ptr<Z4_COM> NewPort() {
    auto p = std::make_unique<Z4_COM>(com);
    p->SetCacheFolder(std::wstring(cacheFolder.begin(), cacheFolder.end()));
    return p;
  }
  // Waits until the link is up: an 'n' message follows the activation,
  // after the image is complete (status 12).
  static bool WaitLinked(Collector& c, size_t from = 0) {
    return c.WaitFor([from](const std::vector<Message>& ms) { return HasKind(ms, 'n', ImageDone(ms, from)); },
                     60000);
  }
  static size_t ImageDone(const std::vector<Message>& ms, size_t from) {
    for (size_t i = from; i < ms.size(); ++i)
      if (ms[i][0] == 'c' && U32(ms[i], 1) == 12) return i;
    return ms.size();
  }
  unsigned com = 0;
  std::string cacheFolder;
};

// A link start without a cache: the whole machine is read with the status
// sequence, the logging start is marked in the machine, and the cache is
// written; then events, client transfers and silence.
TEST_F(Pro2Log, FirstStartReadsTheImageAndStreamsEvents) {
  std::error_code ec;
  std::filesystem::remove_all(cacheFolder, ec);
  // A logging stamp in group 0's directory is cleared at the start.
  std::string dir0 = z4sim::GetBlock(0, 0x20);
  ASSERT_EQ(dir0.size(), 256u);
  dir0[160] = 0x44;
  z4sim::Ask("{\"cmd\": \"put\", \"group\": 0, \"block\": 32, \"data\": \"" +
             Hex(reinterpret_cast<const uint8_t*>(dir0.data()), 256) + "\"}");
  z4sim::Ask("{\"cmd\": \"clear\"}");

  Collector owner;
  auto port = NewPort();
  ASSERT_TRUE(port->StartPro2Log(&owner));
  EXPECT_TRUE(port->IsLoggingMode());
  EXPECT_TRUE(port->StartPro2Log(&owner));  // the same owner again
  Collector other;
  EXPECT_FALSE(port->StartPro2Log(&other));  // another owner is refused
  ASSERT_TRUE(WaitLinked(owner));
  EXPECT_TRUE(port->IsLinkActive());

  // Status: 10, 11 rising to 100, 12, then 5.
  std::vector<Message> ms = owner.Snapshot();
  std::vector<std::pair<uint32_t, uint32_t>> status;
  for (const Message& m : ms)
    if (m[0] == 'c') {
      ASSERT_EQ(m.size(), 17u);
      status.emplace_back(U32(m, 1), U32(m, 5));
    }
  // The reading that completed (an earlier one may have failed half-way on
  // a loaded machine and started over): the last 10 before the first 12.
  size_t done = 0;
  while (done < status.size() && status[done].first != 12) ++done;
  ASSERT_LT(done, status.size());
  size_t begun = done;
  while (begun > 0 && status[begun].first != 10) --begun;
  ASSERT_EQ(status[begun].first, 10u);
  uint32_t last = 0;
  size_t i = begun + 1;
  std::vector<uint32_t> progress;
  for (; i < status.size() && status[i].first == 11; ++i) {
    EXPECT_GE(status[i].second, last);
    EXPECT_LE(status[i].second, 100u);
    last = status[i].second;
    progress.push_back(last);
  }
  ASSERT_GE(progress.size(), 5u);
  EXPECT_EQ(std::vector<uint32_t>(progress.begin(), progress.begin() + 4),
            (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(last, 100u);
  ASSERT_LT(i + 1, status.size());
  EXPECT_EQ(status[i].first, 12u);
  EXPECT_EQ(status[i + 1].first, 5u);

  // The name message carries the machine's name, version and number.
  const Message& name = ms[FindKind(ms, 'n', ImageDone(ms, 0))];
  ASSERT_EQ(name.size(), 46u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&name[1])), "Simulated Z4 group 0");
  EXPECT_EQ(name[32] | name[33] << 8, 150 + 500);
  EXPECT_EQ(U32(name, 34), 4071u);

  // Every part was read, the stamp cleared and the start date written.
  std::string log = z4sim::Ask("{\"cmd\": \"log\"}");
  EXPECT_EQ(CountInLog(log, "read", "\"block\": 33"), 4);  // part 1 of each group
  EXPECT_EQ(z4sim::GetBlock(0, 0x20)[160], 0);
  EXPECT_NE(z4sim::GetBlock(1, 0x20).substr(159, 4), std::string(4, '\0'));
  EXPECT_TRUE(std::filesystem::exists(DeviceCacheFile(std::filesystem::path(cacheFolder), com)));

  // Events: a part start of part 3 in group 1 gives its block, then the event.
  size_t from = owner.Snapshot().size();
  SendEvent('L', 3 | (1 << 5) | (2u << 16));
  ASSERT_TRUE(owner.WaitFor([&](const std::vector<Message>& m) { return HasKind(m, 'l', from); }, 10000));
  ms = owner.Snapshot();
  size_t t = FindKind(ms, 't', from), l = FindKind(ms, 'l', from);
  ASSERT_LT(t, l);
  ASSERT_EQ(ms[t].size(), 267u);
  EXPECT_EQ(ms[t][1], 1);
  EXPECT_EQ(ms[t][2], 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ms[t][3]), 256), z4sim::GetBlock(1, 0x23));
  EXPECT_EQ(U32(ms[l], 1), uint32_t(3 | (1 << 5) | (2u << 16)));

  // Type 5 with data 2 gives nothing; the alarm frame after it comes through.
  from = owner.Snapshot().size();
  SendEvent('L', 1 | (5u << 16) | (2u << 24));
  SendEvent('F', 2 | (0x0100u << 16));
  ASSERT_TRUE(owner.WaitFor([&](const std::vector<Message>& m) { return HasKind(m, 'a', from); }, 10000));
  ms = owner.Snapshot();
  EXPECT_EQ(FindKind(ms, 'l', from), ms.size());
  EXPECT_EQ(ms[FindKind(ms, 'a', from)].size(), 13u);

  // A status message every second while the link runs.
  from = owner.Snapshot().size();
  ASSERT_TRUE(owner.WaitFor(
      [&](const std::vector<Message>& m) { return FindKind(m, 'c', FindKind(m, 'c', from) + 1) < m.size(); },
      10000));

  // Client transfers meanwhile come from the image; block 7 is refused,
  // block 24 changes the image only.
  z4sim::Ask("{\"cmd\": \"clear\"}");
  uint8_t block[256];
  ASSERT_TRUE(port->SelectGroup(MakeDevAddr(0, 0, 0, 1, 0x23, 3000)));
  ASSERT_TRUE(port->ReadBlock(MakeDevAddr(0, 0, 0, 1, 0x23, 3000), block, FALSE)) << int(port->GetError());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), 256), z4sim::GetBlock(1, 0x23));
  uint8_t data[256] = {};
  EXPECT_FALSE(port->WriteBlock(MakeDevAddr(0, 0, 0, 0, 7, 3000), data, FALSE));
  EXPECT_EQ(port->GetError(), Z4_ERR_LOGGING);
  ASSERT_TRUE(port->ReadBlock(MakeDevAddr(0, 0, 0, kGroupKeep, 24, 3000), block, FALSE));
  block[60] ^= 0xFF;
  EXPECT_TRUE(port->WriteBlock(MakeDevAddr(0, 0, 0, kGroupKeep, 24, 3000), block, FALSE));
  EXPECT_EQ(port->Image().Ident()[60], block[60]);
  log = z4sim::Ask("{\"cmd\": \"log\"}");
  EXPECT_EQ(CountInLog(log, "read"), 0) << log;
  EXPECT_EQ(CountInLog(log, "write"), 0) << log;

  // Silence ends the link; the machine is found again afterwards.
  const DWORD silenceAsked = GetTickCount();
  z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"silence\", \"ms\": 4000}");
  const DWORD silentFrom = GetTickCount();
  while (port->IsLinkActive() && GetTickCount() - silentFrom < 20000) Sleep(20);
  const DWORD endedAt = GetTickCount();
  EXPECT_FALSE(port->IsLinkActive());
  // The link ends 2000 ms after the last received byte. The machine's last
  // frame lies at most one frame interval (500 ms) before the silence began,
  // and the end is noticed when the read pass of at least 500 ms in which
  // no frame came is over: 1500 to 2500 ms after the silence, with room
  // for this thread's 20 ms polling and a busy machine's scheduling.
  EXPECT_GE(endedAt - silenceAsked, 1450u);
  EXPECT_LE(endedAt - silentFrom, 3000u);
  EXPECT_FALSE(port->ReadBlock(MakeDevAddr(0, 0, 0, 1, 0x23, 400), block, FALSE));
  EXPECT_EQ(port->GetError(), Z4_ERR_NOT_POWERED);

  ASSERT_TRUE(WaitLinked(owner, owner.Snapshot().size()));
  EXPECT_TRUE(port->StopPro2Log());  // answered "PRL2LOGOF"
  EXPECT_FALSE(port->IsLoggingMode());
  EXPECT_EQ(z4sim::Field(z4sim::Ask("{\"cmd\": \"state\"}"), "logging"), "false");
}

// The next start takes the cache: only the directories of groups 0 and 1
// (and block 24 of the detection) are read; the live block 24 stays.
TEST_F(Pro2Log, NextStartIsServedFromTheCache) {
  const std::filesystem::path file = DeviceCacheFile(std::filesystem::path(cacheFolder), com);
  ASSERT_TRUE(std::filesystem::exists(file)) << "runs after the first start";
  // The machine's clock moved on since the cache was written.
  std::string ident = z4sim::GetBlock(0, 24);
  ident[70] = 0x5A;
  z4sim::Ask("{\"cmd\": \"put\", \"group\": 0, \"block\": 24, \"data\": \"" +
             Hex(reinterpret_cast<const uint8_t*>(ident.data()), 256) + "\"}");
  z4sim::Ask("{\"cmd\": \"clear\"}");
  Collector owner;
  auto port = NewPort();
  ASSERT_TRUE(port->StartPro2Log(&owner));
  ASSERT_TRUE(WaitLinked(owner));
  std::string log = z4sim::Ask("{\"cmd\": \"log\"}");
  EXPECT_EQ(CountInLog(log, "read"), 3) << log;
  EXPECT_EQ(port->Image().Ident()[70], 0x5A);
  // Parts come from the cache.
  uint8_t block[256];
  ASSERT_TRUE(port->SelectGroup(MakeDevAddr(0, 0, 0, 2, 0x22, 3000)));
  ASSERT_TRUE(port->ReadBlock(MakeDevAddr(0, 0, 0, 2, 0x22, 3000), block, FALSE));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), 256), z4sim::GetBlock(2, 0x22));
  EXPECT_TRUE(port->StopPro2Log());
}

// A listener that is gone ends logging mode by itself, and the machine is
// told to stop streaming.
TEST_F(Pro2Log, NoListenerLeftEndsLogging) {
  Collector owner;
  owner.accept = false;
  auto port = NewPort();
  ASSERT_TRUE(port->StartPro2Log(&owner));
  const DWORD start = GetTickCount();
  while (port->IsLoggingMode() && GetTickCount() - start < 60000) Sleep(20);
  EXPECT_FALSE(port->IsLoggingMode());
  EXPECT_TRUE(port->StopPro2Log());
  // A new owner may start again at once.
  Collector next;
  ASSERT_TRUE(port->StartPro2Log(&next));
  ASSERT_TRUE(WaitLinked(next));
  EXPECT_TRUE(port->StopPro2Log());
}

// Stopping from inside the delivery (the owner's last listener went away
// while a message was handed over) does not wait for itself.
TEST_F(Pro2Log, StopFromTheDeliveryThread) {
  Collector owner;
  auto port = NewPort();
  Z4_COM* raw = port.get();
  std::atomic<int> stops{0};
  owner.onMessage = [&] {
    if (stops++ == 0) raw->StopPro2Log();
  };
  ASSERT_TRUE(port->StartPro2Log(&owner));
  const DWORD start = GetTickCount();
  while ((stops == 0 || port->IsLoggingMode()) && GetTickCount() - start < 60000) Sleep(20);
  EXPECT_FALSE(port->IsLoggingMode());
  // The destructor reaps the ended threads.
  port.reset();
}

// A slow listener does not hold the stop up for long: the stop waits for
// the message being handed over, not for the thread limits.
TEST_F(Pro2Log, StopWhileAMessageIsHandedOver) {
  Collector owner;
  std::atomic<bool> inside{false};
  owner.onMessage = [&] {
    inside = true;
    Sleep(300);
  };
  auto port = NewPort();
  ASSERT_TRUE(port->StartPro2Log(&owner));
  const DWORD start = GetTickCount();
  while (!inside && GetTickCount() - start < 30000) Sleep(5);
  ASSERT_TRUE(inside);
  const DWORD stopAt = GetTickCount();
  port->StopPro2Log();
  EXPECT_LT(GetTickCount() - stopAt, 5000u);  // no 6000 ms termination
  EXPECT_FALSE(port->IsLoggingMode());
}

// Queries for the port's logging ability, one after the other from the
// handler's side as a peer may send them, while the machine goes silent and
// comes back: each is answered from the link (the name while it runs, FALSE
// while it is down), none probes the line beside the logging thread, and the
// link comes back.
TEST_F(Pro2Log, QueriesAreAnsweredFromTheLinkWhileTheMachineGoesAndComes) {
  Collector owner;
  auto port = NewPort();
  ASSERT_TRUE(port->StartPro2Log(&owner));
  ASSERT_TRUE(WaitLinked(owner));
  std::string expected = z4sim::GetBlock(0, 0x20).substr(129, 30);
  while (!expected.empty() && (expected.back() == ' ' || expected.back() == '\0')) expected.pop_back();

  std::atomic<bool> stop{false};
  std::atomic<int> named{0}, refused{0}, wrong{0};
  std::atomic<DWORD> longest{0};
  std::thread peer([&] {
    while (!stop) {
      char name[31];
      const DWORD start = GetTickCount();
      if (port->IsPro2Logable(name)) {
        ++named;
        if (expected != name) ++wrong;
      } else {
        ++refused;
        if (name[0]) ++wrong;
      }
      const DWORD took = GetTickCount() - start;
      if (took > longest) longest = took;
    }
  });
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const size_t before = owner.Snapshot().size();
    const int namedBefore = named;
    z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"silence\", \"ms\": 3000}");
    const DWORD from = GetTickCount();
    while (port->IsLinkActive() && GetTickCount() - from < 20000) Sleep(20);
    EXPECT_FALSE(port->IsLinkActive());
    const int refusedAtLoss = refused;
    ASSERT_TRUE(WaitLinked(owner, before)) << "the link did not come back";
    EXPECT_GT(refused.load(), refusedAtLoss) << "no query came while the link was down";
    EXPECT_GT(named.load(), namedBefore);
  }
  stop = true;
  peer.join();
  EXPECT_GT(refused.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  // Answered from the state: never the length of a probe.
  EXPECT_LT(longest.load(), 1500u);
  EXPECT_TRUE(port->IsLinkActive());
  EXPECT_EQ(z4sim::Field(z4sim::Ask("{\"cmd\": \"state\"}"), "logging"), "true");
  EXPECT_TRUE(port->StopPro2Log());
}

}  // namespace
