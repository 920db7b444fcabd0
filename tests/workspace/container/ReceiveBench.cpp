// Not a test: receiving a whole machine through the workspace window (Receive
// on the port's machine until its node is rebuilt) against the bare image
// read of the same port task thread (the task posted with no window and
// waited for), in one run, as a ratio. With the simulator's COM port on
// this computer the switch runs in this process; inside computer A of the
// namespace script the machine is on computer B, reached through A's server
// process. Rounds: Z4_BENCH_ROUNDS (default 3). tools/bench-receive runs it.
#include "tests/workspace/container/ServerPortsFixture.h"

#include <cstdio>
#include <cstdlib>

#include "tests/server/netns/NetnsPeers.h"

namespace {

class ReceiveBench : public ServerPorts {
 protected:
  void SetUp() override {
    if (NetnsServerAddress() != INADDR_NONE) {
      serverIp = NetnsServerAddress();
      serverPort = 5551;
    }
    ServerPorts::SetUp();
  }
  bool Remote() const { return serverIp != 0xFFFFFFFF; }
};

double Mean(const std::vector<DWORD>& ms) {
  double sum = 0;
  for (DWORD v : ms) sum += v;
  return ms.empty() ? 0 : sum / double(ms.size());
}

TEST_F(ReceiveBench, WholeMachineThroughTheWindowAgainstTheBareRead) {
  uint32_t machine = kTreeItemNone;
  if (Remote()) {
    new CZ4ToolClient;
    ASSERT_TRUE(CZ4ToolClient::Global()->IsLinked() || CZ4ToolClient::Global()->Connect());
    OpenContainer();
    container->AddComputer(serverIp, serverPort);
    machine = WaitForMachine();
  } else {
    machine = OpenWithMachine();
  }
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  Z4_COM_Thread* thread = container->PortThread(m.GetPortOfItem(machine));
  ASSERT_NE(thread, nullptr);
  const char* roundsText = std::getenv("Z4_BENCH_ROUNDS");
  const int rounds = roundsText ? std::max(1, std::atoi(roundsText)) : 3;
  std::vector<DWORD> bare, window;
  for (int r = 0; r < rounds; ++r) {
    const uint8_t single[3] = {0, 0, 0};
    QueuedTask done;
    DWORD start = GetTickCount();
    const uint32_t id = thread->PostReceiveDevice(single, nullptr, 1);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(thread->WaitTask(id, 900000, &done), Z4_COM_Thread::WaitResult::kDone);
    ASSERT_TRUE(done.Head()->success);
    bare.push_back(GetTickCount() - start);

    ASSERT_TRUE(container->SelectItem(machine));
    const uint32_t before = machine;
    start = GetTickCount();
    Command(ID_RECEIVE);
    ASSERT_TRUE(PumpUntil(
        [&] {
          machine = ReceivedMachine();
          return machine != kTreeItemNone && machine != before;
        },
        900000));
    window.push_back(GetTickCount() - start);
    printf("round %d: bare read %lu ms, through the window %lu ms\n", r + 1, (unsigned long)bare.back(),
           (unsigned long)window.back());
  }
  printf("%s: bare read %.0f ms, through the window %.0f ms (mean of %d); window / bare %.3f\n",
         Remote() ? "remote (computer B through A's server)" : "local (this computer's server)", Mean(bare),
         Mean(window), rounds, Mean(window) / Mean(bare));
  fflush(stdout);
}

}  // namespace
