// The remote port's logging operations on a Protocol 2 port in logging
// mode (type 6), found by the real server object on the simulated logging
// machine: states, measurement values, name and samples come from the
// port's poll handler (a stand-in fed with poll messages), never from a
// port command.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/protocol/ComError.h"
#include "devicelink/remote/RemoteComPort.h"
#include "tests/devicelink/remote/Bridge.h"
#include "tests/devicelink/remote/StandInPollHandler.h"
#include "tests/devicelink/serial/SimControl.h"

namespace {

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint64_t Now() {
  FILETIME t;
  GetSystemTimeAsFileTime(&t);
  return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

class RemoteLogging : public testing::Test {
 protected:
  void SetUp() override {
    com = z4sim::ComNumber();
    if (!com) GTEST_SKIP() << "not run with the simulator";
    StandInPollHandler::made = StandInPollHandler::removed = 0;
    bridge = std::make_unique<Bridge>();
    SetServerPipeName(bridge->PipeName().c_str());
    new CZ4ToolClient;
    port = std::make_unique<CRemoteComPort>(0, 0, com);
    ASSERT_EQ(port->InitCom(5), 6u) << port->LastError();
  }
  void TearDown() override {
    if (!com) return;
    port.reset();
    SetPro2PollHandlerProvider(nullptr);
    CZ4ToolClient::DestroyGlobal();
    bridge.reset();
    SetServerPipeName(nullptr);
  }
  void UseStandIns() {
    Pro2PollHandlerProvider p = StandInPollHandler::Provider();
    SetPro2PollHandlerProvider(&p);
  }
  // The state the port reports; its kind.
  int State(PRO2POLLMSG* out = nullptr) {
    uint8_t s[14];
    if (!port->GetState(MakeDevAddr(0, 0, 0, 0, 0x40, 2000), s)) return -1;
    if (out) std::memcpy(out, s, 14);
    return s[0];
  }
  // Nothing reached the server or the machine since `before`.
  void ExpectNoCommand(int before) {
    EXPECT_EQ(bridge->PortCommands(), before);
    EXPECT_NE(z4sim::Ask("{\"cmd\": \"log\"}").find("\"log\": []"), std::string::npos);
  }
  unsigned com = 0;
  std::unique_ptr<Bridge> bridge;
  std::unique_ptr<CRemoteComPort> port;
};

TEST_F(RemoteLogging, WithoutProtocolLoggingTheOperationsFailClearly) {
  const int before = bridge->PortCommands();
  z4sim::Ask("{\"cmd\": \"clear\"}");
  EXPECT_EQ(State(), -1);  // never an idle machine that nobody watches
  EXPECT_EQ(port->LastError(), uint32_t(Z4_ERR_NOT_SUPPORTED));
  EXPECT_FALSE(port->SetWatchOptions(1));
  EXPECT_EQ(port->LastError(), uint32_t(Z4_ERR_NOT_SUPPORTED));
  char name[32] = "x";
  EXPECT_FALSE(port->GetDeviceName(name, sizeof(name)));
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(port->GetMeasureRecord(), nullptr);
  uint8_t values[300];
  EXPECT_FALSE(port->GetMeasureValues(values, sizeof(values)));
  ExpectNoCommand(before);
}

TEST_F(RemoteLogging, StatesComeFromThePollHandlerInTheirOrder) {
  UseStandIns();
  // Options only on an open port.
  CRemoteComPort closed(0, 0, com);
  EXPECT_FALSE(closed.SetWatchOptions(5));
  EXPECT_EQ(StandInPollHandler::made, 0);

  const int before = bridge->PortCommands();
  z4sim::Ask("{\"cmd\": \"clear\"}");
  // No handler yet: the machine counts as idle now.
  PRO2POLLMSG s;
  const uint64_t t0 = Now();
  EXPECT_EQ(State(&s), kPollNothingNew);
  EXPECT_EQ(+s.info, 0);
  EXPECT_EQ(+s.value, 0u);
  EXPECT_GE(+s.time, t0);
  EXPECT_LE(+s.time, Now());

  ASSERT_TRUE(port->SetWatchOptions(5));
  ASSERT_EQ(StandInPollHandler::made, 1);
  StandInPollHandler* h = StandInPollHandler::last;
  EXPECT_EQ(h->m_com, com);
  EXPECT_EQ(h->m_ipv4, 0u);
  EXPECT_EQ(h->m_port, 0);
  EXPECT_EQ(h->m_options, 5);
  ASSERT_TRUE(port->SetWatchOptions(7));  // the same handler, new options
  EXPECT_EQ(StandInPollHandler::made, 1);
  EXPECT_EQ(h->m_options, 7);

  h->QueueSeam(2, 2);               // a seam whose values nobody fetches
  h->Queue(1, 0, 0, 11);            // device found
  h->Queue(0xC3, 0x25, 0x107, 12);  // an event of part 3
  h->QueueSeam(3, 3);
  h->Queue(kPollAlarms, 0, 0x0102, 13);

  struct Step {
    int kind;
    uint8_t info;
    uint32_t value;
    uint64_t time;
  } steps[] = {
      {kPollMeasureCount, 12, 2, 1},  // its values are passed over by the next question
      {1, 0, 0, 11},
      {0xC3, 0x25, 0x107, 12},
      {kPollMeasureCount, 12, 3, 1},
  };
  for (const Step& st : steps) {
    ASSERT_EQ(State(&s), st.kind);
    EXPECT_EQ(+s.info, st.info);
    EXPECT_EQ(+s.value, st.value);
    EXPECT_EQ(+s.time, st.time);
  }
  // The values of the seam just reported are next.
  std::vector<uint8_t> values(MeasureValuesSize(3));
  ASSERT_TRUE(port->GetMeasureValues(values.data(), values.size()));
  EXPECT_EQ(U32(&values[256]), 3u);
  EXPECT_EQ(values[0], 3);    // part record byte 0 ^ part
  EXPECT_EQ(values[260], 1);  // first sample
  EXPECT_EQ(values[260 + 16], 3);
  EXPECT_EQ(State(&s), kPollAlarms);
  EXPECT_EQ(+s.value, 0x0102u);
  EXPECT_EQ(State(), kPollNothingNew);
  EXPECT_EQ(h->LiveRecords(), 0u);  // every skipped record freed
  ExpectNoCommand(before);
}

TEST_F(RemoteLogging, MeasureValuesAreBoundedByTheCallersBuffer) {
  UseStandIns();
  ASSERT_TRUE(port->SetWatchOptions(4));
  StandInPollHandler* h = StandInPollHandler::last;
  uint8_t values[400];

  // Another kind first: nothing copied, it stays for the state question.
  h->Queue(kPollAlarm, 0, 77);
  EXPECT_FALSE(port->GetMeasureValues(values, sizeof(values)));
  EXPECT_EQ(h->Queued(), 1u);
  EXPECT_EQ(State(), kPollAlarm);
  EXPECT_FALSE(port->GetMeasureValues(values, sizeof(values)));  // empty queue

  // The state says 2 samples, the block holds 5: the caller's room for 2
  // is all that is written, and the count says 2.
  h->QueueSeam(2, 5);
  ASSERT_EQ(State(), kPollMeasureCount);
  std::memset(values, 0xEE, sizeof(values));
  // Too small for even one sample: refused, left queued.
  EXPECT_FALSE(port->GetMeasureValues(values, 267));
  EXPECT_EQ(values[0], 0xEE);
  EXPECT_EQ(h->Queued(), 1u);
  ASSERT_TRUE(port->GetMeasureValues(values, MeasureValuesSize(2)));
  EXPECT_EQ(U32(&values[256]), 2u);
  EXPECT_EQ(values[260 + 8], 2);
  for (size_t i = MeasureValuesSize(2); i < sizeof(values); ++i) ASSERT_EQ(values[i], 0xEE) << i;
  EXPECT_EQ(h->Queued(), 0u);
  EXPECT_EQ(h->LiveRecords(), 0u);

  // A seam without samples: 268 bytes, count 0 and a zero sample.
  h->QueueSeam(0, 0);
  ASSERT_EQ(State(), kPollMeasureCount);
  std::memset(values, 0xEE, sizeof(values));
  ASSERT_TRUE(port->GetMeasureValues(values, sizeof(values)));
  EXPECT_EQ(U32(&values[256]), 0u);
  EXPECT_EQ(std::vector<uint8_t>(values + 260, values + 268), std::vector<uint8_t>(8, 0));
  EXPECT_EQ(values[268], 0xEE);
}

TEST_F(RemoteLogging, NameSamplesAndTheHandlersEnd) {
  UseStandIns();
  char name[32];
  EXPECT_FALSE(port->GetDeviceName(name, sizeof(name)));  // no handler yet
  ASSERT_TRUE(port->SetWatchOptions(1));
  StandInPollHandler* h = StandInPollHandler::last;
  EXPECT_FALSE(port->GetDeviceName(name, sizeof(name)));  // no name yet
  h->SetName("Cell 7 %s%n robot line with a long name");
  ASSERT_TRUE(port->GetDeviceName(name, sizeof(name)));
  EXPECT_EQ(std::string(name), std::string("Cell 7 %s%n robot line with a long name").substr(0, 31));
  char small[8];
  ASSERT_TRUE(port->GetDeviceName(small, sizeof(small)));
  EXPECT_STREQ(small, "Cell 7 ");

  EXPECT_EQ(port->GetMeasureRecord(), nullptr);  // nothing collected
  h->SetCollected(4);
  MeasureRecord* r = port->GetMeasureRecord();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(+r->count, 4u);
  EXPECT_EQ(+r->part, 5);
  EXPECT_EQ(r->samples[3].bytes[0], 4);
  FreeMeasureRecord(r);

  // Ending surveillance detaches the handler; the next options make a new one.
  port->DetachPollHandler();
  EXPECT_EQ(StandInPollHandler::removed, 1);
  EXPECT_FALSE(port->HasPollHandler());
  EXPECT_EQ(State(), kPollNothingNew);
  ASSERT_TRUE(port->SetWatchOptions(1));
  EXPECT_EQ(StandInPollHandler::made, 2);
  // A handler its log worker ended is let go of, not used or deleted again.
  StandInPollHandler::last->Queue(1, 0, 0);
  StandInPollHandler::EndByLogWorker(StandInPollHandler::last);
  EXPECT_EQ(State(), kPollNothingNew);
  EXPECT_FALSE(port->HasPollHandler());
  EXPECT_EQ(StandInPollHandler::removed, 1);
  ASSERT_TRUE(port->SetWatchOptions(1));
  EXPECT_EQ(StandInPollHandler::made, 3);
  // Closing the port removes it, and so does the end of the port object.
  port->CloseCom();
  EXPECT_EQ(StandInPollHandler::removed, 2);
  ASSERT_EQ(port->InitCom(5), 6u);
  ASSERT_TRUE(port->SetWatchOptions(1));
  StandInPollHandler::last->QueueSeam(1, 1);  // a record still queued at the end
  port.reset();
  EXPECT_EQ(StandInPollHandler::removed, 3);
  EXPECT_TRUE(StandInPollHandler::live.empty());
}

}  // namespace
