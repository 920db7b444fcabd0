// Log workers on an injected clock: registration, silence, the ring, the
// lag warning; the registry's routing and the end of a source's worker.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "protolog/workers/Pro2LogWorkerList.h"
#include "tests/protolog/handlers/Pro2Msgs.h"

using namespace pro2test;
using namespace std::chrono_literals;

namespace {

std::atomic<uint64_t> g_now{133000000000000000ull};
uint64_t TestNow() { return g_now; }
void Advance(uint64_t ms) { g_now += ms * 10000; }

class CLink : public IPro2LogPortLink {
 public:
  void Register(const PRO2SOURCEID& s, bool add) override {
    std::lock_guard<std::mutex> g(lock);
    (add ? adds : removes).push_back(s.com);
  }
  size_t Adds() {
    std::lock_guard<std::mutex> g(lock);
    return adds.size();
  }
  size_t Removes() {
    std::lock_guard<std::mutex> g(lock);
    return removes.size();
  }
  std::mutex lock;
  std::vector<uint16_t> adds, removes;
};

class COut : public IPro2LogListOut {
 public:
  void SendLogListMessage(const PRO2LOGLISTMSG& l) override {
    std::lock_guard<std::mutex> g(lock);
    lines.push_back(l);
  }
  void SendLogListName(const PRO2LOGLISTNAME& n) override {
    std::lock_guard<std::mutex> g(lock);
    names.push_back(n);
  }
  void SendDeleteLogList(const PRO2SOURCEID& s) override {
    std::lock_guard<std::mutex> g(lock);
    deleted.push_back(s.com);
  }
  std::vector<uint8_t> Codes() {
    std::lock_guard<std::mutex> g(lock);
    std::vector<uint8_t> out;
    for (const auto& l : lines) out.push_back(l.record.kind == kRecState ? l.record.code : l.record.kind);
    return out;
  }
  std::mutex lock;
  std::vector<PRO2LOGLISTMSG> lines;
  std::vector<PRO2LOGLISTNAME> names;
  std::vector<uint16_t> deleted;
};

// Records the states it sees; can hold the worker inside its first message.
class CProbe : public CPro2LogHandler {
 public:
  explicit CProbe(uint8_t com) { Init(0xFFFFFFFF, 0, com); }
  ~CProbe() override { Close(); }
  bool EmitRecord() override {
    std::lock_guard<std::mutex> g(lock);
    codes.push_back(m_record.kind == kRecState ? m_record.code : m_record.kind);
    return true;
  }
  bool OnStatus(const uint8_t* m, size_t n) override {
    std::unique_lock<std::mutex> g(lock);
    entered = true;
    gateEvent.notify_all();
    gateEvent.wait(g, [this] { return open; });
    g.unlock();
    return CPro2LogHandler::OnStatus(m, n);
  }
  void Hold() {
    std::lock_guard<std::mutex> g(lock);
    open = false;
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> g(lock);
    gateEvent.wait(g, [this] { return entered; });
  }
  void Release() {
    std::lock_guard<std::mutex> g(lock);
    open = true;
    gateEvent.notify_all();
  }
  std::vector<uint8_t> Codes() {
    std::lock_guard<std::mutex> g(lock);
    return codes;
  }
  std::mutex lock;
  std::condition_variable gateEvent;
  bool open = true, entered = false;
  std::vector<uint8_t> codes;
};

template <class F>
bool Eventually(F f) {
  for (int i = 0; i < 400; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(25ms);
  }
  return f();
}

class Workers : public ::testing::Test {
 protected:
  void SetUp() override { SetPro2Clock(TestNow); }
  void TearDown() override { SetPro2Clock(nullptr); }
  CLink m_link;
  COut m_out;
};

PRO2SOURCEID Own(uint16_t com) { return PRO2SOURCEID{com, 0, 0xFFFFFFFF}; }

TEST_F(Workers, RegistersAtOnceAndAgainWhileSilent) {
  CPro2LogWorkerList list(&m_link, &m_out);
  auto* probe = new CProbe(3);
  ASSERT_NE(list.AddHandler(probe), nullptr);
  EXPECT_TRUE(Eventually([&] { return m_link.Adds() == 1; }));
  Advance(10000);  // past the 5 to 10 s of the next registration
  EXPECT_TRUE(Eventually([&] { return m_link.Adds() == 2; }));
}

TEST_F(Workers, SilenceDisturbsThenCuts) {
  CPro2LogWorkerList list(&m_link, &m_out);
  auto* probe = new CProbe(3);
  list.AddHandler(probe);
  ASSERT_TRUE(list.QueueMessage(Own(3), Status(5)));
  ASSERT_TRUE(Eventually([&] { return probe->Codes() == std::vector<uint8_t>{201}; }));
  Advance(3001);
  ASSERT_TRUE(Eventually([&] { return probe->Codes().size() == 2; }));
  EXPECT_EQ(probe->Codes().back(), kStateDisturbed);
  EXPECT_EQ(m_link.Removes(), 0u);
  Advance(3001);
  ASSERT_TRUE(Eventually([&] { return probe->Codes().size() == 3; }));
  EXPECT_EQ(probe->Codes().back(), kStateCut);
  EXPECT_TRUE(Eventually([&] { return m_link.Removes() == 1; }));
  Advance(2000);  // registered again after 1 to 2 s
  EXPECT_TRUE(Eventually([&] { return m_link.Adds() >= 2; }));
  // The machine's own status brings the state back.
  list.QueueMessage(Own(3), Status(5));
  EXPECT_TRUE(Eventually([&] { return probe->Codes().back() == kStateEstablished; }));
}

TEST_F(Workers, RingKeepsTheLast1024Lines) {
  CPro2LogWorker worker(Own(2), nullptr, nullptr);
  PRO2LOGLISTMSG line;
  EXPECT_EQ(worker.GetFirstLogListMessage(line), -1);
  // Nothing is held after an empty walk: another thread adds a line.
  std::async(std::launch::async, [&] {
    for (int i = 0; i < 1030; ++i) {
      PRO2LOGLISTMSG l{};
      l.source = Own(2);
      l.count = uint32_t(i);
      worker.AddLogListMessage(l);
    }
  }).get();
  std::vector<uint32_t> seen;
  for (int i = worker.GetFirstLogListMessage(line); i >= 0; i = worker.GetNextLogListMessage(i, line))
    seen.push_back(line.count);
  ASSERT_EQ(seen.size(), 1024u);
  EXPECT_EQ(seen.front(), 6u);  // the seventh line
  EXPECT_EQ(seen.back(), 1029u);
}

TEST_F(Workers, LagWarnings) {
  struct Case {
    size_t waiting;
    uint64_t ageMs;
    bool warned;
  } cases[] = {{1025, 0, true}, {11, 11000, true}, {10, 0, false}, {10, 20000, false},
               {1024, 0, false}};
  for (const auto& c : cases) {
    COut out;
    CPro2LogWorkerList list(nullptr, &out);
    auto* probe = new CProbe(4);
    list.AddHandler(probe);
    list.QueueMessage(Own(4), Status(5, 0, g_now));
    ASSERT_TRUE(Eventually([&] { return probe->Codes().size() == 1; }));
    Advance(1500);  // past the first second without checks
    // The worker is held inside a message while the others pile up behind it.
    const uint64_t stamp = g_now - c.ageMs * 10000;
    probe->Hold();
    list.QueueMessage(Own(4), Status(9, 0, stamp));
    probe->WaitEntered();
    for (size_t i = 0; i < c.waiting; ++i) list.QueueMessage(Own(4), Alarm(1, 3, 1, stamp));
    probe->Release();
    EXPECT_TRUE(Eventually([&] { return probe->Codes().size() == c.waiting + 2; }));
    bool warned = false;
    for (const auto& l : out.lines) {
      if (l.record.kind != kRecLagging) continue;
      warned = true;
      EXPECT_EQ(+l.count, uint32_t(c.waiting));
      EXPECT_EQ(+l.extra, uint32_t(c.ageMs));
      break;
    }
    EXPECT_EQ(warned, c.warned) << c.waiting << " " << c.ageMs;
  }
}

TEST_F(Workers, HandlersAndTheEndOfAWorker) {
  CPro2LogWorkerList list(&m_link, &m_out);
  auto* a = new CProbe(5);
  auto* b = new CProbe(5);
  CPro2LogWorker* w = list.AddHandler(a);
  EXPECT_EQ(list.AddHandler(a), w);  // attached once
  EXPECT_EQ(list.AddHandler(b), w);
  EXPECT_EQ(w->HandlerCount(), 2u);
  EXPECT_TRUE(list.HasHandlerOfKind(Own(5), kHandlerBase));
  EXPECT_FALSE(list.HasHandlerOfKind(kHandlerPoll));
  EXPECT_FALSE(list.QueueMessage(Own(6), Status(5)));  // no worker for that source

  list.QueueMessage(Own(5), Name("CELL 5", 631, 9));
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> g(m_out.lock);
    return !m_out.names.empty();
  }));
  EXPECT_STREQ(m_out.names[0].deviceName, "CELL 5");
  auto* late = new CProbe(5);  // a late handler learns the name at once
  list.AddHandler(late);
  EXPECT_STREQ(late->Header().deviceName, "CELL 5");

  EXPECT_TRUE(list.RemoveHandler(a, true));
  EXPECT_FALSE(IsValidPro2LogHandler(a));
  EXPECT_EQ(list.WorkerCount(), 1u);
  EXPECT_TRUE(list.RemoveHandler(b, true));
  EXPECT_TRUE(list.RemoveHandler(late, true));
  EXPECT_EQ(list.WorkerCount(), 0u);
  EXPECT_EQ(m_link.Removes(), 1u);
  EXPECT_EQ(m_out.deleted, std::vector<uint16_t>{5});
  // The window handler closed with the worker: its last line is the stop.
  EXPECT_EQ(m_out.Codes().back(), kStateWatchStopped);
}

TEST_F(Workers, HandlersItDoesNotOwnOutliveIt) {
  CProbe kept(7);
  {
    CPro2LogWorkerList list(&m_link, &m_out);
    ASSERT_NE(list.AddHandler(&kept, false), nullptr);
  }
  EXPECT_TRUE(IsValidPro2LogHandler(&kept));
}

TEST_F(Workers, AHandlerClosedElsewhereIsDropped) {
  CPro2LogWorkerList list(&m_link, &m_out);
  auto* a = new CProbe(8);
  auto* b = new CProbe(8);
  list.AddHandler(a);
  list.AddHandler(b);
  a->Close();
  list.QueueMessage(Own(8), Status(5));
  EXPECT_TRUE(Eventually([&] { return b->Codes().size() == 1; }));
  delete a;  // closed, no longer the registry's
  EXPECT_EQ(list.WorkerCount(), 1u);
}

// A link whose listener registration of one port waits until it is let go,
// as a request to a server that does not answer does.
class CHeldLink : public CLink {
 public:
  explicit CHeldLink(uint16_t held) : m_held(held) {}
  void Register(const PRO2SOURCEID& s, bool add) override {
    if (add && s.com == m_held) {
      std::unique_lock<std::mutex> g(m_gateLock);
      m_inside = true;
      m_gate.notify_all();
      m_gate.wait(g, [this] { return m_open; });
    }
    CLink::Register(s, add);
  }
  void WaitInside() {
    std::unique_lock<std::mutex> g(m_gateLock);
    m_gate.wait(g, [this] { return m_inside; });
  }
  void Open() {
    std::lock_guard<std::mutex> g(m_gateLock);
    m_open = true;
    m_gate.notify_all();
  }
  size_t RemovesOf(uint16_t com) {
    std::lock_guard<std::mutex> g(lock);
    return size_t(std::count(removes.begin(), removes.end(), com));
  }

 private:
  const uint16_t m_held;
  std::mutex m_gateLock;
  std::condition_variable m_gate;
  bool m_inside = false, m_open = false;
};

TEST_F(Workers, AWorkerEndingOnThePipeReadersPathHoldsUpNoSource) {
  // The pipe reader finds the worker of COM 9 without a handler (closed
  // elsewhere) while its registration still waits for the server: the worker
  // ends beside the reader, which goes on with the next source at once.
  CHeldLink link(9);
  CPro2LogWorkerList list(&link, &m_out);
  auto* a = new CProbe(9);
  auto* b = new CProbe(10);
  CPro2LogWorker* w = list.AddHandler(a);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(list.AddHandler(b), nullptr);
  link.WaitInside();
  a->Close();
  list.QueueMessage(Own(9), Status(5));
  ASSERT_TRUE(Eventually([&] { return w->HandlerCount() == 0; }));
  auto reader = std::async(std::launch::async, [&] {
    const bool nine = list.QueueMessage(Own(9), Status(5));
    const bool ten = list.QueueMessage(Own(10), Status(5));
    return !nine && ten;
  });
  const bool went = reader.wait_for(30s) == std::future_status::ready;
  EXPECT_TRUE(went) << "the pipe reader waited for the ending worker";
  link.Open();
  EXPECT_TRUE(reader.get());
  EXPECT_TRUE(Eventually([&] { return b->Codes().size() == 1; }));
  EXPECT_EQ(list.WorkerCount(), 1u);
  // Once ended, the worker's server is told to stop sending.
  EXPECT_TRUE(Eventually([&] { return link.RemovesOf(9) == 1; }));
  delete a;
}

// A registry read on one thread while another adds its first handler: the
// reader sees it whole or not at all, however the two first use the lock.
TEST_F(Workers, ReadersBesideTheFirstHandlerSeeNoHalfMadeWorker) {
  for (int round = 0; round < 30; ++round) {
    CPro2LogWorkerList list(&m_link, &m_out);
    std::atomic<int> ready{0};
    std::atomic<bool> added{false};
    std::thread reader([&] {
      ++ready;
      while (ready.load() < 2) {
      }
      while (!added.load()) {
        list.HasHandlerOfKind(kHandlerPoll);
        std::this_thread::yield();
      }
    });
    ++ready;
    while (ready.load() < 2) {
    }
    auto* a = new CProbe(static_cast<uint8_t>(1 + round % 200));
    ASSERT_NE(list.AddHandler(a), nullptr);
    added = true;
    reader.join();
    EXPECT_TRUE(list.RemoveHandler(a, true));
  }
}

}  // namespace
