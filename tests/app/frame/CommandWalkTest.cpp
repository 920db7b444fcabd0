// Every command the user meets in the main window, walked in the states that
// show it: the main menu, the tool bar and the tree's context menu of each
// kind of item (computer, port, machine, group, part, the pools and the
// lists). The program's application object and main frame run in this
// process over the real switch and server object, with the simulated machine
// on a COM port; every command id offered must reach a handler through the
// frame's own routing in some state, and the update pass the frame runs
// before a menu opens must enable what each state allows; in a table of
// states every command is enabled and checked exactly as the commands' rules
// give it, the disabled side as well. The lower pane's command, which no
// menu carries, shows and hides its pane.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/frame/MainFrame.h"
#include "app/shell/Z4ToolApp.h"
#include "devicelink/client/Z4ToolClient.h"
#include "foundation/lists/ListWnd.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/frame.h"
#include "resources/ids/treemenus.h"
#include "server/switch/NetSwitch.h"
#include "server/switch/SwitchServerObject.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/server/InProcessSwitch.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"
#include "tests/workspace/views/win/MeasureFixtures.h"
#include "welddata/view/SchweissView.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/ItemFlags.h"
#include "workspace/model/MachineImage.h"
#include "workspace/model/MachineItems.h"
#include "workspace/model/Records.h"
#include "workspace/views/win/MeasureWnd.h"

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

// A command's state as an update pass leaves it; check -1: none set (or,
// in the table, none to compare).
struct CommandState {
  bool enabled = false;
  int check = -1;
  bool operator==(const CommandState&) const = default;
};

CommandState Updated(CWnd* frame, UINT id) {
  CTestCmdUI ui;
  ui.m_nID = id;
  ui.DoUpdate(frame, TRUE);  // as for a menu item
  return {ui.m_bEnabled != FALSE, ui.m_nCheck};
}

// What the user has before him when the frame asks for the commands' state:
// the focused item, the records of its port and computer, the right pane.
struct Seen {
  uint32_t item = kTreeItemNone, flags = 0;
  bool readOnly = false;
  const PortRecord* port = nullptr;
  bool portThread = false;  // the window runs a task thread for the port
  const ComputerRecord* computer = nullptr;
  bool computerHasChildren = false, thisComputer = false;
  uint16_t firmware = 0;  // of a focused machine: record bytes 241-242
  uint32_t model = 0;     // record bytes 255-258
  int sheetKind = -1;     // the record view's sheet; -1 without one
  bool modified = false;
  CMeasureWnd* measure = nullptr;
  bool measureChosen = false, machineInDevicePool = false;
  uint32_t contents = 0;  // what Delete takes from a list or a protocol
  bool differenceMarks = false, gasTop = false, notCurrentAtOrBelow = false, deleteAlarms = false;
};

bool Exported(const Seen& s) {
  if (s.item == kTreeItemNone || (s.flags & kPreset)) return false;
  if (s.flags && TypeOf(s.flags) == kSurveillanceLog) return true;
  if (s.measure) return s.measureChosen;
  if (!s.flags) return false;
  if (!(s.flags & (kDeviceFolder | kDevice | kPart | kAlarmList | kPartFolder)) && !s.gasTop) return false;
  // A port's machine still to be read, or with an item still to be read.
  return !((s.flags & (kDevice | kTypeMask)) == (kDevice | kComputers) && s.notCurrentAtOrBelow);
}

// The state every command of the workspace must have in what the user sees,
// written down from the table of the commands' rules.
std::vector<std::pair<UINT, CommandState>> Table(const Seen& s) {
  const uint32_t f = s.flags, kind = KindOf(f);
  const bool ro = s.readOnly, portTree = f && TypeOf(f) == kComputers;
  const uint32_t mode = s.port ? s.port->portType : 0;
  const uint8_t options = s.port ? s.port->options : 0;
  const bool connected = s.computer && s.computer->connected;
  const bool withThread = s.port && s.portThread;
  const bool reporting = mode == 3 || mode == 6;
  const bool frontPort = mode == 1 || mode == 5 || mode == 6 || mode == 7;
  const bool portMachine = (f & (kDevice | kTypeMask)) == (kDevice | kComputers);
  const bool record = s.sheetKind >= 0;
  const auto on = [](bool enabled, int check = -1) { return CommandState{enabled, check}; };
  const int computerCheck = s.computer ? int(!s.computerHasChildren) : -1;
  std::vector<std::pair<UINT, CommandState>> t = {
      {ID_OFFLINE_MODE, on(connected, computerCheck)},
      {ID_FIND_ALL_DEVICES, on(connected)},
      {ID_CONNECT_SERVER, on(true)},
      // This computer's node is never removed: Disconnect is for the
      // computers added by Connect.
      {ID_DISCONNECT_SERVER, on(s.computer && !s.thisComputer)},
      {ID_RECEIVE, on(f && !(f & kBusy) && portTree &&
                      (kind == kDevice || kind == kPart || kind == kAlarmList || kind == kMeasureList))},
      {ID_SEND, on(f && !(f & (kNotCurrent | kBusy)) && portTree &&
                   ((kind == kDevice && (f & kMayCopy)) || (kind == kPart && !ro)))},
      {34061, on(withThread, mode == 1)},
      {34050, on(withThread, mode == 2)},
      {34034, on(withThread, mode == 3)},
      {34049, on(withThread, mode == 4)},
      {34005, on(withThread, mode == 7)},
      {34063, on(withThread, mode == 5 || mode == 6)},
      {ID_RESCAN_PORTS, on(connected && s.computerHasChildren)},
      {34062, on(!ro && mode == 3, s.port ? int((options & 0x04) != 0) : -1)},
      {34042, on(!ro && mode == 3)},
      {34079, on(!ro && reporting, (options & 0x01) != 0)},
      {34080, on(!ro && reporting)},
      {34056, on(reporting, (options & 0x02) != 0)},
      {34065, on(reporting, (options & 0x08) != 0)},
      {34064, on(reporting, (options & 0x10) != 0)},
      // Nothing measures continuously during the walk.
      {ID_CONTINUOUS_MEASURING,
       on((f & (kMeasureList | kTypeMask)) == (kMeasureList | kComputers) && mode != 4, s.port ? 0 : -1)},
      {34058, on(!ro && frontPort && portMachine && s.firmware)},
      {34059, on(!ro && frontPort && portMachine && s.firmware)},
      {34043,
       on(!ro && (mode == 4 || (frontPort && portMachine && s.firmware && s.model != 57 && s.model != 121)))},
      {34007, on(!ro && frontPort && portMachine && (s.model == 55 || s.model == 56))},
      {34052, on(false)},
      {ID_VIEW_ORBIT_INFO, on(true)},
      {ID_DELETE_ALARMS, on(!ro, !ro && s.deleteAlarms)},
      {ID_IMPORT, on(!ro)},
      {ID_EXPORT, on(Exported(s))},
      {ID_SAVE_GRAPHICS, on(record ? s.sheetKind < 245 : s.measure && s.measure->HasData())},
      {ID_PRINT, on(record ? s.sheetKind != 245 : s.measure && s.measure->CanPrint())},
      {ID_NEW_Z4, on(!ro)},
      {ID_NEW_Z4X, on(!ro)},
      {ID_NEW_GAS_ALIAS, on(!ro && (f & kDefaultGas))},
      {ID_NEW_FOLDER, on(!ro && (f & (kDeviceFolder | kPartFolder)))},
      {ID_DELETE, on(f && ((!ro && (f & kMayCut)) || s.contents > 0))},
      {ID_AUTO_NAME, on(!ro && !(f & kPreset) && record && s.sheetKind != 247 && s.sheetKind != 249)},
      {ID_APPLY, on(record ? s.modified : s.measure && portTree && s.measureChosen && s.machineInDevicePool)},
      {ID_MARK_UNCHANGED, on(s.differenceMarks)},
      {ID_EDIT_COPY, on(!ro && (f & (kDevice | kPart)) && (f & (kMayCut | kMayCopy)))},
      {ID_EDIT_CUT, on(!ro && (f & (kDevice | kPart)) && (f & kMayCut))},
      {ID_EDIT_PASTE, on(false)},  // the clipboard of this computer stays empty
      {1339, on(true)},
      {ID_FONT_LARGER, on(true)},
      {ID_FONT_SMALLER, on(true)},
  };
  for (unsigned n = 1; n < 100; ++n) {
    const uint8_t bits = s.computer ? s.computer->ports[n] : 0;
    t.push_back({ID_COM_PORT_BASE + n, on(connected && (bits & 1), s.computer ? int((bits & 2) != 0) : -1)});
  }
  return t;
}

class CommandWalk : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    com = z4sim::ComNumber();
    if (!com) return;
    const std::string folder = z4test::ScratchDir() + "\\program";
    CreateDirectoryA(folder.c_str(), nullptr);
    z4::SetProgramFolderOverride(std::wstring(folder.begin(), folder.end()));
    // One default material beside the program, for the material list.
    MaterialDescriptor material{};
    std::memcpy(material.name, "FE-SG2", 6);
    material.type = 138;  // a normal material
    material.ignitionCurrent = 12;
    if (FILE* file = std::fopen((folder + "\\Z4DefMat.Bin").c_str(), "wb")) {
      std::fwrite(&material, sizeof material, 1, file);
      std::fclose(file);
    }
    app = new z4::CZ4ToolApp;  // lives to the end of the process, as the program's
    DeleteFileW(app->Profile().Path().c_str());
    // The simulator's port is shown; every other port is known and closed,
    // so the window opens no line of another suite.
    for (unsigned n = 1; n < 100; ++n)
      app->Profile().WriteInt(L"Ports", (L"COM" + std::to_wstring(n)).c_str(), n == com ? 41 : 40);
    server = new switchtest::CInProcessSwitch(L"Walk");
    if (!server->Start(MakeObject)) return;
    app->SetMainWindowFactory(&z4::CreateMainFrame);
    app->GetDefaultMaterials();  // read at start, before the window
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

  // The machine's copy in the Z4 pool with one part renamed: the port's
  // part differs from its companion, and the copy carries difference marks.
  // Made once; kTreeItemNone when it could not be made.
  uint32_t PoolCopy(uint32_t machine) {
    if (poolMachine != kTreeItemNone && Model().Store().Exists(poolMachine)) return poolMachine;
    std::vector<uint8_t> image(machineimage::kSize);
    if (!BuildDeviceImage(Model(), machine, image.data())) return kTreeItemNone;
    const uint32_t poolTop = Model().FindRoot(kDevicePool);
    const uint32_t copy = UpdateDeviceFromImage(Model(), image.data(), poolTop, kDevicePool, 0x38000000,
                                                0x38000000, 0x38000000, 0x38000000, kTreeInsertLast);
    if (copy == kTreeItemNone) return kTreeItemNone;
    container->ShowSubtree(poolTop);
    const uint32_t group = FirstChildOfKind(machine, kGroup);
    const uint32_t part = group == kTreeItemNone ? kTreeItemNone : FirstChildOfKind(group, kPart);
    unsigned bank = 0, groupOf = 0, number = 0;
    if (part == kTreeItemNone || !Model().GetPartPosition(part, &bank, &groupOf, &number))
      return kTreeItemNone;
    const uint32_t poolPart = Model().FindPart(copy, bank, groupOf, number);
    PartRecord renamed{};
    uint32_t partFlags = 0;
    if (poolPart == kTreeItemNone || !Model().GetPartRecord(poolPart, renamed, &partFlags, nullptr, true))
      return kTreeItemNone;
    std::memcpy(renamed.record.bytes + 176, "POOL COPY           ", 20);
    if (Model().Store().SetItemData(poolPart, partFlags, sizeof renamed, &renamed) != 1) return kTreeItemNone;
    Model().CompareWithCompanion(copy);
    EXPECT_TRUE(Model().HasDifferenceMarks(copy));
    // The port's machine gets its new marks; the walk goes on once it is idle.
    PumpUntil([] { return false; }, 300);
    if (!PumpUntil([&] { return !(Model().Flags(machine) & kBusy); }, 60000)) return kTreeItemNone;
    return poolMachine = copy;
  }

  // Another computer: a second switch with the real server object on a
  // loopback address of its own, connected as Connect would; its ports are
  // known and closed, so that it opens none of this computer's lines.
  struct Remote {
    std::unique_ptr<CNetSwitch> server;
    uint32_t ip = htonl(0x7F000002);  // 127.0.0.2
    uint16_t port = 0;
    uint32_t item = kTreeItemNone;
  };
  bool Connect(Remote& remote) {
    remote.port = FreePort(remote.ip);
    if (!remote.port) return false;
    const std::wstring key = L"@127.0.0.2:" + std::to_wstring(remote.port);
    for (unsigned n = 1; n < 100; ++n)
      app->Profile().WriteInt(L"Ports", (L"COM" + std::to_wstring(n) + key).c_str(), 40);
    SwitchOptions o;
    o.pipeName = L"\\\\.\\Pipe\\Z4TEST_WalkRemote_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                 std::to_wstring(remote.port) + L"_";
    o.port = remote.port;
    o.tcpAddress = remote.ip;
    o.firewallEntries = false;
    o.serverObject = MakeObject;
    remote.server = std::make_unique<CNetSwitch>(o);
    if (!remote.server->Started()) return false;
    remote.item = container->AddComputer(remote.ip, remote.port);
    if (remote.item == kTreeItemNone) return false;
    auto record = [&] {
      return reinterpret_cast<const ComputerRecord*>(Model().Store().Payload(remote.item));
    };
    // The other computer's server registers the program.
    return PumpUntil([&] { return record() && record()->connected; }, 60000);
  }

  // The item and what lies at or below it.
  std::vector<uint32_t> Subtree(uint32_t item) {
    std::vector<uint32_t> all{item};
    for (size_t i = 0; i < all.size(); ++i)
      for (uint32_t c : Model().Children(all[i])) all.push_back(c);
    return all;
  }

  // The 30-character name of a machine's record.
  std::string MachineName(uint32_t machine) {
    uint32_t size = 0;
    const uint8_t* p = Model().Store().Payload(machine, &size);
    return p && size >= 49 ? std::string(reinterpret_cast<const char*>(p + 19), 30) : std::string();
  }

  // What the user sees with the item selected, read from the store's
  // records and the right pane.
  Seen Look(uint32_t item, bool deleteAlarms) {
    Seen s;
    s.item = item;
    s.flags = Model().Flags(item);
    s.readOnly = IsReadOnlyMode() != FALSE;
    s.deleteAlarms = deleteAlarms;
    const CTreeMgr& store = Model().Store();
    uint32_t machine = kTreeItemNone;
    for (uint32_t at = item; at != kTreeItemNone; at = store.GetParentItem(at)) {
      const uint32_t f = Model().Flags(at);
      uint32_t size = 0;
      const uint8_t* p = store.Payload(at, &size);
      if (machine == kTreeItemNone && KindOf(f) == kDevice) machine = at;
      if (!s.port && (f & kComPort) && p && size >= sizeof(PortRecord)) {
        s.port = reinterpret_cast<const PortRecord*>(p);
        s.portThread = container->PortThread(at) != nullptr;
      }
      if (f == kComputerItem && p && size >= sizeof(ComputerRecord)) {
        s.computer = reinterpret_cast<const ComputerRecord*>(p);
        s.computerHasChildren = store.GetChildItem(at) != kTreeItemNone;
        s.thisComputer = at == ThisComputer();
        break;
      }
    }
    if (KindOf(s.flags) == kDevice) {
      uint32_t size = 0;
      const uint8_t* p = store.Payload(item, &size);
      if (p && size >= 259) {
        std::memcpy(&s.firmware, p + 241, 2);
        std::memcpy(&s.model, p + 255, 4);
      }
    }
    if (CSchweissView* sheet = container->RecordView(); sheet && sheet->m_hWnd) {
      s.sheetKind = sheet->Sheet().Kind();
      s.modified = sheet->IsModified();
    }
    if (CMeasureWnd* window = container->MeasureWindow(); window && window->m_hWnd) {
      s.measure = window;
      CMyComboBox& records = window->RecordList();
      s.measureChosen = records.GetCount() > 0 && records.GetCurSel() >= 0;
      const std::string name = machine == kTreeItemNone ? std::string() : MachineName(machine);
      for (uint32_t at : Subtree(Model().FindRoot(kDevicePool)))
        if (KindOf(Model().Flags(at)) == kDevice && !name.empty() && MachineName(at) == name)
          s.machineInDevicePool = true;
    }
    uint32_t size = 0;
    const uint8_t* block = store.Payload(item, &size);
    if (s.flags == kActivityTop || s.flags == kSurveillanceTop) {
      auto* lines = dynamic_cast<CListWnd*>(container->View());
      const int n = lines && lines->m_hWnd ? lines->GetLineCount() : 0;
      s.contents = n > 0 ? uint32_t(n) : 0;
    } else if ((KindOf(s.flags) == kAlarmList || KindOf(s.flags) == kMeasureList) && block && size >= 34) {
      std::memcpy(&s.contents, block + 30, 4);  // the list's entry count
    }
    for (uint32_t at : Subtree(item)) {
      const uint32_t f = Model().Flags(at);
      if (f & kNotCurrent) s.notCurrentAtOrBelow = true;
      uint32_t n = 0;
      const uint8_t* p = store.Payload(at, &n);
      if (KindOf(f) == kDevice && TypeOf(f) != kComputers && p && n >= 516)
        for (size_t b = 260; b < 516; ++b)
          if (p[b]) s.differenceMarks = true;
    }
    s.gasTop = item == Model().FindRoot(kGasList);
    return s;
  }

  // The item selected as a click in the tree selects it, once it is read
  // and no transfer runs for it.
  bool Show(uint32_t item) {
    if (!container->SelectItem(item)) return false;
    ::SetFocus(container->Tree());
    if (!PumpUntil([&] { return !(Model().Flags(item) & (kBusy | kNotCurrent)); }, 60000)) return false;
    // A list read on its selection is shown once it arrived.
    if (!container->SelectItem(item)) return false;
    PumpUntil([] { return false; }, 150);
    return container->FocusedItem() == item;
  }

  void SwitchReadOnly(bool on) {
    if ((IsReadOnlyMode() != FALSE) != on) frame->SendMessage(WM_COMMAND, ID_READ_ONLY, 0);
    PumpUntil([] { return false; }, 100);
    ASSERT_EQ(IsReadOnlyMode() != FALSE, on);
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
  static inline uint32_t poolMachine = kTreeItemNone;
};

TEST_F(CommandWalk, EveryCommandHasAHandlerAndTheStateEnablesItsCommands) {
  ASSERT_TRUE(PumpUntil([&] { return Machine() != kTreeItemNone; }, 180000)) << "the machine is received";
  const uint32_t computer = ThisComputer(), machine = Machine();
  const uint32_t port = Model().GetPortOfItem(machine);
  const uint32_t group = FirstChildOfKind(machine, kGroup);
  const uint32_t part = group == kTreeItemNone ? kTreeItemNone : FirstChildOfKind(group, kPart);
  ASSERT_NE(part, kTreeItemNone);
  const UINT comItem = ID_COM_PORT_BASE + com;

  const uint32_t poolCopy = PoolCopy(machine);
  ASSERT_NE(poolCopy, kTreeItemNone);

  Remote other;
  ASSERT_TRUE(Connect(other));
  const uint32_t remote = other.item;
  const uint32_t remoteIp = other.ip;
  const uint16_t remotePort = other.port;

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

// The disabled side as well: in every state of a table (read-only mode on
// and off; each port mode with alternating option bits for the items of a
// port; each kind of right pane; a measure list with and without a chosen
// seam; machines of several models and firmware) every command of the
// workspace is enabled, and checked, exactly as the commands' rules give
// it, asked through the frame as its menus and tool bar ask.
TEST_F(CommandWalk, EveryCommandIsEnabledAndCheckedExactlyAsItsStateGives) {
  ASSERT_TRUE(PumpUntil([&] { return Machine() != kTreeItemNone; }, 180000)) << "the machine is received";
  // Nothing to paste: the walk's computer has a clipboard of its own.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  ASSERT_EQ(CountClipboardFormats(), 0);
  const uint32_t computer = ThisComputer(), machine = Machine();
  const uint32_t port = Model().GetPortOfItem(machine);
  const uint32_t group = FirstChildOfKind(machine, kGroup);
  const uint32_t part = group == kTreeItemNone ? kTreeItemNone : FirstChildOfKind(group, kPart);
  ASSERT_NE(part, kTreeItemNone);
  const uint32_t copy = PoolCopy(machine);
  ASSERT_NE(copy, kTreeItemNone);
  Remote other;
  ASSERT_TRUE(Connect(other));
  const uint32_t portAlarms = Model().FindAlarmList(machine), portMeasures = Model().FindMeasureList(machine);
  // The port's lists read before the walk, so that no state starts a read.
  ASSERT_TRUE(Show(portAlarms));
  ASSERT_TRUE(Show(portMeasures));
  SwitchReadOnly(false);
  bool deleteAlarms = Updated(frame, ID_DELETE_ALARMS).check == 1;
  if (!deleteAlarms) frame->SendMessage(WM_COMMAND, ID_DELETE_ALARMS, 0);
  deleteAlarms = true;

  // The other items: a folder of the device pool, a part in the recycle
  // bin, a default gas and a material.
  const uint32_t poolTop = Model().FindRoot(kDevicePool), bin = Model().FindRoot(kRecycleBin);
  const uint32_t folder = Model().NewFolder(poolTop, L"Walk folder");
  ASSERT_NE(folder, kTreeItemNone);
  container->ShowSubtree(poolTop);
  const uint32_t poolGroup = FirstChildOfKind(copy, kGroup);
  const uint32_t poolPart = poolGroup == kTreeItemNone ? kTreeItemNone : FirstChildOfKind(poolGroup, kPart);
  ASSERT_NE(poolPart, kTreeItemNone);
  PartRecord binned{};
  uint32_t partFlags = 0;
  ASSERT_TRUE(Model().GetPartRecord(poolPart, binned, &partFlags, nullptr, true));
  const uint32_t binnedPart =
      Model().Insert((partFlags & ~kTypeMask) | kRecycleBin, &binned, sizeof binned, bin, kTreeInsertLast,
                     L"Walk part", Model().Look(poolPart)->image);
  ASSERT_NE(binnedPart, kTreeItemNone);
  container->ShowSubtree(bin);
  uint32_t defaultGas = kTreeItemNone, material = kTreeItemNone;
  for (uint32_t c : Model().Children(Model().FindRoot(kGasList)))
    if (defaultGas == kTreeItemNone && (Model().Flags(c) & kDefaultGas)) defaultGas = c;
  for (uint32_t c : Model().Children(Model().FindRoot(kMaterialList)))
    if (material == kTreeItemNone && (Model().Flags(c) & kMaterial)) material = c;
  ASSERT_NE(defaultGas, kTreeItemNone);
  ASSERT_NE(material, kTreeItemNone);

  const std::vector<uint8_t> seams = MeasureListOf({SeamRecord(3, 1, 40), SeamRecord(5, 2, 10)});
  struct State {
    const char* name;
    uint32_t item;
    std::function<void()> before;
  } states[] = {
      {"this computer", computer, {}},
      {"another computer", other.item, {}},
      {"port", port, {}},
      {"machine", machine, {}},
      {"group", group, {}},
      {"part", part, {}},
      {"alarm list", portAlarms, {}},
      {"measure list without seams", portMeasures, {}},
      // Seams measured: the last one is chosen in the window's record list.
      {"measure list with a chosen seam", portMeasures,
       [&] { ASSERT_TRUE(Model().AppendMeasures(portMeasures, seams.data(), seams.size())); }},
      {"machine of the Z4 pool", copy, {}},
      {"part of the Z4 pool", poolPart, {}},
      {"alarm list of the Z4 pool", Model().FindAlarmList(copy), {}},
      {"measure list of the Z4 pool", Model().FindMeasureList(copy), {}},
      {"device pool", poolTop, {}},
      {"folder of the device pool", folder, {}},
      {"part pool", Model().FindRoot(kPartPool), {}},
      {"gas list", Model().FindRoot(kGasList), {}},
      {"default gas", defaultGas, {}},
      {"material list", Model().FindRoot(kMaterialList), {}},
      {"material", material, {}},
      {"activity protocol", Model().FindRoot(kActivityProtocol), {}},
      {"surveillance log", Model().FindRoot(kSurveillanceLog), {}},
      {"recycle bin", bin, {}},
      {"part in the recycle bin", binnedPart, {}},
      {"workplace", Model().Workplace(), {}},
  };

  // Every difference, by command: the states it was seen in.
  std::map<UINT, std::vector<std::string>> differences;
  const auto compare = [&](uint32_t item, const std::string& where) {
    ASSERT_EQ(container->FocusedItem(), item) << where;
    for (const auto& [id, want] : Table(Look(item, deleteAlarms))) {
      CommandState got = Updated(frame, id);
      if (want.check < 0)
        got.check = -1;
      else if (got.check < 0)
        got.check = 0;
      if (got == want) continue;
      const char* what = got.enabled == want.enabled ? ": checked wrongly"
                         : want.enabled              ? ": greyed"
                                                     : ": enabled";
      differences[id].push_back(where + what);
    }
  };
  for (const State& state : states) {
    SCOPED_TRACE(state.name);
    ASSERT_NE(state.item, kTreeItemNone);
    SwitchReadOnly(false);
    if (state.before) state.before();
    ASSERT_TRUE(Show(state.item));
    for (bool readOnly : {false, true}) {
      SwitchReadOnly(readOnly);
      const std::string where = std::string(state.name) + (readOnly ? ", read-only" : "");
      compare(state.item, where);
      // The items of a port in each port mode, with the option bits
      // alternating; the state is put back before anything else runs.
      uint32_t portItem = Model().GetPortOfItem(state.item);
      if (portItem == kTreeItemNone) continue;
      auto* record = reinterpret_cast<PortRecord*>(Model().Store().Payload(portItem));
      ASSERT_NE(record, nullptr);
      const PortRecord kept = *record;
      for (uint32_t mode = 0; mode < 8; ++mode) {
        record->portType = mode;
        record->options = mode % 2 ? 0x0A : 0x15;
        const std::string inMode = where + ", port mode " + std::to_string(mode);
        compare(state.item, inMode);
        if (KindOf(Model().Flags(state.item)) != kDevice) continue;
        // A machine of other models and without firmware.
        uint8_t* bytes = Model().Store().Payload(state.item);
        uint8_t keptBytes[259];
        std::memcpy(keptBytes, bytes, sizeof keptBytes);
        const struct {
          uint16_t firmware;
          uint32_t model;
        } machines[] = {{0, 55}, {650, 55}, {650, 56}, {650, 57}, {650, 121}, {650, 54}};
        for (const auto& m : machines) {
          std::memcpy(bytes + 241, &m.firmware, 2);
          std::memcpy(bytes + 255, &m.model, 4);
          compare(state.item,
                  inMode + ", model " + std::to_string(m.model) + " firmware " + std::to_string(m.firmware));
        }
        std::memcpy(bytes, keptBytes, sizeof keptBytes);
      }
      *record = kept;
    }
  }
  SwitchReadOnly(false);
  frame->SendMessage(WM_COMMAND, ID_DELETE_ALARMS, 0);
  EXPECT_EQ(Updated(frame, ID_DELETE_ALARMS).check, 0);
  for (const auto& [id, where] : differences) {
    std::string some;
    for (size_t i = 0; i < where.size() && i < 4; ++i) some += "\n  " + where[i];
    ADD_FAILURE() << "command " << id << " differs in " << where.size() << " states:" << some;
  }
  ASSERT_TRUE(container->SelectItem(other.item));
  frame->SendMessage(WM_COMMAND, ID_DISCONNECT_SERVER, 0);
}

TEST_F(CommandWalk, TheLowerPaneCommandShowsAndHidesAnEmptyPaneBelowTheView) {
  constexpr UINT kLowerPane = 1339;
  ASSERT_TRUE(container->SelectItem(Model().FindRoot(kDevicePool)));
  PumpUntil([] { return false; }, 100);
  ASSERT_EQ(GetDlgItem(container->m_hWnd, 59775), nullptr);
  frame->SendMessage(WM_COMMAND, kLowerPane, 0);
  PumpUntil([] { return false; }, 100);  // the layout follows on WM_SIZE
  HWND pane = GetDlgItem(container->m_hWnd, 59775);
  ASSERT_NE(pane, nullptr);
  wchar_t className[32] = {}, text[8] = {L'x'};
  GetClassNameW(pane, className, 32);
  GetWindowTextW(pane, text, 8);
  EXPECT_STREQ(className, L"Static");
  EXPECT_STREQ(text, L"");
  EXPECT_EQ(GetWindowLongW(pane, GWL_STYLE) & (WS_VISIBLE | SS_TYPEMASK), LONG(WS_VISIBLE | SS_WHITERECT));
  // Below the view, as wide as it, the tree beside both.
  RECT paneRect{}, viewRect{}, treeRect{};
  GetWindowRect(pane, &paneRect);
  GetWindowRect(container->View()->m_hWnd, &viewRect);
  GetWindowRect(container->Tree(), &treeRect);
  EXPECT_GT(paneRect.bottom - paneRect.top, 0);
  EXPECT_EQ(paneRect.left, viewRect.left);
  EXPECT_EQ(paneRect.right, viewRect.right);
  EXPECT_GE(paneRect.top, viewRect.bottom);
  EXPECT_GE(paneRect.left, treeRect.right);
  frame->SendMessage(WM_COMMAND, kLowerPane, 0);
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(GetDlgItem(container->m_hWnd, 59775), nullptr);
  RECT after{};
  GetWindowRect(container->View()->m_hWnd, &after);
  EXPECT_GT(after.bottom, viewRect.bottom) << "the view takes the pane's room again";
}

}  // namespace
