// Surveillance of a Protocol 2 machine in logging mode (type 6), found by
// the real server object on the simulated logging machine: no mask is
// walked, and the machine's states, alarm and measurement values come from
// the port's poll handler (a stand-in fed with the messages protocol
// logging would have made).
#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/devicelink/remote/StandInPollHandler.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/devicelink/tasks/TaskCollector.h"
#include "tests/devicelink/tasks/TaskSession.h"

namespace {

using namespace tasktest;

const WatchArea* AreaOf(const std::vector<uint8_t>& m) {
  return reinterpret_cast<const WatchArea*>(m.data() + porttask::kHeaderSize);
}

// Stand-ins made with their messages already queued (in the worker's own
// thread, so that nothing touches them from the test's).
Pro2PollHandlerProvider ScriptedProvider() {
  Pro2PollHandlerProvider p = StandInPollHandler::Provider();
  static IPro2PollHandler* (*make)(uint32_t, uint16_t, uint32_t, uint8_t) = p.add;
  p.add = [](uint32_t ipv4, uint16_t port, uint32_t com, uint8_t options) -> IPro2PollHandler* {
    auto* h = static_cast<StandInPollHandler*>(make(ipv4, port, com, options));
    h->SetName("Cell 7");
    h->Queue(7, 0, 0);
    h->Queue(25, 0, 0x1234, 5000000);
    h->QueueSeam(5, 5);
    return h;
  };
  return p;
}

TEST(LoggedWatch, TheOneMachineIsWatchedThroughItsPollHandler) {
  const unsigned com = z4sim::ComNumber();
  if (!com) GTEST_SKIP() << "not run with the simulator";
  StandInPollHandler::made = StandInPollHandler::removed = 0;
  Pro2PollHandlerProvider provider = ScriptedProvider();
  SetPro2PollHandlerProvider(&provider);
  Collector collector;
  auto session = std::make_unique<TaskSession>();
  ASSERT_TRUE(session->Open(collector, com, 5));
  Z4_COM_Thread* thread = session->thread.get();
  ASSERT_EQ(thread->Port().PortType(), 6u);

  // Any mask: the one machine is watched.
  uint32_t id = thread->PostWatch(collector.Hwnd(), "0001", 3);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(collector.Until([&] { return collector.m_watch.size() >= 4; }, 30000));
  const WatchArea* found = AreaOf(collector.m_watch[0]);
  EXPECT_EQ(found->state.code, 1);
  EXPECT_EQ(found->index, 0);
  EXPECT_STREQ(found->names[0], "Simulated Z4 group 0");
  EXPECT_EQ(StandInPollHandler::made, 1);
  // Its state 7 renames it from the log stream.
  EXPECT_EQ(AreaOf(collector.m_watch[1])->state.code, 7);
  EXPECT_STREQ(AreaOf(collector.m_watch[1])->names[0], "Cell 7");
  const WatchArea* alarm = AreaOf(collector.m_watch[2]);
  EXPECT_EQ(alarm->state.code, 25);
  ASSERT_EQ(alarm->alarmCount, 1u);
  EXPECT_EQ(alarm->alarms[0].code, 0x1234u);
  EXPECT_EQ(alarm->alarms[0].time, 5000000u);
  const std::vector<uint8_t>& seam = collector.m_watch[3];
  EXPECT_EQ(AreaOf(seam)->state.code, 26);
  ASSERT_EQ(AreaOf(seam)->sampleCount, 5u);
  EXPECT_EQ(AreaOf(seam)->part[1], 1 ^ 3);
  EXPECT_EQ(seam[21326 + 4 * 8], 5);

  // Nothing new meanwhile; then the end detaches the handler.
  collector.Until([] { return false; }, 1000);
  EXPECT_EQ(collector.m_watch.size(), 4u);
  thread->StopWatch();
  ASSERT_TRUE(collector.Finished(id, 20000));
  EXPECT_EQ(AreaOf(collector.m_watch.back())->state.code, 2);
  EXPECT_EQ(StandInPollHandler::removed, 1);

  session.reset();
  SetPro2PollHandlerProvider(nullptr);
}

}  // namespace
