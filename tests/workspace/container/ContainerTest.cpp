// The workspace window in a plain top-level window: the tree built from the
// pools on disk, the right pane that follows the selection, the folder
// view's keys and the storing of an edited part when it is left.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "devicelink/tasks/ComThread.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/profile/Profile.h"
#include "foundation/texts/Texts.h"
#include "tests/support/TestPaths.h"
#include "tests/welddata/FindCell.h"
#include "tests/window/WindowHarness.h"
#include "tests/workspace/container/TreeReading.h"
#include "tests/workspace/files/Fixtures.h"
#include "welddata/compute/Materials.h"
#include "resources/ids/frame.h"
#include "welddata/record/RecordOps.h"
#include "welddata/view/SchweissView.h"
#include "tests/workspace/container/QuietPrompt.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/files/win/StoreFile.h"
#include "workspace/model/Gases.h"
#include "workspace/model/MachineImage.h"
#include "workspace/model/MachineItems.h"
#include "workspace/views/FolderView.h"
#include "workspace/views/win/AlarmWnd.h"
#include "workspace/views/win/MeasureWnd.h"
#include "workspace/views/win/MessView.h"

using namespace itemflags;

namespace {

std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

void Pump() {
  for (int round = 0; round < 3; ++round) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    Sleep(10);
  }
}

struct TestFrame {
  HWND hwnd = nullptr;
  CWnd wrapper;
  TestFrame() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"WorkspaceTestFrame";
    wc.hInstance = GetModuleHandleW(nullptr);
    RegisterClassW(&wc);
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 700,
                           nullptr, nullptr, wc.hInstance, nullptr);
    wrapper.Attach(hwnd);
  }
  ~TestFrame() {
    wrapper.Detach();
    DestroyWindow(hwnd);
  }
};

class Container : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = Wide(z4test::ScratchDir()) + L"\\" +
               Wide(::testing::UnitTest::GetInstance()->current_test_info()->name()) + L"\\";
    CreateDirectoryW(m_folder.c_str(), nullptr);
    z4::SetProgramFolderOverride(m_folder);
    m_profile.SetPath(m_folder + L"user.INI");
    ASSERT_TRUE(m_log.Open((m_folder + L"activity.log").c_str()));
  }
  void TearDown() override {
    if (m_container) m_container->DestroyWindow();  // the object goes with its window
    m_container = nullptr;
    z4::SetProgramFolderOverride(L"");
  }
  void Put(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    FileErrorInfo e;
    ASSERT_TRUE(WriteStoreFile(path, bytes, false, e));
  }
  void Start(bool useGroups = true, bool freshFiles = true) {
    m_paths = StorePaths::Defaults();
    if (freshFiles) {
      Put(m_paths.devicePool, Fixture("nested.bin"));
      Put(m_paths.partPool, Fixture("parts_nested.bin"));
    }
    WorkspaceSetup setup;
    setup.paths = m_paths;
    setup.log = &m_log;
    setup.profile = &m_profile;
    setup.prompt = &m_prompt;
    setup.client = [] { return static_cast<CZ4ToolClient*>(nullptr); };  // no server in these cases
    setup.useGroups = useGroups;
    m_container = CreateWorkspaceContainer(&m_frame.wrapper, 59648, setup);
    ASSERT_NE(m_container, nullptr);
    RECT rc;
    GetClientRect(m_frame.hwnd, &rc);
    m_container->MoveWindow(&rc);
    Pump();
  }

  HWND Tree() const { return m_container->Tree(); }
  std::wstring Text(HTREEITEM h) const { return treetest::Text(Tree(), h); }
  HTREEITEM Next(HTREEITEM h, UINT code) const { return treetest::Next(Tree(), h, code); }
  std::vector<std::wstring> ChildTexts(HTREEITEM parent) const {
    return treetest::ChildTexts(Tree(), parent);
  }
  HTREEITEM Find(const std::vector<std::wstring>& path) const { return treetest::Find(Tree(), path); }
  void Select(HTREEITEM h) {
    ASSERT_NE(h, nullptr);
    SendMessageW(Tree(), TVM_SELECTITEM, TVGN_CARET, (LPARAM)h);
    Pump();
  }
  HTREEITEM Caret() const { return Next(nullptr, TVGN_CARET); }
  HWND Pane(UINT id) const { return GetDlgItem(m_container->m_hWnd, id); }
  // A port of this computer with its task thread; without a server it does
  // not open, and the window is usable again once it gave up.
  uint32_t AddPortOfThisComputer(unsigned com) {
    CWorkspaceModel& m = m_container->Model();
    uint32_t computer = kTreeItemNone;
    for (uint32_t c : m.Children(m.Workplace()))
      if (m.Flags(c) == kComputerItem) computer = c;
    const uint32_t port = computer == kTreeItemNone ? kTreeItemNone : m_container->AddPort(computer, com);
    if (port == kTreeItemNone || !m_container->PortThread(port)) {
      ADD_FAILURE() << "no port with a task thread";
      return kTreeItemNone;
    }
    DWORD start = GetTickCount();
    while (!IsWindowEnabled(m_container->m_hWnd) && GetTickCount() - start < 30000) Pump();
    EXPECT_TRUE(IsWindowEnabled(m_container->m_hWnd));
    return port;
  }
  std::string LogText() {
    // The protocol denies other writers while open.
    m_log.Close();
    std::vector<uint8_t> raw;
    FileErrorInfo e;
    ReadWholeFile(m_folder + L"activity.log", raw, false, e, nullptr);
    m_log.Open((m_folder + L"activity.log").c_str());
    std::string narrow;
    for (uint8_t ch : raw)
      if (ch) narrow += char(ch);  // a UTF-16 protocol read as its ASCII letters
    return narrow;
  }

  std::wstring m_folder;
  z4::CProfile m_profile;
  CLogFile m_log;
  CQuietPrompt m_prompt;
  StorePaths m_paths;
  TestFrame m_frame;
  CWorkspaceContainer* m_container = nullptr;
};

TEST_F(Container, TopItemsInOrderAndMachinesWithTheirParts) {
  struct Case {
    bool useGroups;
    std::vector<std::wstring> cell1;  // children of the pool machine "Cell 1"
    std::vector<std::wstring> group0;
  } cases[] = {
      {true,
       {L"Measuring values", L"Alarm message(s)", L"Group0", L"Group1", L"Group2", L"Group3"},
       {L"01: Cell 1 G0P1", L"05: Cell 1 G0P5"}},
      {false,
       {L"Measuring values", L"Alarm message(s)", L"Seam 0001 - 0031", L"Seam 0032 - 0062",
        L"Seam 0063 - 0093", L"Seam 0094 - 0124"},
       {L"0001: Cell 1 G0P1", L"0005: Cell 1 G0P5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.useGroups);
    Start(c.useGroups);
    HTREEITEM root = Next(nullptr, TVGN_ROOT);
    EXPECT_EQ(Text(root), L"Workplace (this PC)");
    EXPECT_EQ(ChildTexts(root),
              (std::vector<std::wstring>{L"Ports", L"Surveillance LOG", L"Activity Protocol", L"Z4 pool",
                                         L"Part-Pool", L"Gas list", L"Material list", L"Recycle Bin"}));
    // Folders first, then machines; the machine's groups, lists after them.
    EXPECT_EQ(ChildTexts(Find({L"Z4 pool"})), (std::vector<std::wstring>{L"Empty", L"Hall 7", L"Cell 1"}));
    ASSERT_NE(Find({L"Z4 pool", L"Hall 7", L"Line B", L"Cell 2"}), nullptr);
    // The measure list sorts first, then by text.
    EXPECT_EQ(ChildTexts(Find({L"Z4 pool", L"Cell 1"})), c.cell1);
    EXPECT_EQ(ChildTexts(Find({L"Z4 pool", L"Cell 1", c.cell1[2]})), c.group0);
    if (m_container) m_container->DestroyWindow();  // the object goes with its window
    m_container = nullptr;
  }
}

TEST_F(Container, TheRightPaneFollowsTheSelection) {
  Start();
  struct Case {
    std::vector<std::wstring> path;
    UINT pane;
  } cases[] = {
      {{L"Z4 pool", L"Cell 1", L"Group0", L"01: Cell 1 G0P1"}, 59700},
      {{L"Z4 pool"}, 59699},
      {{L"Activity Protocol"}, 59708},
      {{L"Surveillance LOG"}, 59707},
      {{L"Z4 pool", L"Cell 1"}, 59700},
      {{L"Part-Pool", L"Steel"}, 59699},
      {{L"Part-Pool", L"Steel", L"Fill"}, 59700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.back());
    HTREEITEM item = Find(c.path);
    Select(item);
    EXPECT_NE(Pane(c.pane), nullptr);
    // Only one view at a time, beside the tree.
    int views = 0;
    for (UINT id : {59699u, 59700u, 59701u, 59704u, 59707u, 59708u}) views += Pane(id) != nullptr;
    EXPECT_EQ(views, 1);
    RECT tree, pane;
    GetWindowRect(Tree(), &tree);
    GetWindowRect(Pane(c.pane), &pane);
    EXPECT_GT(pane.left, tree.right - 1);
    EXPECT_GT(pane.right - pane.left, 100);
  }
  // The sheet shows the part's own values: its name from the pool file.
  Select(Find({L"Z4 pool", L"Cell 1", L"Group2", L"31: Cell 1 G2P31"}));
  auto* view = static_cast<CSchweissView*>(m_container->View());
  ASSERT_NE(view, nullptr);
  uint8_t shown[256];
  ASSERT_TRUE(view->GetData(shown, sizeof(shown)));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(shown + 176), 12), "Cell 1 G2P31");
  // Alarm and measure lists get their panes.
  HTREEITEM machine = Find({L"Z4 pool", L"Cell 1"});
  std::vector<std::wstring> children = ChildTexts(machine);
  for (HTREEITEM c = Next(machine, TVGN_CHILD); c; c = Next(c, TVGN_NEXT)) {
    uint32_t flags = m_container->Model().Flags(m_container->StoreItemOf(c));
    if (KindOf(flags) == kAlarmList || KindOf(flags) == kMeasureList) {
      Select(c);
      EXPECT_NE(Pane(KindOf(flags) == kAlarmList ? 59701 : 59704), nullptr);
    }
  }
}

TEST_F(Container, FolderViewOpensAndGoesUp) {
  Start();
  HTREEITEM pool = Find({L"Z4 pool"});
  Select(pool);
  HWND list = GetDlgItem(Pane(59699), 164);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
  // Enter opens the selected entry (the first), Backspace goes up again.
  SetFocus(list);
  SendMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
  Pump();
  EXPECT_EQ(Caret(), Find({L"Z4 pool", L"Empty"}));
  Select(pool);
  list = GetDlgItem(Pane(59699), 164);
  // The right arrow moves to "Hall 7"; Enter opens it.
  SetFocus(list);
  SendMessageW(list, WM_KEYDOWN, VK_RIGHT, 0);
  SendMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
  Pump();
  ASSERT_EQ(Caret(), Find({L"Z4 pool", L"Hall 7"})) << Text(Caret());
  list = GetDlgItem(Pane(59699), 164);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
  SetFocus(list);
  SendMessageW(list, WM_KEYDOWN, VK_BACK, 0);
  Pump();
  EXPECT_EQ(Caret(), pool);
}

TEST_F(Container, AnEditedPartIsStoredWhenLeftAndAPresetIsNot) {
  Put(StorePaths::Defaults().devicePreset, Fixture("nested.bin"));
  Start();
  const std::wstring partLabel = L"05: Cell 1 G0P5";
  // The pool machine (not the preset copy) is the one without the preset flag.
  HTREEITEM poolMachine = nullptr, presetMachine = nullptr;
  for (HTREEITEM c = Next(Find({L"Z4 pool"}), TVGN_CHILD); c; c = Next(c, TVGN_NEXT)) {
    if (Text(c) != L"Cell 1") continue;
    bool preset = m_container->Model().Flags(m_container->StoreItemOf(c)) & kPreset;
    (preset ? presetMachine : poolMachine) = c;
  }
  ASSERT_NE(poolMachine, nullptr);
  ASSERT_NE(presetMachine, nullptr);
  uint8_t storedEdit[256] = {};
  for (HTREEITEM machine : {presetMachine, poolMachine}) {
    bool preset = machine == presetMachine;
    SCOPED_TRACE(preset);
    HTREEITEM group = Next(machine, TVGN_CHILD);
    while (group && Text(group) != L"Group0") group = Next(group, TVGN_NEXT);
    HTREEITEM part = Next(group, TVGN_CHILD);
    while (part && Text(part) != partLabel) part = Next(part, TVGN_NEXT);
    ASSERT_NE(part, nullptr);
    uint32_t partItem = m_container->StoreItemOf(part);
    uint32_t machineItem = m_container->StoreItemOf(machine);
    PartRecord before{};
    ASSERT_TRUE(m_container->Model().GetPartRecord(partItem, before, nullptr, nullptr, true));
    DeviceRecord deviceBefore{};
    ASSERT_TRUE(m_container->Model().GetDeviceRecord(machineItem, deviceBefore, nullptr, nullptr, true));
    Select(part);
    auto* view = static_cast<CSchweissView*>(m_container->View());
    ASSERT_NE(view, nullptr);
    // An edit of the record's kind byte and a value.
    uint8_t edited[256];
    std::memcpy(edited, before.record.bytes, 256);
    edited[14] = 3;
    edited[15] = 5;
    edited[40] ^= 0x5A;
    view->SetData(edited);
    ASSERT_TRUE(view->GetData(edited, sizeof(edited)));  // as the sheet keeps it
    Select(machine);                                     // leaving the part
    PartRecord after{};
    ASSERT_TRUE(m_container->Model().GetPartRecord(partItem, after, nullptr, nullptr, true));
    DeviceRecord device{};
    ASSERT_TRUE(m_container->Model().GetDeviceRecord(machineItem, device, nullptr, nullptr, true));
    if (preset) {
      EXPECT_EQ(0, std::memcmp(after.record.bytes, before.record.bytes, 256));
      EXPECT_EQ(0, std::memcmp(&device, &deviceBefore, sizeof(device)));
      EXPECT_EQ(LogText().find("0021"), std::string::npos);
    } else {
      EXPECT_EQ(0, std::memcmp(after.record.bytes, edited, 256));
      std::memcpy(storedEdit, edited, 256);
      // Used, the mode bits of byte 15 and the kind of byte 14.
      EXPECT_EQ(device.parts[0][0][4], 0x80 | ((edited[15] & 7) << 4) | (edited[14] & 0x0F));
      EXPECT_TRUE(device.marks[0] & (1u << 5));
      EXPECT_NE(LogText().find("0021"), std::string::npos) << LogText();
      EXPECT_NE(LogText().find("Cell 1"), std::string::npos);
    }
  }
  // At exit the pool is written and the selection kept: the next start
  // reads the edit back and selects the machine again.
  m_container->DestroyWindow();
  m_container = nullptr;
  Start(true, false);
  EXPECT_EQ(Text(Caret()), L"Cell 1");
  EXPECT_EQ(Next(Caret(), TVGN_PARENT), Find({L"Z4 pool"}));
  HTREEITEM part = nullptr;
  for (HTREEITEM c = Next(Find({L"Z4 pool"}), TVGN_CHILD); c; c = Next(c, TVGN_NEXT)) {
    if (Text(c) != L"Cell 1" || (m_container->Model().Flags(m_container->StoreItemOf(c)) & kPreset)) continue;
    HTREEITEM group = Next(c, TVGN_CHILD);
    while (group && Text(group) != L"Group0") group = Next(group, TVGN_NEXT);
    for (part = Next(group, TVGN_CHILD); part && Text(part) != partLabel;) part = Next(part, TVGN_NEXT);
  }
  ASSERT_NE(part, nullptr);
  PartRecord reread{};
  ASSERT_TRUE(
      m_container->Model().GetPartRecord(m_container->StoreItemOf(part), reread, nullptr, nullptr, true));
  EXPECT_EQ(0, std::memcmp(reread.record.bytes, storedEdit, 256));
}

}  // namespace

namespace {

// The sheet's rename request: a part inside a group keeps its number, a
// machine takes the name as it is, an empty name is refused.
TEST_F(Container, RenameFromTheSheet) {
  Start();
  struct Case {
    std::vector<std::wstring> path;
    const wchar_t* name;
    LRESULT answer;
    std::wstring label;
  } cases[] = {
      {{L"Z4 pool", L"Cell 1", L"Group0", L"05: Cell 1 G0P5"}, L"Root", 1, L"05: Root"},
      {{L"Z4 pool", L"Cell 1", L"Group0", L"05: Root"}, L"", 0, L"05: Root"},
      {{L"Part-Pool", L"Steel", L"Fill"}, L"Filler", 1, L"Filler"},
      {{L"Z4 pool", L"Cell 1"}, L"Cell 9", 1, L"Cell 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HTREEITEM item = Find(c.path);
    Select(item);
    EXPECT_EQ(SendMessageW(m_container->m_hWnd, WM_RECORD_REQUEST, kRequestRename, (LPARAM)c.name), c.answer);
    EXPECT_EQ(Text(item), c.label);
  }
}

}  // namespace

namespace {

// Commands reach the view only while it has the focus; the workspace's own
// option toggles and is logged whatever has the focus, and its clipboard
// commands work on the tree's item when the view does not take them.
TEST_F(Container, CommandRouting) {
  Start();
  constexpr UINT kUndo = 57643, kCopy = 57634;  // the sheet's undo and copy commands
  Select(Find({L"Z4 pool", L"Cell 1", L"Group0", L"01: Cell 1 G0P1"}));
  ASSERT_NE(Pane(59700), nullptr);
  struct Case {
    HWND focus;
    UINT id;
    BOOL handled;
  } cases[] = {
      {Pane(59700), kUndo, TRUE}, {Tree(), kUndo, FALSE}, {Pane(59700), kCopy, TRUE}, {Tree(), kCopy, TRUE}};
  for (const Case& c : cases) {
    SetFocus(c.focus);
    CTestCmdUI ui;
    ui.m_nID = c.id;
    EXPECT_EQ(m_container->OnCmdMsg(c.id, CN_UPDATE_COMMAND_UI, &ui, nullptr), c.handled) << c.id;
    EXPECT_EQ(ui.m_bEnableChanged, c.handled) << c.id;
  }
  bool before = m_container->DeleteAlarmsOption();
  EXPECT_TRUE(m_container->OnCmdMsg(CWorkspaceContainer::kDeleteAlarmsCommand, CN_COMMAND, nullptr, nullptr));
  EXPECT_NE(m_container->DeleteAlarmsOption(), before);
  EXPECT_NE(LogText().find("0007"), std::string::npos);
}

}  // namespace

namespace {

// The tree's first width is a quarter of the window, at least 250 pixels;
// a drag of the splitter stops m pixels before the right edge.
TEST_F(Container, SplitterWidths) {
  const int m = 2 * GetSystemMetrics(SM_CXEDGE) + 100 + GetSystemMetrics(SM_CXFRAME);
  struct Case {
    int width, tree;
  } cases[] = {{800, 250}, {1200, 300}, {600, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // The frame's client area holds the bordered workspace of that width.
    RECT want{0, 0, c.width + 2, 500};
    AdjustWindowRect(&want, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(m_frame.hwnd, nullptr, 0, 0, want.right - want.left, want.bottom - want.top, SWP_NOZORDER);
    Start();
    RECT client, tree;
    GetClientRect(m_container->m_hWnd, &client);
    ASSERT_EQ(client.right, c.width);
    GetWindowRect(Tree(), &tree);
    EXPECT_EQ(tree.right - tree.left, c.tree);
    // Dragging far right: the tree stops m short of the edge.
    SendMessageW(m_container->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.tree + 2, 10));
    SendMessageW(m_container->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.width - 5, 10));
    SendMessageW(m_container->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(c.width - 5, 10));
    GetWindowRect(Tree(), &tree);
    EXPECT_EQ(tree.right - tree.left, c.width - m);
    m_container->DestroyWindow();
    m_container = nullptr;
    // The next start takes the saved width.
    EXPECT_EQ(m_profile.GetInt(L"MAIN_WINDOW", L"SPLITTER", -1), c.width - m);
    m_profile.WriteString(L"MAIN_WINDOW", L"SPLITTER", nullptr);
  }
}

}  // namespace

TEST_F(Container, AlarmAndMeasureListsShowTheirEntriesAndThePrintCommands) {
  Start();
  HTREEITEM machine = Find({L"Z4 pool", L"Cell 1"});
  ASSERT_NE(machine, nullptr);
  uint32_t device = m_container->StoreItemOf(machine);
  CWorkspaceModel& model = m_container->Model();
  uint32_t alarms = model.FindAlarmList(device), measures = model.FindMeasureList(device);
  ASSERT_NE(alarms, kTreeItemNone);
  ASSERT_NE(measures, kTreeItemNone);
  // Two alarms and a measure list of two records of 5 and 3 samples.
  std::vector<uint8_t> block(34, ' ');
  uint32_t two = 2;
  std::memcpy(block.data() + 30, &two, 4);
  for (uint16_t word : {uint16_t(0x0003), uint16_t(0)}) {
    uint8_t e[12] = {};
    e[8] = 5;
    std::memcpy(e + 10, &word, 2);
    block.insert(block.end(), e, e + 12);
  }
  uint32_t size = 0;
  const uint8_t* held = model.Store().Payload(alarms, &size);
  int before = 0;
  if (held && size >= 34) std::memcpy(&before, held + 30, 4);
  ASSERT_TRUE(model.AppendAlarms(alarms, block.data(), block.size()));
  std::vector<uint8_t> list(34, ' ');
  std::memcpy(list.data() + 30, &two, 4);
  for (uint32_t n : {5u, 3u}) {
    std::vector<uint8_t> r(270 + 8 * n, 0);
    r[10 + 160] = 5;
    std::memcpy(r.data() + 266, &n, 4);
    for (uint32_t i = 0; i < n; ++i) r[270 + 8 * i + 4] = 1;
    list.insert(list.end(), r.begin(), r.end());
  }
  ASSERT_TRUE(model.AppendMeasures(measures, list.data(), list.size()));
  auto enabled = [&](UINT id) {
    struct Probe : CCmdUI {
      bool on = false;
      void Enable(BOOL e) override { on = e; }
    } probe;
    probe.m_nID = id;
    m_container->OnCmdMsg(id, int(CN_UPDATE_COMMAND_UI), &probe, nullptr);
    return probe.on;
  };
  Select(m_container->TreeItemOf(alarms));
  auto* alarmView = dynamic_cast<CAlarmWnd*>(m_container->View());
  ASSERT_NE(alarmView, nullptr);
  ASSERT_EQ(alarmView->List().GetItemCount(), before + 2);
  EXPECT_EQ(alarmView->List().GetItemText(before, 4), L"31 = WIRE FEED PROBLEM");
  EXPECT_EQ(alarmView->List().GetItemText(before + 1, 4), L"46 = unknown error");
  EXPECT_FALSE(enabled(CWorkspaceContainer::kPrintCommand));
  Select(m_container->TreeItemOf(measures));
  auto* measureView = dynamic_cast<CMeasureWnd*>(m_container->View());
  ASSERT_NE(measureView, nullptr);
  EXPECT_GE(measureView->RecordList().GetCount(), 2);
  EXPECT_EQ(measureView->Diagram().Count(), 3u);  // the last record is shown
  EXPECT_TRUE(enabled(CWorkspaceContainer::kPrintCommand));
  EXPECT_TRUE(enabled(CWorkspaceContainer::kSaveGraphicsCommand));
  // The container answers the page's questions: the machine above the list.
  DeviceRecord record{};
  EXPECT_TRUE(m_container->MachineRecord(record));
  EXPECT_EQ(std::string(record.settings.name, 6), "Cell 1");
  EXPECT_EQ(m_container->MeasureWindow(), measureView);
  EXPECT_EQ(m_container->RecordView(), nullptr);
}
namespace {

// The port commands' enabling over items of every kind: a machine of a port
// (idle and busy), the port (with its task thread and a port type), the
// computer (connected or not) and a pool machine.
TEST_F(Container, PortCommandsAreEnabledByTheFocusedItem) {
  Start();
  constexpr UINT kReceive = 34002, kRescan = 34051, kSingleAmp = 34050, kNetwork = 34034;
  CWorkspaceModel& m = m_container->Model();
  const uint32_t port = AddPortOfThisComputer(7);
  ASSERT_NE(port, kTreeItemNone);
  uint32_t computer = m.GetComputerOfItem(port);
  reinterpret_cast<PortRecord*>(m.Store().Payload(port))->portType = 2;
  uint32_t idle = m_container->AddDevicePlaceholder(port, kTreeItemNone, 63, 0, nullptr);
  uint32_t busy = m_container->AddDevicePlaceholder(port, kTreeItemNone, 63, 0, nullptr);
  ASSERT_NE(idle, kTreeItemNone);
  m.ChangeFlags(idle, 0, kBusy, true);
  uint32_t pool = m.GetDeviceOfItem(m_container->StoreItemOf(Find({L"Z4 pool", L"Cell 1", L"Group0"})));
  ASSERT_NE(pool, kTreeItemNone);
  auto* rec = reinterpret_cast<ComputerRecord*>(m.Store().Payload(computer));

  struct Case {
    const char* what;
    uint32_t item;
    bool connected;
    UINT id;
    BOOL enabled;
    int check;  // -1: not set
  } cases[] = {
      {"idle port machine", idle, true, kReceive, TRUE, -1},
      {"busy port machine", busy, true, kReceive, FALSE, -1},
      {"pool machine", pool, true, kReceive, FALSE, -1},
      {"port", port, true, kReceive, FALSE, -1},
      {"port, its type", port, true, kSingleAmp, TRUE, 1},
      {"port, another type", port, true, kNetwork, TRUE, 0},
      {"machine, its port's type", idle, true, kSingleAmp, TRUE, 1},
      {"pool machine, a type", pool, true, kSingleAmp, FALSE, 0},
      {"connected computer with ports", computer, true, kRescan, TRUE, -1},
      {"port of a connected computer", port, true, kRescan, TRUE, -1},
      {"computer not connected", computer, false, kRescan, FALSE, -1},
      {"pool machine", pool, true, kRescan, FALSE, -1},
  };
  for (const Case& c : cases) {
    rec->connected = c.connected ? 1 : 0;
    ASSERT_TRUE(m_container->SelectItem(c.item)) << c.what;
    SetFocus(Tree());
    CTestCmdUI ui;
    ui.m_nID = c.id;
    EXPECT_TRUE(m_container->OnCmdMsg(c.id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << c.what;
    EXPECT_EQ(ui.m_bEnabled, c.enabled) << c.what << " " << c.id;
    EXPECT_EQ(ui.m_nCheck, c.check) << c.what << " " << c.id;
  }
}

// What an opened port shows before its scan: the network's selected
// addresses by node and channel, the data device's sixteen, one unknown
// machine on any other port; a network without a selection asks for one.
TEST_F(Container, AnOpenedPortShowsThePlaceholdersOfItsType) {
  Start();
  CWorkspaceModel& m = m_container->Model();
  const uint32_t port = AddPortOfThisComputer(7);
  ASSERT_NE(port, kTreeItemNone);
  // The machines each opening added (the window's scan would clear the earlier ones).
  std::vector<uint32_t> seen;
  auto names = [&] {
    std::vector<std::wstring> out;
    for (uint32_t c : m.Children(port)) {
      if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
      seen.push_back(c);
      out.push_back(m.Label(c));
      EXPECT_TRUE(m.Flags(c) & kNotCurrent) << "a placeholder is still to be read";
    }
    return out;
  };
  std::wstring mask(512, L'0');
  mask[3 * 2 + 0] = mask[7 * 2 + 1] = L'1';
  m_profile.WriteString(L"Z4Network", L"ScanWhatCOM7", mask.c_str());
  m_container->SetPortMode(port, 3, false);
  EXPECT_EQ(names(), (std::vector<std::wstring>{L"[003,0]", L"[007,1]"}));
  EXPECT_EQ(m_profile.GetInt(L"Ports", L"COM7Z4Type", -1), 3);

  m_container->SetPortMode(port, 4, false);
  std::vector<std::wstring> orbit;
  for (int i = 0; i < 16; ++i) {
    wchar_t name[16];
    swprintf(name, 16, L"[%03d,%d]", i / 2, i % 2);
    orbit.push_back(name);
  }
  EXPECT_EQ(names(), orbit);

  for (uint32_t type : {1u, 2u, 5u, 7u}) {
    m_container->SetPortMode(port, type, false);
    EXPECT_EQ(names(), std::vector<std::wstring>{L"unknown"}) << type;
  }
  m_profile.WriteString(L"Z4Network", L"ScanWhatCOM7", std::wstring(512, L'0').c_str());
  m_container->SetPortMode(port, 3, false);
  EXPECT_TRUE(names().empty());
}

// The options of a network port from its menu: each switch reaches the
// port's record, its task thread and its profile value at once, and a
// computer of its own keeps its port's type under that port's own key.
TEST_F(Container, ANetworkPortsOptionsReachItsThreadAndItsProfile) {
  Start();
  constexpr UINT kDetailed = 34056, kOnSeamEnd = 34064, kOnAlarm = 34065, kScanAll = 34062, kNetwork = 34034;
  CWorkspaceModel& m = m_container->Model();
  const uint32_t port = AddPortOfThisComputer(7);
  ASSERT_NE(port, kTreeItemNone);
  Z4_COM_Thread* thread = m_container->PortThread(port);
  auto* rec = reinterpret_cast<PortRecord*>(m.Store().Payload(port));
  ASSERT_TRUE(m_container->SelectItem(port));
  SetFocus(Tree());
  auto state = [&](UINT id) {
    CTestCmdUI ui;
    ui.m_nID = id;
    m_container->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    return std::make_pair(ui.m_bEnabled, ui.m_nCheck);
  };
  auto run = [&](UINT id) { EXPECT_TRUE(m_container->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) << id; };

  // Not on a single machine's port.
  rec->portType = 2;
  for (UINT id : {kDetailed, kOnSeamEnd, kOnAlarm, kScanAll}) EXPECT_EQ(state(id).first, FALSE) << id;
  rec->options = 0;
  run(kDetailed);
  EXPECT_EQ(rec->options, 0) << "a disabled option changes nothing";

  rec->portType = 3;
  struct Step {
    UINT id;
    uint8_t options;  // after the switch
    uint8_t thread;
    int profile;
    int detailed, onAlarm, onSeamEnd;  // the menu's check marks after it
  } steps[] = {
      {kOnSeamEnd, 0x00, 0x01, 0x01, 0, 0, 0},  // not without detailed logging
      {kDetailed, 0x02, 0x03, 0x09, 1, 0, 0},
      {kOnSeamEnd, 0x12, 0x07, 0x29, 1, 0, 1},
      {kOnAlarm, 0x0A, 0x0B, 0x19, 1, 1, 0},  // only reading on alarm is left
      {kOnSeamEnd, 0x12, 0x07, 0x29, 1, 0, 1},
      {kDetailed, 0x00, 0x01, 0x01, 0, 0, 0},  // both off
  };
  const std::wstring key = L"COM7";
  for (const Step& s : steps) {
    EXPECT_EQ(state(s.id).first, TRUE) << s.id;
    run(s.id);
    EXPECT_EQ(rec->options, s.options) << s.id;
    EXPECT_EQ(thread->Options(), s.thread) << s.id;
    EXPECT_EQ(m_profile.GetInt(L"Ports", key.c_str(), -1), s.profile) << s.id;
    EXPECT_EQ(state(kDetailed).second, s.detailed) << s.id;
    EXPECT_EQ(state(kOnAlarm).second, s.onAlarm) << s.id;
    EXPECT_EQ(state(kOnSeamEnd).second, s.onSeamEnd) << s.id;
  }

  // The search of every address: on, then off again, kept in the option byte only.
  EXPECT_EQ(state(kScanAll), std::make_pair(TRUE, 0));
  run(kScanAll);
  EXPECT_EQ(rec->options & 0x04, 0x04);
  EXPECT_EQ(state(kScanAll).second, 1);
  EXPECT_EQ(m_profile.GetInt(L"Ports", key.c_str(), -1), 0x01);
  run(kScanAll);
  EXPECT_EQ(rec->options & 0x04, 0);

  // A port of another computer keeps its type under its own key.
  const uint32_t other = m_container->AddComputer(0x0900007F, 5551);  // 127.0.0.9
  ASSERT_NE(other, kTreeItemNone);
  const uint32_t remotePort = m_container->AddPort(other, 5);
  ASSERT_NE(remotePort, kTreeItemNone);
  ASSERT_TRUE(m_container->SelectItem(remotePort));
  SetFocus(Tree());
  run(kNetwork);
  EXPECT_EQ(m_profile.GetInt(L"Ports", L"COM5@127.0.0.9:5551Z4Type", -1), 3);
  EXPECT_EQ(m_profile.GetInt(L"Ports", L"COM5Z4Type", -1), -1);
}

}  // namespace

namespace {

// Two default materials with known bytes: a normal one and one qualified
// only for the pulse processes 1 and 2.
MaterialDescriptor Material(const char* name, bool normal) {
  MaterialDescriptor d{};
  std::memset(d.name, ' ', sizeof(d.name));
  std::memcpy(d.name, name, std::strlen(name));
  d.normal[0] = 40;  // U0: 40 V
  d.normal[1] = 30;  // UCharacteristic: 30 %
  d.normal[2] = 70;  // ICharacteristic: 70 %
  d.pulse[0] = 45;
  d.pulse[1] = 35;
  d.pulse[2] = 75;
  d.ignitionCurrent = 30;  // 120 A
  d.ignitionTime = 50;
  d.upSlope = 20;
  d.downSlope = 25;
  d.pulseCurrent = 110;  // 220 A
  d.baseCurrent = 20;    // 40 A
  d.pulseTime = 30;
  d.pulseVoltage = 150;
  d.type = normal ? 138 : 0x12;
  d.flags = normal ? 0 : 0x10;
  return d;
}

struct DefaultMaterials {
  explicit DefaultMaterials(std::vector<MaterialDescriptor> list) {
    ::SetDefaultMaterials(std::make_shared<DefaultMaterialList>(std::move(list)));
  }
  ~DefaultMaterials() { ::SetDefaultMaterials(nullptr); }
};

std::vector<std::wstring> CellTexts(CSchweissView* view) {
  std::vector<std::wstring> out;
  for (size_t i = 0; i < view->Sheet().Cells().size(); ++i) out.push_back(view->Sheet().GetCellText(int(i)));
  return out;
}

// The material list holds the program's default materials; selecting one
// shows its page of the sheet with the values of its record, read-only for
// the defaults. An edit of a material of the user's own is stored when it
// is left, and the computations' default list follows.
TEST_F(Container, AMaterialIsShownFromItsRecordAndItsEditsAreStored) {
  const MaterialDescriptor steel = Material("SG2", true), alu = Material("AlMg5", false);
  DefaultMaterials defaults({steel, alu});
  Start();
  EXPECT_EQ(ChildTexts(Find({L"Material list"})), (std::vector<std::wstring>{L"AlMg5", L"SG2"}));
  Select(Find({L"Material list", L"SG2"}));
  ASSERT_NE(Pane(59700), nullptr);
  auto* view = static_cast<CSchweissView*>(m_container->View());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Sheet().Kind(), 249);
  EXPECT_TRUE(view->Sheet().ReadOnly());
  uint8_t shown[256];
  ASSERT_TRUE(view->GetData(shown, sizeof(shown)));
  EXPECT_EQ(0, std::memcmp(shown, &steel, sizeof(steel)));
  // Each caption's value, in the units of the descriptor's fields.
  std::vector<std::wstring> texts = CellTexts(view);
  struct Shown {
    const wchar_t* caption;
    const wchar_t* value;
  } values[] = {{L"Material", L"SG2"},       {L"U0", L"8.0"},
                {L"I-Ignition", L"120"},     {L"T-Ign.pulse", L"5.0"},
                {L"Pulse current", L"220"},  {L"Base current", L"40"},
                {L"Pulse voltage", L"30.0"}, {L"Material type", L"normal"}};
  for (const Shown& v : values) {
    auto at = std::find(texts.begin(), texts.end(), v.caption);
    ASSERT_NE(at, texts.end()) << v.caption;
    ASSERT_NE(at + 1, texts.end()) << v.caption;
    EXPECT_EQ(*(at + 1), v.value) << v.caption;
  }

  // A material of the user's own, edited on the sheet and left.
  CWorkspaceModel& model = m_container->Model();
  MaterialDescriptor own = Material("Own1", true);
  ASSERT_TRUE(AddMaterialItem(model, own, 0));
  m_container->ShowSubtree(model.FindRoot(kMaterialList));
  HTREEITEM ownItem = Find({L"Material list", L"Own1"});
  Select(ownItem);
  view = static_cast<CSchweissView*>(m_container->View());
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->Sheet().ReadOnly());
  MaterialDescriptor edited = own;
  edited.pulseCurrent = 120;
  view->SetMaterialData(&edited);
  // While shown, the entry reads as the sheet holds it.
  MaterialDescriptor read{};
  bool modified = false;
  ASSERT_TRUE(model.GetMaterialEntry(m_container->StoreItemOf(ownItem), read, nullptr, &modified));
  EXPECT_TRUE(modified);
  EXPECT_EQ(read.pulseCurrent, 120);
  Select(Find({L"Material list"}));
  ASSERT_TRUE(model.GetMaterialEntry(m_container->StoreItemOf(ownItem), read, nullptr, &modified, true));
  EXPECT_EQ(0, std::memcmp(&read, &edited, sizeof(edited)));
  EXPECT_NE(LogText().find("0020 - material <Material list\\Own1> has been changed"), std::string::npos)
      << LogText();
  std::shared_ptr<const DefaultMaterialList> now = ::GetDefaultMaterials();
  ASSERT_TRUE(now);
  ASSERT_EQ(now->size(), 3u);
  EXPECT_EQ(0, std::memcmp(&(*now)[2], &edited, sizeof(edited)));
  // Leaving it unchanged stores and logs nothing more.
  Select(ownItem);
  Select(Find({L"Material list"}));
  std::string log = LogText();
  EXPECT_EQ(log.find("0020"), log.rfind("0020"));
}

// A material or gas entry dropped on a part: into the stored record, or
// into the sheet when the part is shown; a material that does not fit the
// part's process is refused with a message and changes nothing.
TEST_F(Container, AMaterialOrGasAppliedToAPart) {
  const MaterialDescriptor steel = Material("SG2", true), alu = Material("AlMg5", false);
  DefaultMaterials defaults({steel, alu});
  Start();
  CWorkspaceModel& model = m_container->Model();
  const uint32_t part =
      m_container->StoreItemOf(Find({L"Z4 pool", L"Cell 1", L"Group0", L"05: Cell 1 G0P5"}));
  const uint32_t steelItem = m_container->StoreItemOf(Find({L"Material list", L"SG2"}));
  const uint32_t aluItem = m_container->StoreItemOf(Find({L"Material list", L"AlMg5"}));
  // A default gas with a gas code (the last of them has none).
  uint32_t gasItem = kTreeItemNone;
  GasEntry gas{};
  for (HTREEITEM h = Next(Find({L"Gas list"}), TVGN_CHILD); h && gasItem == kTreeItemNone;
       h = Next(h, TVGN_NEXT))
    if (model.GetGasEntry(m_container->StoreItemOf(h), gas) && gas.code < 251)
      gasItem = m_container->StoreItemOf(h);
  ASSERT_NE(gasItem, kTreeItemNone);
  // A MIG/MAG part (process 0).
  PartRecord record{};
  uint32_t flags = 0;
  ASSERT_TRUE(model.GetPartRecord(part, record, &flags, nullptr, true));
  record.record.bytes[14] = 0;
  ASSERT_EQ(model.Store().SetItemData(part, flags, sizeof(record), &record), 1);

  ASSERT_TRUE(m_container->ApplyEntry(part, steelItem));
  PartRecord after{};
  ASSERT_TRUE(model.GetPartRecord(part, after, nullptr, nullptr, true));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(after.record.bytes + 136), 8), "SG2     ");
  const uint8_t* d = reinterpret_cast<const uint8_t*>(&steel);
  EXPECT_EQ(0, std::memcmp(after.record.bytes + 1, d + 8, 6));     // normal and pulse sets
  EXPECT_EQ(0, std::memcmp(after.record.bytes + 151, d + 14, 9));  // start and program values, type

  {
    wintest::ModalResponder responder;
    responder.Queue(IDOK);
    EXPECT_FALSE(m_container->ApplyEntry(part, aluItem));
    EXPECT_EQ(responder.Pending(), 0u);
    bool said = false;
    for (const std::wstring& t : responder.seen)
      said |= t.find(L"This material is not qualified for the parts welding process") != std::wstring::npos;
    EXPECT_TRUE(said);
  }
  // Read-only mode changes nothing either.
  SetReadOnlyMode(TRUE);
  EXPECT_FALSE(m_container->ApplyEntry(part, gasItem));
  SetReadOnlyMode(FALSE);
  PartRecord refused{};
  ASSERT_TRUE(model.GetPartRecord(part, refused, nullptr, nullptr, true));
  EXPECT_EQ(0, std::memcmp(refused.record.bytes, after.record.bytes, 256));

  ASSERT_TRUE(m_container->ApplyEntry(part, gasItem));
  PartRecord gassed{};
  ASSERT_TRUE(model.GetPartRecord(part, gassed, nullptr, nullptr, true));
  GasEntry inRecord{};
  ASSERT_TRUE(GetGasBlock(gassed.record.bytes, inRecord));
  EXPECT_EQ(std::string(inRecord.name, 8), std::string(gas.name, 8));
  EXPECT_EQ(inRecord.code, gas.code);

  // Shown: the sheet takes the material; the record follows when the part is left.
  Select(Find({L"Z4 pool", L"Cell 1", L"Group0", L"05: Cell 1 G0P5"}));
  auto* view = static_cast<CSchweissView*>(m_container->View());
  ASSERT_NE(view, nullptr);
  MaterialDescriptor other = steel;
  std::memcpy(other.name, "SG3     ", 8);
  other.normal[0] = 55;
  ASSERT_TRUE(AddMaterialItem(model, other, 0));
  m_container->ShowSubtree(model.FindRoot(kMaterialList));
  HTREEITEM otherTree = Find({L"Material list", L"SG3"});
  ASSERT_NE(otherTree, nullptr);
  const uint32_t found = m_container->StoreItemOf(otherTree);
  ASSERT_TRUE(m_container->ApplyEntry(part, found));
  uint8_t shown[256];
  ASSERT_TRUE(view->GetData(shown, sizeof(shown)));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(shown + 136), 8), "SG3     ");
  EXPECT_EQ(shown[1], 55);
  Select(Find({L"Z4 pool"}));
  ASSERT_TRUE(model.GetPartRecord(part, after, nullptr, nullptr, true));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(after.record.bytes + 136), 8), "SG3     ");
  EXPECT_EQ(after.record.bytes[1], 55);
}

// A 16-bank pool machine shows its banks as "Block %02d" nodes, each with
// its four groups and their parts; a bank opens as a folder of its groups.
// A part edited in bank 3 reaches that bank's record, and the pool written
// at exit reads back as it was, but for that edit (the pool reader's check).
TEST_F(Container, ASixteenBankPoolMachineShowsItsBanksWithTheirGroups) {
  Put(StorePaths::Defaults().devicePool, Fixture("sixteen.bin"));
  Put(StorePaths::Defaults().partPool, Fixture("parts_nested.bin"));
  Start(true, false);
  CWorkspaceModel& model = m_container->Model();
  HTREEITEM machine = Find({L"Z4 pool", L"Cell 16"});
  ASSERT_NE(machine, nullptr);
  std::vector<std::wstring> banks;
  for (int b = 0; b < 16; ++b)
    banks.push_back(b < 10 ? L"Block 0" + std::to_wstring(b) : L"Block " + std::to_wstring(b));
  std::vector<std::wstring> expected = banks;
  expected.push_back(L"Measuring values");
  expected.push_back(L"Alarm message(s)");
  EXPECT_EQ(ChildTexts(machine), expected);
  const std::map<std::wstring, std::vector<std::wstring>> parts = {{L"Group0", {L"01: Cell 16 B0G0P1"}},
                                                                   {L"Group13", {L"05: Cell 16 B3G1P5"}},
                                                                   {L"Group63", {L"31: Cell 16 B15G3P31"}}};
  for (int b = 0; b < 16; ++b) {
    HTREEITEM bank = Find({L"Z4 pool", L"Cell 16", banks[b]});
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(m_container->StoreItemOf(bank), kTreeItemNone) << "a bank is no store item";
    std::vector<std::wstring> groups;
    for (int g = 0; g < 4; ++g) groups.push_back(L"Group" + std::to_wstring(4 * b + g));
    ASSERT_EQ(ChildTexts(bank), groups);
    for (const std::wstring& group : groups) {
      HTREEITEM node = Find({L"Z4 pool", L"Cell 16", banks[b], group});
      auto it = parts.find(group);
      EXPECT_EQ(ChildTexts(node), it == parts.end() ? std::vector<std::wstring>{} : it->second) << group;
      // The store keeps the group under the machine with its key.
      uint32_t item = m_container->StoreItemOf(node);
      EXPECT_EQ(model.Store().GetParentItem(item), m_container->StoreItemOf(machine));
    }
  }
  // A one-bank machine shows its groups directly.
  HTREEITEM single = Find({L"Z4 pool", L"Cell 2"});
  ASSERT_NE(single, nullptr);
  EXPECT_NE(Find({L"Z4 pool", L"Cell 2", L"Group1", L"02: Cell 2 G1P2"}), nullptr);

  // A bank opens as the folder of its groups; Enter opens the first group.
  HTREEITEM bank3 = Find({L"Z4 pool", L"Cell 16", L"Block 03"});
  Select(bank3);
  HWND list = GetDlgItem(Pane(59699), 164);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 4);
  SetFocus(list);
  SendMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
  Pump();
  EXPECT_EQ(Caret(), Find({L"Z4 pool", L"Cell 16", L"Block 03", L"Group12"}));
  // A bank is not renamed.
  Select(bank3);
  EXPECT_EQ(SendMessageW(Tree(), TVM_EDITLABELW, 0, (LPARAM)bank3), 0);

  // The part of bank 3, group 1, edited and left.
  HTREEITEM part = Find({L"Z4 pool", L"Cell 16", L"Block 03", L"Group13", L"05: Cell 16 B3G1P5"});
  ASSERT_NE(part, nullptr);
  const uint32_t partItem = m_container->StoreItemOf(part), machineItem = m_container->StoreItemOf(machine);
  PartRecord before{};
  ASSERT_TRUE(model.GetPartRecord(partItem, before, nullptr, nullptr, true));
  Select(part);
  auto* view = static_cast<CSchweissView*>(m_container->View());
  ASSERT_NE(view, nullptr);
  uint8_t edited[256];
  std::memcpy(edited, before.record.bytes, 256);
  std::memcpy(edited + 176, "Bank 3 edited       ", 20);
  edited[40] ^= 0x5A;
  view->SetData(edited);
  ASSERT_TRUE(view->GetData(edited, sizeof(edited)));
  Select(bank3);  // leaving the part
  DeviceRecord device{};
  ASSERT_TRUE(model.GetDeviceRecord(machineItem, device, nullptr, nullptr, true));
  EXPECT_TRUE(device.parts[3][1][4] & 0x80);
  EXPECT_TRUE(device.marks[13] & (1u << 5));
  std::vector<uint8_t> image(machineimage::kSize);
  ASSERT_TRUE(BuildDeviceImage(model, machineItem, image.data()));
  EXPECT_EQ(0, std::memcmp(image.data() + machineimage::PartOffset(3, 1, 4), edited, 256));
  EXPECT_TRUE(image[machineimage::kIdent + machineimage::kIdentFlags] & machineimage::kSixteenBanks);
  // The part's path names its group under the machine, as before banks were shown.
  EXPECT_NE(LogText().find("Z4 pool\\Cell 16\\Group13\\05: "), std::string::npos) << LogText();

  // The pool written at exit, for the pool reader.
  m_container->DestroyWindow();
  m_container = nullptr;
  std::string out = z4test::BinaryPath("tests/workspace/container/out/sixteen_devices");
  ASSERT_TRUE(CopyFileW(m_paths.devicePool.c_str(), Wide(out + ".bin").c_str(), FALSE));
  std::ofstream(out + ".json")
      << R"([{"machine": "Cell 16", "banks": 16, "parts": [[0, 0, 1, "Cell 16 B0G0P1"], [3, 1, 5, "Bank 3 edited"], )"
         R"([15, 3, 31, "Cell 16 B15G3P31"]], "alarms": 0, "measures": 0}, )"
         R"({"machine": "Cell 2", "banks": 1, "parts": [[0, 1, 2, "Cell 2 G1P2"]], "alarms": 0, "measures": 0}])";
  // The next start shows the same banks.
  Start(true, false);
  EXPECT_EQ(ChildTexts(Find({L"Z4 pool", L"Cell 16"})), expected);
  EXPECT_NE(Find({L"Z4 pool", L"Cell 16", L"Block 03", L"Group13", L"05: Bank 3 edited"}), nullptr);
}

}  // namespace

namespace {

// Characters typed into the control that has the focus (the sheet's editor).
void TypeIntoFocus(const std::wstring& text) {
  for (wchar_t ch : text) SendMessageW(GetFocus(), WM_CHAR, ch, 0);
}

// Only the user's own edits make a shown part changed: a part that
// normalization would correct is shown corrected, and left untouched it is
// neither stored nor logged, nor is its machine's directory. A value typed
// into the sheet and left by going to the tree is stored, though its
// editor's own Enter was still on its way.
TEST_F(Container, OnlyTheUsersEditsAreStoredWhenAPartIsLeft) {
  Start();
  HTREEITEM machine = Find({L"Z4 pool", L"Cell 1"});
  HTREEITEM part = Find({L"Z4 pool", L"Cell 1", L"Group0", L"05: Cell 1 G0P5"});
  ASSERT_NE(part, nullptr);
  const uint32_t partItem = m_container->StoreItemOf(part), machineItem = m_container->StoreItemOf(machine);
  CWorkspaceModel& model = m_container->Model();
  PartRecord stored{};
  ASSERT_TRUE(model.GetPartRecord(partItem, stored, nullptr, nullptr, true));
  stored.record.bytes[175] &= 0x7F;  // the older layout, which the sheet converts
  stored.record.bytes[79] = 0;       // no gas flow, which becomes 5.0 l/min
  ASSERT_EQ(model.Store().SetItemData(partItem, model.Flags(partItem), sizeof(PartRecord), &stored), 1);
  DeviceRecord deviceBefore{};
  ASSERT_TRUE(model.GetDeviceRecord(machineItem, deviceBefore, nullptr, nullptr, true));

  Select(part);
  auto* view = static_cast<CSchweissView*>(m_container->View());
  ASSERT_NE(view, nullptr);
  EXPECT_NE(0, std::memcmp(view->Sheet().Record(), stored.record.bytes, 256));  // shown corrected
  Select(machine);
  PartRecord after{};
  ASSERT_TRUE(model.GetPartRecord(partItem, after, nullptr, nullptr, true));
  EXPECT_EQ(0, std::memcmp(after.record.bytes, stored.record.bytes, 256));
  DeviceRecord device{};
  ASSERT_TRUE(model.GetDeviceRecord(machineItem, device, nullptr, nullptr, true));
  EXPECT_EQ(0, std::memcmp(&device, &deviceBefore, sizeof(device)));
  EXPECT_EQ(LogText().find("0021"), std::string::npos) << LogText();

  // A gas preflow typed into its cell; the tree takes the focus and the
  // machine is selected before the editor's Enter is handled.
  Select(part);
  view = static_cast<CSchweissView*>(m_container->View());
  int preflow = -1;
  for (size_t i = 0; i < view->Sheet().Cells().size(); ++i)
    if (view->Sheet().Cells()[i].kind == 6 && view->Sheet().Cells()[i].offset == 120) preflow = int(i);
  ASSERT_GE(preflow, 0);
  ASSERT_TRUE(view->BeginEdit(preflow, false));
  ASSERT_NE(view->Editor(), nullptr);
  TypeIntoFocus(stored.record.bytes[120] == 26 ? L"0.54" : L"0.52");
  SetFocus(Tree());
  SendMessageW(Tree(), TVM_SELECTITEM, TVGN_CARET, (LPARAM)machine);
  Pump();
  ASSERT_TRUE(model.GetPartRecord(partItem, after, nullptr, nullptr, true));
  EXPECT_EQ(after.record.bytes[120], stored.record.bytes[120] == 26 ? 27 : 26);
  EXPECT_EQ(after.record.bytes[79], 25);  // with the corrections, now that it was edited
  EXPECT_NE(LogText().find("0021"), std::string::npos) << LogText();
}

// Letters typed into a text line of the sheet are the part's text; Escape
// in the next editor takes back only that editor's text.
TEST_F(Container, TextLinesTakeTheLettersTyped) {
  Start();
  HTREEITEM part = Find({L"Z4 pool", L"Cell 1", L"Group0", L"05: Cell 1 G0P5"});
  Select(part);
  auto* view = static_cast<CSchweissView*>(m_container->View());
  ASSERT_NE(view, nullptr);
  int line2 = -1;
  for (size_t i = 0; i < view->Sheet().Cells().size(); ++i) {
    const DispRect& c = view->Sheet().Cells()[i];
    if (c.kind == 15 && c.offset == 196) line2 = int(i);
  }
  ASSERT_GE(line2, 0);
  ASSERT_TRUE(view->BeginEdit(line2, false));
  TypeIntoFocus(L"Root pass");
  SendMessageW(GetFocus(), WM_CHAR, VK_RETURN, 0);
  Pump();
  EXPECT_EQ(view->Editor(), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view->Sheet().Record()) + 196, 20),
            "Root pass           ");
  EXPECT_EQ(view->Sheet().GetCellText(line2), L"Root pass");
  ASSERT_TRUE(view->BeginEdit(line2, false));
  TypeIntoFocus(L"Cap");
  SendMessageW(GetFocus(), WM_CHAR, VK_ESCAPE, 0);
  Pump();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view->Sheet().Record()) + 196, 9), "Root pass");
  Select(Find({L"Z4 pool", L"Cell 1"}));
  PartRecord after{};
  ASSERT_TRUE(
      m_container->Model().GetPartRecord(m_container->StoreItemOf(part), after, nullptr, nullptr, true));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.record.bytes) + 196, 20), "Root pass           ");
}

// Auto name while an editor runs takes the typed text first: a name being
// typed stays the part's name, and a text line being typed cannot overwrite
// the rebuilt line with its late Enter; Undo brings the typed line back.
TEST_F(Container, AutoNameTakesTheTextBeingTypedFirst) {
  Start();
  HTREEITEM part = Find({L"Z4 pool", L"Cell 1", L"Group0", L"05: Cell 1 G0P5"});
  Select(part);
  auto* view = static_cast<CSchweissView*>(m_container->View());
  ASSERT_NE(view, nullptr);
  int name = -1, line2 = -1;
  for (size_t i = 0; i < view->Sheet().Cells().size(); ++i) {
    const DispRect& c = view->Sheet().Cells()[i];
    if (c.kind == kText && (c.format & Fmt::Name)) name = int(i);
    if (c.kind == kText && c.offset == Off::Line2) line2 = int(i);
  }
  ASSERT_GE(name, 0);
  ASSERT_GE(line2, 0);
  auto text = [&](int offset, size_t n = 20) {
    return std::string(reinterpret_cast<const char*>(view->Sheet().Record()) + offset, n);
  };
  auto autoName = [&] {
    SendMessageW(m_container->m_hWnd, WM_COMMAND, ID_AUTO_NAME, 0);
    Pump();
  };

  // The name being typed.
  ASSERT_TRUE(view->BeginEdit(name, false));
  TypeIntoFocus(L"Fillet");
  std::vector<uint8_t> expected(view->Sheet().Record(), view->Sheet().Record() + 256);
  std::memcpy(expected.data() + Off::Line1, "Fillet              ", 20);
  ASSERT_TRUE(BuildTextLines(expected.data(), 0, 0, 5, true));
  autoName();
  EXPECT_EQ(view->Editor(), nullptr) << "Auto name ends the editor";
  EXPECT_EQ(text(Off::Line1), "Fillet              ");
  EXPECT_EQ(0, std::memcmp(view->Sheet().Record() + Off::Line2, expected.data() + Off::Line2, 60));

  // A text line being typed, left afterwards by going to the tree.
  ASSERT_TRUE(view->BeginEdit(line2, false));
  TypeIntoFocus(L"Root pass");
  autoName();
  SetFocus(Tree());
  Pump();
  EXPECT_EQ(view->Editor(), nullptr);
  EXPECT_EQ(0, std::memcmp(view->Sheet().Record() + Off::Line2, expected.data() + Off::Line2, 20))
      << text(Off::Line2);
  EXPECT_EQ(text(Off::Line1), "Fillet              ");
  SendMessageW(view->m_hWnd, WM_COMMAND, 57643, 0);  // Undo
  Pump();
  EXPECT_EQ(text(Off::Line2), "Root pass           ");
}

// A device text of a machine's settings sheet typed key by key (the key
// going down, its character, the key going up) is the machine's text in the
// code page: in the sheet's record at once, and stored when the machine is
// left.
TEST_F(Container, ADeviceTextTypedKeyByKeyIsTheMachinesText) {
  Start();
  HTREEITEM machine = Find({L"Z4 pool", L"Cell 1"});
  ASSERT_NE(machine, nullptr);
  const uint32_t machineItem = m_container->StoreItemOf(machine);
  Select(machine);
  auto* view = static_cast<CSchweissView*>(m_container->View());
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->Sheet().Kind(), 247);
  for (const int offset : {45, 75}) {  // factory, department
    SCOPED_TRACE(offset);
    const int cell = FindCell(view->Sheet(), kText, offset);
    ASSERT_GE(cell, 0);
    ASSERT_TRUE(view->BeginEdit(cell, false));
    ASSERT_NE(view->Editor(), nullptr);
    const std::wstring typed = offset == 45 ? L"Hall 7-B, S\u00FCd" : L"Robots";
    auto key = [](UINT vk, wchar_t ch) {
      HWND focus = GetFocus();
      SendMessageW(focus, WM_KEYDOWN, vk, 1);
      if (ch) SendMessageW(focus, WM_CHAR, ch, 1);
      SendMessageW(focus, WM_KEYUP, vk, 0xC0000001);
    };
    for (wchar_t ch : typed) {
      const SHORT scan = VkKeyScanW(ch);
      key(scan == -1 ? 0 : UINT(scan & 0xFF), ch);
    }
    key(VK_RETURN, L'\r');
    Pump();
    EXPECT_EQ(view->Editor(), nullptr);
    char expected[31] = {};
    const int n = WideCharToMultiByte(CP_ACP, 0, typed.c_str(), int(typed.size()), expected, 30, nullptr, nullptr);
    ASSERT_GT(n, 0);
    const std::string padded = std::string(expected, size_t(n)) + std::string(30 - size_t(n), ' ');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view->Sheet().Record()) + offset, 30), padded);
    EXPECT_EQ(view->Sheet().GetCellText(cell), typed);
  }
  Select(Find({L"Z4 pool"}));
  DeviceRecord stored{};
  ASSERT_TRUE(m_container->Model().GetDeviceRecord(machineItem, stored, nullptr, nullptr, true));
  const char* settings = reinterpret_cast<const char*>(&stored.settings);
  EXPECT_EQ(std::string(settings + 75, 6), "Robots");
  EXPECT_EQ(std::string(settings + 45, 8), "Hall 7-B");
}

// Cut with the sheet focused and no editor running cuts nothing: the part
// stays in its group.
TEST_F(Container, CutInTheSheetKeepsThePart) {
  Start();
  const std::vector<std::wstring> path{L"Z4 pool", L"Cell 1", L"Group0", L"05: Cell 1 G0P5"};
  HTREEITEM part = Find(path);
  const uint32_t item = m_container->StoreItemOf(part);
  const uint32_t group = m_container->Model().Store().GetParentItem(item);
  Select(part);
  auto* view = static_cast<CSchweissView*>(m_container->View());
  ASSERT_NE(view, nullptr);
  SetFocus(view->m_hWnd);
  SendMessageW(m_container->m_hWnd, WM_COMMAND, 57635, 0);
  Pump();
  EXPECT_NE(Find(path), nullptr);
  EXPECT_EQ(m_container->Model().Store().GetParentItem(item), group);
}

// The sheet's gas choice lists the workspace's gas table with its aliases,
// asked for through the container; a name already in use is refused.
TEST_F(Container, TheSheetAsksTheWorkspaceForGasesAndNames) {
  Start();
  Select(Find({L"Z4 pool", L"Cell 1", L"Group0", L"05: Cell 1 G0P5"}));
  const std::vector<uint8_t> table = BuildGasArray(m_container->Model());
  ASSERT_GT(table.size(), 4u);
  const size_t count = (table.size() - 4) / sizeof(GasEntry);
  void* block = reinterpret_cast<void*>(SendMessageW(m_container->m_hWnd, WM_RECORD_REQUEST, 2, 0));
  ASSERT_NE(block, nullptr);
  uint32_t n = 0;
  std::memcpy(&n, block, 4);
  EXPECT_EQ(n, count);
  EXPECT_EQ(0, std::memcmp(static_cast<uint8_t*>(block) + 4, table.data() + 4, count * sizeof(GasEntry)));
  HeapFree(GetProcessHeap(), 0, block);
  // The gas cell's list: every entry of the table (the part's own gas is
  // among them or added).
  auto* view = static_cast<CSchweissView*>(m_container->View());
  int gasCell = -1;
  for (size_t i = 0; i < view->Sheet().Cells().size(); ++i)
    if (view->Sheet().Cells()[i].kind == 24 && (view->Sheet().Cells()[i].state & State::Editable))
      gasCell = int(i);
  ASSERT_GE(gasCell, 0);
  EditDescriptor d;
  ASSERT_TRUE(view->Sheet().GetEditInfo(gasCell, d, false));
  EXPECT_GE(d.items.size(), count);

  // A machine's name that another machine of the pool has is refused.
  HTREEITEM pool = Find({L"Z4 pool"});
  std::wstring other;
  for (HTREEITEM c = Next(pool, TVGN_CHILD); c; c = Next(c, TVGN_NEXT))
    if (Text(c) != L"Cell 1") other = Text(c);
  Select(Find({L"Z4 pool", L"Cell 1"}));
  if (!other.empty())
    EXPECT_EQ(SendMessageW(m_container->m_hWnd, WM_RECORD_REQUEST, 5, (LPARAM)other.c_str()), 0) << other;
  EXPECT_EQ(SendMessageW(m_container->m_hWnd, WM_RECORD_REQUEST, 5, (LPARAM)L"A new name"), 1);
}

}  // namespace
