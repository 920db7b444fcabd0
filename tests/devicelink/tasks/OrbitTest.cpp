// The Orbit transfer against the simulated Orbit through a pipe client and
// the real server object: all 8192 pages written in order, and a refused
// page ending the transfer with the pages before it written.
#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/devicelink/serial/SimControl.h"
#include "tests/devicelink/tasks/TaskCollector.h"
#include "tests/devicelink/tasks/TaskSession.h"

namespace {

using namespace tasktest;

// The pages written, in the order the simulator took them (refused ones too).
std::vector<int> WrittenPages() {
  std::vector<int> out;
  for (const std::string& e : LogEntries("write")) out.push_back(std::stoi(z4sim::Field(e, "page")));
  return out;
}

// SetUp fills the image and opens the session, and each test then posts one transfer and compares
// the simulator's pages with the image.
class OrbitTransfer : public testing::Test {
 protected:
  void SetUp() override {
    com = z4sim::ComNumber();
    if (!com) GTEST_SKIP() << "not run with the simulator";
    z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"clear\"}");
    ASSERT_TRUE(session.Open(collector, com, 4));
    thread = session.thread.get();
    image.resize(size_t(porttask::kOrbitBlocks) * 256);
    // 256 * 13 is 0 modulo 256, so byte j of page p is j * 13 + p + seed: neighbouring pages
    // differ, and a page put at the wrong place shows. The seed changes per test, so pages left by
    // an earlier test cannot pass for new ones.
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 13 + i / 256 + seed);
    ++seed;
    // Comes after Open, so that WrittenPages sees nothing logged before the transfer.
    ClearLog();
  }
  void TearDown() override {
    // TearDown runs even when SetUp skipped, and then there is no simulator to ask.
    if (!com) return;
    z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"clear\"}");
  }
  std::vector<uint8_t> Page(int i) {
    std::string s = z4sim::GetPage(i);
    return std::vector<uint8_t>(s.begin(), s.end());
  }
  std::vector<uint8_t> Expected(int i) {
    return std::vector<uint8_t>(image.begin() + i * 256, image.begin() + (i + 1) * 256);
  }
  unsigned com = 0;
  static inline int seed = 0;
  std::vector<uint8_t> image;
  // Declared before the session, so it is destroyed after it and the window outlives the thread
  // that posts to it.
  Collector collector;
  TaskSession session;
  Z4_COM_Thread* thread = nullptr;
};

TEST_F(OrbitTransfer, EveryPageIsWrittenInOrder) {
  const std::vector<uint8_t>* r =
      collector.Finished(thread->PostSendOrbitData(image.data(), collector.Hwnd(), 1), 300000);
  ASSERT_TRUE(r);
  const auto* t = reinterpret_cast<const Z4_COM_TASK*>(r->data());
  ASSERT_EQ(t->success, 1) << int(t->error);
  std::vector<int> pages = WrittenPages();
  ASSERT_EQ(pages.size(), size_t(porttask::kOrbitBlocks));
  for (int i = 0; i < int(pages.size()); ++i) ASSERT_EQ(pages[size_t(i)], i);
  for (int i : {0, 1, 255, 256, 4097, 8191}) EXPECT_EQ(Page(i), Expected(i)) << i;
  bool hundred = false;
  for (auto& e : collector.m_errors) hundred |= e == L"Orbit transfer 100.0% done";
  EXPECT_TRUE(hundred);
}

TEST_F(OrbitTransfer, ARefusedPageEndsTheTransfer) {
  // The Orbit refuses every write from the 101st on.
  z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"nak\", \"after\": 100, \"count\": 1000}");
  const std::vector<uint8_t>* r =
      collector.Finished(thread->PostSendOrbitData(image.data(), collector.Hwnd(), 1), 300000);
  ASSERT_TRUE(r);
  const auto* t = reinterpret_cast<const Z4_COM_TASK*>(r->data());
  EXPECT_EQ(t->success, 0);
  EXPECT_NE(t->error, 0);
  std::vector<int> pages = WrittenPages();
  // 100 accepted writes and at least one refused one, since the log holds refused writes too.
  ASSERT_GE(pages.size(), 101u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(pages[size_t(i)], i);
  // Retries may repeat page 100, but page 101 must not be tried after a refusal.
  for (size_t i = 100; i < pages.size(); ++i) EXPECT_EQ(pages[i], 100) << "only page 100 tried again";
  for (int i : {0, 50, 99}) EXPECT_EQ(Page(i), Expected(i)) << i;
}

}  // namespace
