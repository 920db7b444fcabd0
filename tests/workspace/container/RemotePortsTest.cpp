// The workspace window in computer A of the namespace test (see
// tests/server/netns/run_netns.sh), with the simulated machine on a COM port
// of computer B: Connect chooses B's server in the server choice, B's port
// shows under B's computer node and its scan receives the machine through
// A's server process and B's. The machine is read again by Receive and by
// selecting it once it is marked as not current; an edited part is sent by
// leaving it and by Send. Each time the simulator's blocks equal the records.
// Disconnect removes B's node and its entry in the profile file.
#include "tests/workspace/container/ServerPortsFixture.h"

#include <fstream>
#include <sstream>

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
  std::wstring Address() const {
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&serverIp);
    return std::to_wstring(a[0]) + L"." + std::to_wstring(a[1]) + L"." + std::to_wstring(a[2]) + L"." +
           std::to_wstring(a[3]);
  }
  // Connect: B's row of the server choice becomes a computer of the tree.
  uint32_t ConnectToB() {
    EXPECT_TRUE(ServerChooser::Answer(Address(), std::to_wstring(kServerPort), [&] {
      EXPECT_TRUE(container->OnCmdMsg(ID_CONNECT_SERVER, CN_COMMAND, nullptr, nullptr));
    }));
    EXPECT_TRUE(ServerChooser::chosen);
    return container->Model().FindComputerItem(serverIp, serverPort);
  }
  // The values of the profile file's "HOSTn" keys of section "Ports", read
  // as the file's text holds them, without the program's profile code.
  std::vector<std::wstring> HostEntriesInFile() const {
    std::ifstream in(std::string(folder.begin(), folder.end()) + "user.INI", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::wstring> hosts;
    std::string line, section;
    while (std::getline(text, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
        section = line.substr(1, line.size() - 2);
      } else if (section == "Ports" && line.compare(0, 4, "HOST") == 0 &&
                 line.find('=') != std::string::npos) {
        const std::string value = line.substr(line.find('=') + 1);
        hosts.push_back(Wide(value));
      }
    }
    return hosts;
  }
  // The texts of the workplace's children in the tree control.
  std::vector<std::wstring> TopTexts() const {
    std::vector<std::wstring> out;
    HWND tree = container->Tree();
    for (HTREEITEM c = TreeView_GetChild(tree, TreeView_GetRoot(tree)); c;
         c = TreeView_GetNextSibling(tree, c))
      out.push_back(TreeText(c));
    return out;
  }
};

TEST_F(RemotePorts, AMachineOfAnotherComputerIsReceivedEditedAndSent) {
  new CZ4ToolClient;  // A's server process, on its well-known pipe
  ASSERT_TRUE(CZ4ToolClient::Global()->IsLinked() || CZ4ToolClient::Global()->Connect());
  OpenContainer();
  ASSERT_TRUE(SwitchListsServer(serverIp, serverPort)) << "A's server never heard of B";

  const std::wstring address = Address();
  const uint32_t computer = ConnectToB();
  ASSERT_NE(computer, kTreeItemNone);
  CWorkspaceModel& m = container->Model();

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

// B, connected and then remembered over a restart of the window, is
// disconnected from its port's machine: its node, its port's task and its
// entry in the profile file go at once, the polls that follow do not bring
// it back, and the next start knows no computer.
TEST_F(RemotePorts, DisconnectRemovesTheComputerAndItsProfileEntry) {
  new CZ4ToolClient;  // A's server process, on its well-known pipe
  ASSERT_TRUE(CZ4ToolClient::Global()->IsLinked() || CZ4ToolClient::Global()->Connect());
  OpenContainer();
  ASSERT_TRUE(SwitchListsServer(serverIp, serverPort)) << "A's server never heard of B";
  ASSERT_NE(ConnectToB(), kTreeItemNone);
  ASSERT_NE(WaitForMachine(), kTreeItemNone);
  const std::wstring entry = Address() + L":" + std::to_wstring(kServerPort);
  container->DestroyWindow();
  container = nullptr;
  EXPECT_EQ(HostEntriesInFile(), std::vector<std::wstring>{entry});

  OpenContainer();
  CWorkspaceModel& m = container->Model();
  ASSERT_NE(m.FindComputerItem(serverIp, serverPort), kTreeItemNone) << "B is not read back from the profile";
  const uint32_t machine = WaitForMachine();
  ASSERT_NE(machine, kTreeItemNone);
  EXPECT_EQ(container->PortThreadCount(), 1u);
  ASSERT_TRUE(container->SelectItem(machine));
  ASSERT_TRUE(Enabled(ID_DISCONNECT_SERVER));
  Command(ID_DISCONNECT_SERVER);
  EXPECT_EQ(m.FindComputerItem(serverIp, serverPort), kTreeItemNone);
  for (const std::wstring& text : TopTexts()) EXPECT_EQ(text.find(Address()), std::wstring::npos) << text;
  EXPECT_EQ(container->PortThreadCount(), 0u);
  EXPECT_TRUE(HostEntriesInFile().empty());

  PumpUntil([] { return false; }, 9000);
  EXPECT_EQ(m.FindComputerItem(serverIp, serverPort), kTreeItemNone);
  container->DestroyWindow();
  container = nullptr;
  EXPECT_TRUE(HostEntriesInFile().empty());
  OpenContainer();
  CWorkspaceModel& again = container->Model();
  for (uint32_t c : again.Children(again.Workplace()))
    EXPECT_NE(again.Flags(c), itemflags::kComputerItem) << again.Label(c);
}

}  // namespace
