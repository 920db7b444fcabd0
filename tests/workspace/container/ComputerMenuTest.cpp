// The computer menu against the real server and the simulated machine: a
// port left closed (as a first initialisation that failed leaves it, value
// 40) is offered by its "COMn" item, which brings it back with its machine;
// "&Offline mode" closes every port of the computer and marks them closed.
// Find all shows every port the server has, each opened as new: a closed
// one comes back, a shown one is opened anew. It opens every port of the
// computer, so its cases run on a computer whose only port is the
// simulator's (FindAll, see CMakeLists.txt).
#include "resources/ids/treemenus.h"
#include "tests/workspace/container/ServerPortsFixture.h"

namespace {

// The shared fixture, over a profile that marks the simulator's port closed.
class ClosedPort : public ServerPorts {
 protected:
  const ComputerRecord* Record(uint32_t computer) {
    return reinterpret_cast<const ComputerRecord*>(container->Model().Store().Payload(computer));
  }
  // The server, the client and the window, the port's profile value 40 (as
  // a first initialisation that failed leaves it); this computer once its
  // server has told the ports, else kTreeItemNone.
  uint32_t OpenWithThePortClosed() {
    profile.WriteInt(L"Ports", PortKey(com).c_str(), 40);
    if (!StartServer()) return kTreeItemNone;
    new CZ4ToolClient;
    OpenContainer();
    const uint32_t computer = container ? ThisComputer() : kTreeItemNone;
    if (computer == kTreeItemNone) return computer;
    const bool told = PumpUntil(
        [&] {
          const ComputerRecord* r = Record(computer);
          return r->connected && (r->ports[com] & 0x01) && !r->thread;
        },
        60000);
    return told ? computer : kTreeItemNone;
  }
};
// Under suite names of this file's own.
class ComputerMenu : public ClosedPort {};
class FindAll : public ClosedPort {};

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
  const uint32_t computer = OpenWithThePortClosed();
  ASSERT_NE(computer, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  auto record = [&] { return Record(computer); };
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

TEST_F(FindAll, ShowsEveryPortOfTheServerAndOpensEachAsNew) {
  const uint32_t computer = OpenWithThePortClosed();
  ASSERT_NE(computer, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  // Find all opens them all: nothing but the simulator may be behind them.
  const std::vector<std::wstring> serverPorts = ServerPortTexts();
  ASSERT_EQ(serverPorts, std::vector<std::wstring>{L"COM" + std::to_wstring(com)})
      << "this computer has serial ports besides the simulator's";
  PumpUntil([] { return false; }, 300);
  EXPECT_TRUE(PortTexts().empty());

  // Every port of the server is shown and opened as new: the closed one
  // comes back with its machine, and the profile marks it shown.
  ASSERT_TRUE(container->SelectItem(computer));
  ASSERT_TRUE(Enabled(ID_FIND_ALL_DEVICES));
  Command(ID_FIND_ALL_DEVICES);
  EXPECT_TRUE(PumpUntil([&] { return PortTexts() == serverPorts; }, 30000));
  ASSERT_NE(m.FindPortItem(computer, com), kTreeItemNone);
  uint32_t machine = WaitForMachine();
  ASSERT_NE(machine, kTreeItemNone);
  ExpectMachineEqualsSimulator(machine);
  EXPECT_EQ(profile.GetInt(L"Ports", PortKey(com).c_str(), -1), 41);

  // Asked again with the port shown: it is opened anew, its machine
  // received again.
  const std::wstring initialised = L"COM" + std::to_wstring(com) + L" successfully initialized";
  const size_t openings = LogLines(initialised).size();
  EXPECT_GE(openings, 1u);
  ASSERT_TRUE(container->SelectItem(machine));
  ASSERT_TRUE(Enabled(ID_FIND_ALL_DEVICES));
  Command(ID_FIND_ALL_DEVICES);
  EXPECT_TRUE(PumpUntil([&] { return LogLines(initialised).size() > openings; }, 60000));
  EXPECT_EQ(PortTexts(), serverPorts);
  machine = WaitForMachine();
  ASSERT_NE(machine, kTreeItemNone);
  ExpectMachineEqualsSimulator(machine);
  EXPECT_EQ(container->PortThreadCount(), serverPorts.size());
}

}  // namespace
