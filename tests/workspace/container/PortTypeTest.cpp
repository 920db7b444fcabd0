// The port types of the port menu against the real server and the simulated
// machine or machine network. The port takes the type that its server opened
// it as: on a machine network the chosen "Z4 Network" stays, over a rescan
// too, and offers its node selection; on a single machine the server finds
// the machine instead, and the port keeps the type it was found as.
#include "resources/ids/frame.h"
#include "resources/ids/treemenus.h"
#include "tests/workspace/container/ServerPortsFixture.h"

namespace {

constexpr UINT kNetworkType = 34034, kUsbType = 34005;

class PortType : public ServerPorts {
 protected:
  struct State {
    bool enabled = false;
    int checked = 0;
  };
  State StateOf(UINT id) {
    CTestCmdUI ui;
    ui.m_nID = id;
    EXPECT_TRUE(container->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
    return {ui.m_bEnabled != FALSE, ui.m_nCheck};
  }
  uint32_t Port() { return container->Model().FindPort(serverIp, serverPort, com); }
  uint32_t TypeOf(uint32_t port) {
    PortRecord rec{};
    return port == kTreeItemNone || container->Model().GetPortOfItem(port, &rec) == kTreeItemNone
               ? 0
               : rec.portType;
  }
  int ProfileType() { return profile.GetInt(L"Ports", (PortKey(com) + L"Z4Type").c_str(), -1); }
  size_t Initialised() {
    return LogLines(L"COM" + std::to_wstring(com) + L" successfully initialized").size();
  }
  // The port opened by the window, its initialisation over.
  uint32_t OpenedPort() {
    uint32_t port = kTreeItemNone;
    PumpUntil(
        [&] {
          port = Port();
          return port != kTreeItemNone && Initialised() > 0 && IsWindowEnabled(container->m_hWnd);
        },
        120000);
    return port;
  }
  // Runs a port command on the port and waits for the initialisation it starts.
  uint32_t Choose(uint32_t port, UINT id) {
    const size_t before = Initialised();
    EXPECT_TRUE(container->SelectItem(port));
    EXPECT_TRUE(StateOf(id).enabled) << id;
    Command(id);
    EXPECT_TRUE(
        PumpUntil([&] { return Initialised() > before && IsWindowEnabled(container->m_hWnd); }, 120000))
        << id;
    return Port();
  }
};

TEST_F(PortType, ANetworkChosenStaysANetworkAndOffersItsNodeSelection) {
  const char* lines = getenv("Z4SIM_LINES_COM");
  if (!lines) GTEST_SKIP() << "not run with a simulated device network";
  Z4_COM::SetLineSidePortFor(com, unsigned(atoi(lines)));
  // The port known as a single machine, as a first guess leaves it.
  profile.WriteInt(L"Ports", (PortKey(com) + L"Z4Type").c_str(), 2);
  HWND status = MakeStatusTarget();
  ASSERT_TRUE(StartServer());
  new CZ4ToolClient;
  OpenContainer();
  uint32_t port = OpenedPort();
  ASSERT_NE(port, kTreeItemNone);

  g_statusTexts.clear();
  port = Choose(port, kNetworkType);
  ASSERT_NE(port, kTreeItemNone);
  EXPECT_EQ(TypeOf(port), 3u);
  EXPECT_EQ(ProfileType(), 3);
  ASSERT_TRUE(container->SelectItem(port));
  EXPECT_EQ(StateOf(kNetworkType).checked, 1);
  EXPECT_TRUE(StateOf(CWorkspaceContainer::kNetConfigCommand).enabled);
  // No node is selected yet: the status bar says where to select them.
  const std::wstring ask = L"Please select at least one Z4 in \"Configuration->Z4 Net  config...\"";
  EXPECT_NE(std::find(g_statusTexts.begin(), g_statusTexts.end(), ask), g_statusTexts.end());

  // A rescan opens it as the network again.
  port = Choose(port, ID_RESCAN_PORTS);
  EXPECT_EQ(TypeOf(port), 3u);
  EXPECT_EQ(ProfileType(), 3);
  ASSERT_TRUE(container->SelectItem(port));
  EXPECT_TRUE(StateOf(CWorkspaceContainer::kNetConfigCommand).enabled);
  DestroyWindow(status);
}

TEST_F(PortType, ANetworkChosenOnASingleMachineFindsTheMachine) {
  if (getenv("Z4SIM_LINES_COM")) GTEST_SKIP() << "run with a simulated device network";
  uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  uint32_t port = Port();
  const uint32_t found = TypeOf(port);
  ASSERT_NE(found, 0u);
  ASSERT_NE(found, 3u);

  // The server finds no network on the line but the machine: the port is
  // what the server opened, and so is the type the next opening asks for.
  port = Choose(port, kNetworkType);
  ASSERT_NE(port, kTreeItemNone);
  EXPECT_EQ(TypeOf(port), found);
  EXPECT_EQ(ProfileType(), int(found));
  ASSERT_TRUE(container->SelectItem(port));
  EXPECT_EQ(StateOf(kNetworkType).checked, 0);
  EXPECT_FALSE(StateOf(CWorkspaceContainer::kNetConfigCommand).enabled);
  if (found == 7) EXPECT_EQ(StateOf(kUsbType).checked, 1);
  EXPECT_NE(WaitForMachine(), kTreeItemNone) << "the machine is found again";
}

}  // namespace
