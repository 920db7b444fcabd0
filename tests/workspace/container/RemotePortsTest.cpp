// The workspace window in computer A of the namespace test (see
// tests/server/netns/run_netns.sh), with the simulated machine on a COM port
// of computer B: Connect chooses B's server in the server choice, B's port
// shows under B's computer node and its scan receives the machine through
// A's server process and B's. The machine is read again by Receive and by
// selecting it once it is marked as not current; an edited part is sent by
// leaving it and by Send. Each time the simulator's blocks equal the records.
#include "tests/workspace/container/ServerPortsFixture.h"

#include "tests/server/netns/NetnsPeers.h"
#include "tests/workspace/container/ServerChooser.h"

namespace {

constexpr uint16_t kServerPort = 5551;

class RemotePorts : public ServerPorts {
 protected:
  void SetUp() override {
    serverIp = NetnsServerAddress();
    serverPort = kServerPort;
    if (serverIp == INADDR_NONE) GTEST_SKIP() << "run inside computer A of run_netns.sh";
    ServerPorts::SetUp();
  }
};

TEST_F(RemotePorts, AMachineOfAnotherComputerIsReceivedEditedAndSent) {
  new CZ4ToolClient;  // A's server process, on its well-known pipe
  ASSERT_TRUE(CZ4ToolClient::Global()->IsLinked() || CZ4ToolClient::Global()->Connect());
  OpenContainer();
  ASSERT_TRUE(SwitchListsServer(serverIp, serverPort)) << "A's server never heard of B";

  // Connect: B's row of the server choice becomes a computer of the tree.
  const uint8_t* a = reinterpret_cast<const uint8_t*>(&serverIp);
  const std::wstring address = std::to_wstring(a[0]) + L"." + std::to_wstring(a[1]) + L"." +
                               std::to_wstring(a[2]) + L"." + std::to_wstring(a[3]);
  EXPECT_TRUE(ServerChooser::Answer(address, std::to_wstring(kServerPort), [&] {
    EXPECT_TRUE(container->OnCmdMsg(ID_CONNECT_SERVER, CN_COMMAND, nullptr, nullptr));
  }));
  EXPECT_TRUE(ServerChooser::chosen);
  CWorkspaceModel& m = container->Model();
  const uint32_t computer = m.FindComputerItem(serverIp, serverPort);
  ASSERT_NE(computer, kTreeItemNone);

  // B's port, under B's node labelled with its server's name, scanned and received.
  uint32_t machine = WaitForMachine();
  ASSERT_NE(machine, kTreeItemNone);
  EXPECT_NE(m.Label(computer).find(L"(" + address + L")"), std::wstring::npos) << m.Label(computer);
  EXPECT_EQ(TreeText(container->TreeItemOf(m.GetPortOfItem(machine))), L"COM" + std::to_wstring(com));
  ExpectMachineEqualsSimulator(machine);

  machine = ReceiveByCommandAndBySelection(machine);
  ASSERT_NE(machine, kTreeItemNone);
  SendAnEditedPartByLeavingAndByCommand(machine);
}

}  // namespace
