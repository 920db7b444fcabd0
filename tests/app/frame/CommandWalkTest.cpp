// Every command the user meets in the main window, walked in the states that
// show it: the main menu, the tool bar and the tree's context menu of each
// kind of item (computer, port, machine, group, part, the pools and the
// lists). The program's application object and main frame run in this
// process over the real switch and server object, with the simulated machine
// on a COM port; every command id offered must reach a handler through the
// frame's own routing in some state, and the update pass the frame runs
// before a menu opens must enable what each state allows.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/frame/MainFrame.h"
#include "app/shell/Z4ToolApp.h"
#include "devicelink/client/Z4ToolClient.h"
#include "foundation/profile/DataPaths.h"
#include "resources/ids/frame.h"
#include "resources/ids/treemenus.h"
#include "server/switch/NetSwitch.h"
#include "server/switch/SwitchServerObject.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/server/InProcessSwitch.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/ItemFlags.h"
#include "workspace/model/MachineImage.h"
#include "workspace/model/MachineItems.h"

namespace {

using namespace itemflags;

// "Receive Orbit data file..." is offered but never enabled.
constexpr UINT kNeverEnabled = 34052;

using wintest::PumpUntil;

ISwitchServerObject* MakeObject() {
  return new CSwitchServerObject;
}

// The command items of a menu and its popups.
void CollectIds(HMENU menu, std::vector<UINT>& ids) {
  for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      CollectIds(sub, ids);
      continue;
    }
    UINT id = GetMenuItemID(menu, i);
    if (id != 0 && id != UINT(-1)) ids.push_back(id);
  }
}

// The menu's items as the frame leaves them after its update pass, which
// the frame runs for every popup before the popup opens.
std::set<UINT> EnabledAfterUpdate(CWnd* frame, HMENU menu) {
  std::set<UINT> enabled;
  for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      std::set<UINT> inner = EnabledAfterUpdate(frame, sub);
      enabled.insert(inner.begin(), inner.end());
    }
  }
  frame->SendMessage(WM_INITMENUPOPUP, WPARAM(menu), 0);
  for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
    UINT id = GetMenuItemID(menu, i);
    if (id == 0 || id == UINT(-1)) continue;
    if (!(GetMenuState(menu, i, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED))) enabled.insert(id);
  }
  return enabled;
}

// A free TCP port of a loopback address (network byte order).
uint16_t FreePort(uint32_t address) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = address;
  int length = sizeof a;
  uint16_t port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  closesocket(s);
  return port;
}

class CommandWalk : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    com = z4sim::ComNumber();
    if (!com) return;
    const std::string folder = z4test::ScratchDir() + "\\program";
    CreateDirectoryA(folder.c_str(), nullptr);
    z4::SetProgramFolderOverride(std::wstring(folder.begin(), folder.end()));
    app = new z4::CZ4ToolApp;  // lives to the end of the process, as the program's
    DeleteFileW(app->Profile().Path().c_str());
    // The simulator's port is shown; every other port is known and closed,
    // so the window opens no line of another suite.
    for (unsigned n = 1; n < 100; ++n)
      app->Profile().WriteInt(L"Ports", (L"COM" + std::to_wstring(n)).c_str(), n == com ? 41 : 40);
    server = new switchtest::CInProcessSwitch(L"Walk");
    if (!server->Start(MakeObject)) return;
    app->SetMainWindowFactory(&z4::CreateMainFrame);
    if (!app->CreateMainWindow()) return;
    frame = static_cast<z4::CMainFrame*>(app->m_pMainWnd);
    container = dynamic_cast<CWorkspaceContainer*>(frame->Workspace());
  }

  void SetUp() override {
    if (!com) GTEST_SKIP() << "not run with the simulator";
    ASSERT_TRUE(server->Started());
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(container, nullptr);
  }

  CWorkspaceModel& Model() { return container->Model(); }

  uint32_t ThisComputer() { return Model().FindComputerItem(0xFFFFFFFF, 0); }

  // The simulator's machine once it is received: neither busy nor still to be read.
  uint32_t Machine() {
    const uint32_t computer = ThisComputer();
    uint32_t port = computer == kTreeItemNone ? kTreeItemNone : Model().FindPortItem(computer, com);
    if (port == kTreeItemNone) return kTreeItemNone;
    for (uint32_t c : Model().Children(port)) {
      uint32_t f = Model().Flags(c);
      if (KindOf(f) == kDevice && !(f & (kBusy | kNotCurrent))) return c;
    }
    return kTreeItemNone;
  }

  uint32_t FirstChildOfKind(uint32_t parent, uint32_t kind) {
    for (uint32_t c : Model().Children(parent))
      if (KindOf(Model().Flags(c)) == kind) return c;
    return kTreeItemNone;
  }

  // The ids of the tool bar's buttons.
  std::vector<UINT> ToolBarIds() {
    std::vector<UINT> ids;
    CToolBar& bar = frame->ToolBar();
    int n = int(bar.SendMessage(TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      TBBUTTON b{};
      if (bar.SendMessage(TB_GETBUTTON, i, LPARAM(&b)) && !(b.fsStyle & TBSTYLE_SEP) && b.idCommand)
        ids.push_back(UINT(b.idCommand));
    }
    return ids;
  }

  // The tool bar's buttons the frame's update pass leaves enabled, as it
  // updates them when the program is idle.
  std::set<UINT> EnabledOnToolBar() {
    std::set<UINT> enabled;
    CToolBar& bar = frame->ToolBar();
    bar.OnUpdateCmdUI(frame, TRUE);
    for (UINT id : ToolBarIds())
      if (bar.SendMessage(TB_ISBUTTONENABLED, id, 0)) enabled.insert(id);
    return enabled;
  }

  // Whether the frame's routing finds a handler: asked as the class library
  // asks, which runs nothing.
  bool Handled(UINT id) {
    AFX_CMDHANDLERINFO info{};
    return frame->OnCmdMsg(id, CN_COMMAND, nullptr, &info) != FALSE;
  }

  static inline unsigned com = 0;
  static inline z4::CZ4ToolApp* app = nullptr;
  static inline switchtest::CInProcessSwitch* server = nullptr;
  static inline z4::CMainFrame* frame = nullptr;
  static inline CWorkspaceContainer* container = nullptr;
};

TEST_F(CommandWalk, EveryCommandHasAHandlerAndTheStateEnablesItsCommands) {
  ASSERT_TRUE(PumpUntil([&] { return Machine() != kTreeItemNone; }, 180000)) << "the machine is received";
  const uint32_t computer = ThisComputer(), machine = Machine();
  const uint32_t port = Model().GetPortOfItem(machine);
  const uint32_t group = FirstChildOfKind(machine, kGroup);
  const uint32_t part = group == kTreeItemNone ? kTreeItemNone : FirstChildOfKind(group, kPart);
  ASSERT_NE(part, kTreeItemNone);
  const UINT comItem = ID_COM_PORT_BASE + com;

  // The machine's copy in the Z4 pool with one part renamed: the port's
  // part differs from its companion, and the copy carries difference marks.
  std::vector<uint8_t> image(machineimage::kSize);
  ASSERT_TRUE(BuildDeviceImage(Model(), machine, image.data()));
  const uint32_t poolTop = Model().FindRoot(kDevicePool);
  const uint32_t poolCopy = UpdateDeviceFromImage(Model(), image.data(), poolTop, kDevicePool, 0x38000000,
                                                  0x38000000, 0x38000000, 0x38000000, kTreeInsertLast);
  ASSERT_NE(poolCopy, kTreeItemNone);
  container->ShowSubtree(poolTop);
  unsigned bank = 0, groupOf = 0, number = 0;
  ASSERT_TRUE(Model().GetPartPosition(part, &bank, &groupOf, &number));
  const uint32_t poolPart = Model().FindPart(poolCopy, bank, groupOf, number);
  ASSERT_NE(poolPart, kTreeItemNone);
  PartRecord renamed{};
  uint32_t partFlags = 0;
  ASSERT_TRUE(Model().GetPartRecord(poolPart, renamed, &partFlags, nullptr, true));
  std::memcpy(renamed.record.bytes + 176, "POOL COPY           ", 20);
  ASSERT_EQ(Model().Store().SetItemData(poolPart, partFlags, sizeof renamed, &renamed), 1);
  Model().CompareWithCompanion(poolCopy);
  ASSERT_TRUE(Model().HasDifferenceMarks(poolCopy));
  // The port's machine gets its new marks; the walk goes on once it is idle.
  PumpUntil([] { return false; }, 300);
  ASSERT_TRUE(PumpUntil([&] { return !(Model().Flags(machine) & kBusy); }, 60000));

  // Another computer: a second switch with the real server object on a
  // loopback address of its own, connected as Connect would; its ports are
  // known and closed, so that it opens none of this computer's lines.
  const uint32_t remoteIp = htonl(0x7F000002);  // 127.0.0.2
  const uint16_t remotePort = FreePort(remoteIp);
  ASSERT_NE(remotePort, 0);
  const std::wstring remoteKey = L"@127.0.0.2:" + std::to_wstring(remotePort);
  for (unsigned n = 1; n < 100; ++n)
    app->Profile().WriteInt(L"Ports", (L"COM" + std::to_wstring(n) + remoteKey).c_str(), 40);
  SwitchOptions o;
  o.pipeName = L"\\\\.\\Pipe\\Z4TEST_WalkRemote_" + std::to_wstring(GetCurrentProcessId()) + L"_";
  o.port = remotePort;
  o.tcpAddress = remoteIp;
  o.firewallEntries = false;
  o.serverObject = MakeObject;
  auto remoteSwitch = std::make_unique<CNetSwitch>(o);
  ASSERT_TRUE(remoteSwitch->Started());
  const uint32_t remote = container->AddComputer(remoteIp, remotePort);
  ASSERT_NE(remote, kTreeItemNone);
  auto remoteRecord = [&] {
    return reinterpret_cast<const ComputerRecord*>(Model().Store().Payload(remote));
  };
  ASSERT_TRUE(PumpUntil([&] { return remoteRecord() && remoteRecord()->connected; }, 60000))
      << "the other computer's server registers the program";

  std::vector<UINT> mainIds;
  CollectIds(frame->GetMenu()->m_hMenu, mainIds);
  ASSERT_GT(mainIds.size(), 40u);
  const std::vector<UINT> barIds = ToolBarIds();
  ASSERT_GT(barIds.size(), 5u);

  // Each state: the item the user selects, and commands its context menu
  // and the main menu must offer enabled there.
  struct State {
    const char* name;
    uint32_t item;
    std::vector<UINT> enabled;
  } states[] = {
      {"this computer",
       computer,
       {ID_FIND_ALL_DEVICES, ID_OFFLINE_MODE, comItem, ID_RESCAN_PORTS, ID_CONNECT_SERVER}},
      {"port", port, {ID_RESCAN_PORTS, 34050, 34063, 34061, 34005, 34034, 34049}},
      {"another computer",
       remote,
       {ID_DISCONNECT_SERVER, ID_FIND_ALL_DEVICES, ID_OFFLINE_MODE, ID_CONNECT_SERVER}},
      {"machine", machine, {ID_RECEIVE, ID_SEND, ID_EXPORT, ID_EDIT_COPY}},
      {"group", group, {}},
      // The port's part differs from its copy in the Z4 pool: the sheet marks
      // the difference, and Apply offers to store it there.
      {"part", part, {ID_RECEIVE, ID_SEND, ID_EXPORT, ID_EDIT_COPY, ID_AUTO_NAME, ID_APPLY}},
      {"machine of the Z4 pool", poolCopy, {ID_MARK_UNCHANGED, ID_EXPORT, ID_EDIT_COPY}},
      {"alarm list", Model().FindAlarmList(machine), {ID_RECEIVE}},
      {"measure list", Model().FindMeasureList(machine), {ID_RECEIVE, ID_CONTINUOUS_MEASURING}},
      {"device pool", Model().FindRoot(kDevicePool), {ID_NEW_FOLDER, ID_IMPORT, ID_EXPORT}},
      {"part pool", Model().FindRoot(kPartPool), {ID_NEW_FOLDER, ID_EXPORT}},
      {"gas list", Model().FindRoot(kGasList), {ID_EXPORT}},
      {"material list", Model().FindRoot(kMaterialList), {}},
      {"activity protocol", Model().FindRoot(kActivityProtocol), {}},
      {"surveillance log", Model().FindRoot(kSurveillanceLog), {ID_EXPORT}},
      {"recycle bin", Model().FindRoot(kRecycleBin), {}},
  };
  std::set<UINT> offered, handled;
  for (const State& s : states) {
    SCOPED_TRACE(s.name);
    ASSERT_NE(s.item, kTreeItemNone);
    ASSERT_TRUE(container->SelectItem(s.item));
    ::SetFocus(container->Tree());  // as after a click on the item
    PumpUntil([] { return false; }, 100);
    HMENU context = container->BuildContextMenu(container->FocusedItem());
    ASSERT_TRUE(context);
    std::vector<UINT> ids = mainIds;
    ids.insert(ids.end(), barIds.begin(), barIds.end());
    CollectIds(context, ids);
    // Asked with the tree focused, and with the right pane focused as after
    // a click into it: the sheet's own commands (Undo, Redo) are the pane's.
    offered.insert(ids.begin(), ids.end());
    for (UINT id : ids)
      if (Handled(id)) handled.insert(id);
    if (CWnd* pane = container->View(); pane && pane->m_hWnd) {
      ::SetFocus(pane->m_hWnd);
      for (UINT id : ids)
        if (Handled(id)) handled.insert(id);
      ::SetFocus(container->Tree());
    }

    std::set<UINT> enabled = EnabledAfterUpdate(frame, GetSubMenu(context, 0));
    std::set<UINT> inMain = EnabledAfterUpdate(frame, frame->GetMenu()->m_hMenu);
    std::set<UINT> onBar = EnabledOnToolBar();
    std::vector<UINT> contextIds;
    CollectIds(context, contextIds);
    for (UINT id : s.enabled) {
      bool shown = false;
      if (std::find(contextIds.begin(), contextIds.end(), id) != contextIds.end()) {
        shown = true;
        EXPECT_TRUE(enabled.count(id)) << "context menu: " << id << " greyed";
      }
      if (std::find(mainIds.begin(), mainIds.end(), id) != mainIds.end()) {
        shown = true;
        EXPECT_TRUE(inMain.count(id)) << "main menu: " << id << " greyed";
      }
      if (std::find(barIds.begin(), barIds.end(), id) != barIds.end()) {
        shown = true;
        EXPECT_TRUE(onBar.count(id)) << "tool bar: " << id << " greyed";
      }
      EXPECT_TRUE(shown) << id << " is offered nowhere";
    }
    EXPECT_FALSE(enabled.count(kNeverEnabled));
    // This computer's node is never removed: Disconnect is offered for the
    // computers added by Connect only.
    if (Model().GetComputerOfItem(s.item) == computer) {
      EXPECT_FALSE(inMain.count(ID_DISCONNECT_SERVER));
    }
    DestroyMenu(context);
  }
  // Every command offered anywhere has a handler in some state.
  for (UINT id : offered) {
    if (id != kNeverEnabled) {
      EXPECT_TRUE(handled.count(id)) << "no handler for " << id;
    }
  }
  // Disconnect, asked for on the other computer, removes it.
  ASSERT_TRUE(container->SelectItem(remote));
  ::SetFocus(container->Tree());
  frame->SendMessage(WM_COMMAND, ID_DISCONNECT_SERVER, 0);
  EXPECT_EQ(Model().FindComputerItem(remoteIp, remotePort), kTreeItemNone);
}

}  // namespace
