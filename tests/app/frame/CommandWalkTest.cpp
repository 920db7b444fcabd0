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
#include "server/switch/SwitchServerObject.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/server/InProcessSwitch.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/ItemFlags.h"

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

  uint32_t ThisComputer() {
    for (uint32_t c : Model().Children(Model().Workplace()))
      if (Model().Flags(c) == kComputerItem) return c;
    return kTreeItemNone;
  }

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
      {"machine", machine, {ID_RECEIVE, ID_EXPORT}},
      {"group", group, {}},
      {"part", part, {ID_RECEIVE, ID_SEND, ID_EXPORT, ID_EDIT_COPY}},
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
    std::vector<UINT> contextIds;
    CollectIds(context, contextIds);
    for (UINT id : s.enabled) {
      if (std::find(contextIds.begin(), contextIds.end(), id) != contextIds.end())
        EXPECT_TRUE(enabled.count(id)) << "context menu: " << id << " greyed";
      if (std::find(mainIds.begin(), mainIds.end(), id) != mainIds.end())
        EXPECT_TRUE(inMain.count(id)) << "main menu: " << id << " greyed";
    }
    EXPECT_FALSE(enabled.count(kNeverEnabled));
    // This computer's node is never removed: Disconnect is offered for the
    // computers added by Connect only.
    if (Model().GetComputerOfItem(s.item) == computer) EXPECT_FALSE(inMain.count(ID_DISCONNECT_SERVER));
    DestroyMenu(context);
  }
  // Every command offered anywhere has a handler in some state.
  for (UINT id : offered)
    if (id != kNeverEnabled) EXPECT_TRUE(handled.count(id)) << "no handler for " << id;
}

}  // namespace
