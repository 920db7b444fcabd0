// Surveillance and the port scan on a simulated device network of several
// machines, through a pipe client and the real server object: the devices
// visited in turn, found, polled, lost and found again, their alarms with
// measurement values, the end of the surveillance, and a bus scan.
#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/protocol/ComError.h"
#include "devicelink/serial/Z4Com.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/devicelink/tasks/BusWatch.h"

namespace {

using namespace tasktest;

class Watch : public BusWatch {};

TEST_F(Watch, DevicesAreVisitedInTurnFoundOnceAndEndedAgain) {
  uint32_t id = thread->PostWatch(collector.Hwnd(), Mask({kNode3, kNode9}).c_str(), 5);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(Messages(2));
  for (int i = 0; i < 2; ++i) {
    const WatchArea* a = AreaOf(collector.m_watch[size_t(i)]);
    EXPECT_EQ(a->state.code, 1);
    EXPECT_EQ(a->index, i == 0 ? kNode3 : kNode9);
    EXPECT_STREQ(a->names[a->index], i == 0 ? "Node 3.0" : "Node 9.0");
    EXPECT_EQ(a->versions[a->index], 650);
  }
  // Nothing new from either: no message, while the polls alternate.
  ClearLog();
  collector.Until([] { return false; }, 2500);
  EXPECT_EQ(collector.m_watch.size(), 2u);
  std::vector<int> polls = StateQueries();
  ASSERT_GE(polls.size(), 4u);
  for (size_t i = 1; i < polls.size(); ++i) EXPECT_NE(polls[i], polls[i - 1]) << i;
  // Told to report events: acknowledgement bytes and options on the machine.
  std::vector<uint8_t> ident = NodeBlock(3, 0, 0, 24), header = NodeBlock(3, 0, 0, 0x20);
  EXPECT_EQ(ident[192], 0);
  EXPECT_EQ(ident[193], 1);
  EXPECT_EQ(header[128] & 0x11, 0x11);

  // State changes are posted; 12 and unknown codes are not.
  Sim("states", 3, 0, ", \"codes\": [[3, 0], [12, 0], [133, 0], [40, 0]]");
  ASSERT_TRUE(Messages(4));
  collector.Until([] { return false; }, 1000);
  ASSERT_EQ(collector.m_watch.size(), 4u);
  EXPECT_EQ(AreaOf(collector.m_watch[2])->state.code, 3);
  EXPECT_EQ(AreaOf(collector.m_watch[3])->state.code, 133);

  // Ending: both devices told, two messages with state 2, then the task.
  collector.m_watch.clear();
  thread->StopWatch();
  const std::vector<uint8_t>* done = collector.Finished(id, 30000);
  ASSERT_TRUE(done);
  EXPECT_EQ(Count(2, kNode3), 1);
  EXPECT_EQ(Count(2, kNode9), 1);
  EXPECT_EQ(collector.m_watch.size(), 2u);
  EXPECT_EQ(reinterpret_cast<const Z4_COM_TASK*>(done->data())->error, 0);
  EXPECT_EQ(NodeBlock(3, 0, 0, 0x20)[128] & 0x11, 0);
  EXPECT_EQ(NodeBlock(9, 0, 0, 0x20)[128] & 0x11, 0);
}

TEST_F(Watch, ADeviceThatStopsAnsweringIsReportedLostOnceAndFoundAgain) {
  ASSERT_NE(thread->PostWatch(collector.Hwnd(), Mask({kNode3, kNode9}).c_str(), 1), 0u);
  ASSERT_TRUE(Messages(2));
  Sim("vanish", 9, 0);
  ASSERT_TRUE(collector.Until([&] { return Count(0, kNode9) > 0; }, 20000));
  for (auto& m : collector.m_watch)
    if (AreaOf(m)->state.code == 0) {
      EXPECT_EQ(reinterpret_cast<const Z4_COM_TASK*>(m.data())->error, Z4_ERR_TIMEOUT);
      EXPECT_EQ(AreaOf(m)->names[kNode9][0], 'N') << "the name goes out with the loss";
    }
  collector.Until([] { return false; }, 4000);
  EXPECT_EQ(Count(0, kNode9), 1);
  EXPECT_EQ(Count(0, kNode3), 0);
  Sim("return", 9, 0);
  ASSERT_TRUE(collector.Until([&] { return Count(1, kNode9) > 1; }, 20000));
  EXPECT_EQ(Count(0, kNode9), 1);
}

TEST_F(Watch, AnAlarmComesWithItsTimesAndMeasurementValues) {
  std::vector<uint8_t> ident = NodeBlock(3, 0, 0, 24);
  uint32_t clock = 700000;
  memcpy(&ident[184], &clock, 4);
  PutNodeBlock(3, 0, 0, 24, ident.data());
  uint8_t codes[256] = {}, times[256] = {}, samples[256] = {};
  uint32_t c[2] = {0x101, 0x10002}, s[2] = {clock - 30, clock - 10};  // the last keeps values (bit 16)
  memcpy(codes, c, 8);
  memcpy(times, s, 8);
  for (int i = 0; i < 10; ++i) samples[i * 8] = uint8_t(i + 1);
  PutNodeBlock(3, 0, 0, 25, codes);
  PutNodeBlock(3, 0, 0, 26, times);
  PutNodeBlock(3, 0, 0, 8, samples);
  ASSERT_NE(thread->PostWatch(collector.Hwnd(), Mask({kNode3}).c_str(), 1), 0u);
  ASSERT_TRUE(Messages(1));
  ClearLog();
  Sim("states", 3, 0, ", \"codes\": [[24, 0]]");
  ASSERT_TRUE(Messages(2));
  const std::vector<uint8_t>& m = collector.m_watch[1];
  const WatchArea* a = AreaOf(m);
  EXPECT_EQ(a->state.code, 24);
  ASSERT_EQ(a->alarmCount, 2u);
  EXPECT_EQ(a->alarms[1].code, 0x10002u);
  EXPECT_EQ(a->alarms[1].time, a->state.time - 10 * 10000000ull);
  EXPECT_EQ(a->alarms[0].time, a->state.time - 30 * 10000000ull);
  // The values of the last alarm: its part record (part 2 of group 0) and
  // the samples up to the first empty one, in a record grown for them.
  ASSERT_EQ(a->sampleCount, 10u);
  EXPECT_EQ(std::vector<uint8_t>(a->part, a->part + 256), NodeBlock(3, 0, 0, 0x22));
  EXPECT_EQ(m[21326 + 9 * 8], 10);
  EXPECT_EQ(CountLog("read", 9), 0) << "block 8 ended with an empty sample";
  EXPECT_EQ(NodeBlock(3, 0, 0, 24)[193], 1) << "acknowledged";
}

TEST_F(Watch, ABusScanFindsItsDevicesAndCorrectsAStoredAddress) {
  std::vector<uint8_t> header = NodeBlock(5, 1, 0, 0x20);
  header[5] = 7;  // stored as node 7
  PutNodeBlock(5, 1, 0, 0x20, header.data());
  thread->StartScan(collector.Hwnd(), 1, Mask({kNode3, kNode5b, kNode9, kNobody}).c_str(), 4);
  ASSERT_TRUE(collector.Until(
      [&] { return !collector.m_scans.empty() && collector.m_scans.back().first == porttask::kScanComplete; },
      60000));
  std::vector<std::pair<int, uint32_t>> found;
  for (auto& s : collector.m_scans) {
    auto* st = reinterpret_cast<const Z4_COM_STATUS*>(s.second.data());
    if (s.first != porttask::kScanComplete) found.emplace_back(st->addr.node * 2 + (st->addr.channel & 1), s.first);
  }
  std::vector<std::pair<int, uint32_t>> expected = {{kNode3, 1}, {kNode5b, 1}, {kNode9, 1}, {kNobody, 0}};
  EXPECT_EQ(found, expected);
  std::vector<uint8_t> fixed = NodeBlock(5, 1, 0, 0x20);
  EXPECT_EQ(fixed[4], 1);
  EXPECT_EQ(fixed[5], 5);
  EXPECT_EQ(fixed[6], 0x81);
}

TEST(WatchPost, AMaskWithoutADeviceIsRefused) {
  DeviceRecordRules rules;
  Z4_COM_Thread t(0, 0, 99, rules);
  EXPECT_EQ(t.PostWatch(nullptr, "0000", 1), 0u);
  EXPECT_EQ(t.PostWatch(nullptr, "", 1), 0u);
}

}  // namespace
