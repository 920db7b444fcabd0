// The computer menu against the real server and the simulated machine: a
// port left closed (as a first initialisation that failed leaves it, value
// 40) is offered by its "COMn" item, which brings it back with its machine;
// "&Offline mode" closes every port of the computer and marks them closed.
// (Find all opens every port of the prefix, other suites' lines among them:
// it is shown against a stand-in server in ProfileComputersTest.cpp.)
#include "resources/ids/treemenus.h"
#include "tests/workspace/container/ServerPortsFixture.h"

namespace {

// The shared fixture under a suite name of this file's own.
class ComputerMenu : public ServerPorts {};

struct MenuState {
  bool enabled = false;
  int checked = 0;
};

MenuState StateOf(CWorkspaceContainer* container, UINT id) {
  CTestCmdUI ui;
  ui.m_nID = id;
  EXPECT_TRUE(container->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
  return {ui.m_bEnabled != FALSE, ui.m_nCheck};
}

TEST_F(ComputerMenu, BringsBackAClosedPortAndClosesThemAll) {
  profile.WriteInt(L"Ports", PortKey(com).c_str(), 40);
  ASSERT_TRUE(StartServer());
  new CZ4ToolClient;
  OpenContainer();
  CWorkspaceModel& m = container->Model();
  const uint32_t computer = ThisComputer();
  ASSERT_NE(computer, kTreeItemNone);
  auto record = [&] { return reinterpret_cast<const ComputerRecord*>(m.Store().Payload(computer)); };
  ASSERT_TRUE(PumpUntil([&] { return record()->connected && (record()->ports[com] & 0x01); }, 60000));
  const UINT comItem = ID_COM_PORT_BASE + com;
  // The closed port stays away, and its item of the computer's menu is
  // enabled and unchecked.
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(m.FindPortItem(computer, com), kTreeItemNone);
  ASSERT_TRUE(container->SelectItem(computer));
  MenuState state = StateOf(container, comItem);
  EXPECT_TRUE(state.enabled);
  EXPECT_EQ(state.checked, 0);
  // A port the server does not have is not offered.
  const unsigned missing = com == 98 ? 97 : 98;
  if (!(record()->ports[missing] & 0x01)) {
    EXPECT_FALSE(StateOf(container, ID_COM_PORT_BASE + missing).enabled);
  }

  // Its item brings it back, with the machine on it.
  Command(comItem);
  EXPECT_NE(m.FindPortItem(computer, com), kTreeItemNone);
  uint32_t machine = WaitForMachine();
  ASSERT_NE(machine, kTreeItemNone);
  ExpectMachineEqualsSimulator(machine);
  EXPECT_EQ(StateOf(container, comItem).checked, 1);
  EXPECT_EQ(profile.GetInt(L"Ports", PortKey(com).c_str(), -1) & 1, 1);

  // Offline mode closes every port and marks it closed.
  ASSERT_TRUE(container->SelectItem(computer));
  EXPECT_EQ(StateOf(container, ID_OFFLINE_MODE).checked, 0);
  Command(ID_OFFLINE_MODE);
  EXPECT_TRUE(m.Children(computer).empty());
  EXPECT_EQ(container->PortThreadCount(), 0u);
  EXPECT_EQ(profile.GetInt(L"Ports", PortKey(com).c_str(), -1), 40);
  EXPECT_EQ(StateOf(container, ID_OFFLINE_MODE).checked, 1);
  EXPECT_EQ(StateOf(container, comItem).checked, 0);
  // The polls that follow leave it closed.
  PumpUntil([] { return false; }, 9000);
  EXPECT_EQ(m.FindPortItem(computer, com), kTreeItemNone);
}

}  // namespace
