#pragma once
// What the suites on a simulated device network share: blocks and scripts of
// the machine at a bus address, the order of the state polls, and a fixture
// with the task thread of the bus port and a window collecting its messages.
#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/serial/Z4Com.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/devicelink/tasks/TaskCollector.h"
#include "tests/devicelink/tasks/TaskSession.h"

namespace tasktest {

inline std::string At(int node, int channel) {
  return "\"node\": " + std::to_string(node) + ", \"channel\": " + std::to_string(channel);
}
inline std::vector<uint8_t> NodeBlock(int node, int channel, int group, int block) {
  std::string r =
      z4sim::Ask("{\"cmd\": \"get\", " + At(node, channel) + ", \"group\": " + std::to_string(group) +
                 ", \"block\": " + std::to_string(block) + "}");
  std::string hex = z4sim::Field(r, "data");
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}
inline void PutNodeBlock(int node, int channel, int group, int block, const uint8_t* data) {
  z4sim::Ask("{\"cmd\": \"put\", " + At(node, channel) + ", \"group\": " + std::to_string(group) +
             ", \"block\": " + std::to_string(block) + ", \"data\": \"" + Hex(data, 256) + "\"}");
}
inline void Sim(const std::string& cmd, int node, int channel, const std::string& extra = "") {
  z4sim::Ask("{\"cmd\": \"" + cmd + "\", " + At(node, channel) + extra + "}");
}
// The bus addresses of the state queries in the log, in order.
inline std::vector<int> StateQueries() {
  std::vector<int> out;
  for (const std::string& e : LogEntries("state"))
    out.push_back(std::stoi(z4sim::Field(e, "node")) * 2 + std::stoi(z4sim::Field(e, "channel")));
  return out;
}

inline const WatchArea* AreaOf(const std::vector<uint8_t>& m) {
  return reinterpret_cast<const WatchArea*>(m.data() + porttask::kHeaderSize);
}

// Address indexes (2 x node + channel) of the machines on the bus.
constexpr int kNode3 = 6, kNode9 = 18, kNode5b = 11, kNobody = 20;

inline std::string Mask(std::initializer_list<int> indexes) {
  std::string m(512, '0');
  for (int i : indexes) m[size_t(i)] = '1';
  return m;
}

class BusWatch : public testing::Test {
 protected:
  void SetUp() override {
    com = z4sim::ComNumber();
    const char* lines = getenv("Z4SIM_LINES_COM");
    if (!com || !lines) GTEST_SKIP() << "not run with the simulator";
    Z4_COM::SetLineSidePortFor(com, unsigned(atoi(lines)));
    z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"clear\"}");
    ASSERT_TRUE(session.Open(collector, com, 3));
    thread = session.thread.get();
    ClearLog();
  }
  // Waits until n surveillance messages have come.
  bool Messages(size_t n, DWORD ms = 30000) {
    return collector.Until([&] { return collector.m_watch.size() >= n; }, ms);
  }
  // The messages with this state code for this address index.
  int Count(uint8_t code, int index) {
    int n = 0;
    for (auto& m : collector.m_watch) n += AreaOf(m)->state.code == code && AreaOf(m)->index == index;
    return n;
  }
  unsigned com = 0;
  Collector collector;
  TaskSession session;
  Z4_COM_Thread* thread = nullptr;
};

}  // namespace tasktest
