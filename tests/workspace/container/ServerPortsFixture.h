#pragma once
// The workspace window against the real server and the simulated machine on
// a COM port. With one computer the test runs the switch and its server
// object in its own process; with two the window reaches the server of the
// other computer through the local server process (tests/server/netns).
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/serial/Z4Com.h"
#include "devicelink/tasks/ComThread.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/status/StatusTexts.h"
#include "resources/ids/frame.h"
#include "foundation/profile/Profile.h"
#include "protolog/surveillance/win/WatchReports.h"
#include "server/switch/NetSwitch.h"
#include "server/switch/SwitchServerObject.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/support/TestPaths.h"
#include "tests/workspace/container/StatusCatcher.h"
#include "welddata/record/RecordOps.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/ListBlocks.h"
#include "workspace/model/MachineImage.h"
#include "workspace/model/MachineItems.h"
#include "welddata/view/SchweissView.h"
#include "workspace/views/measure/AlarmLines.h"
#include "workspace/views/win/AlarmWnd.h"
#include "workspace/views/win/MeasureWnd.h"
#include "workspace/views/win/ViewTexts.h"
#include "tests/window/WindowHarness.h"

namespace {

inline std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

inline std::vector<uint8_t> SimBlock(int group, int block) {
  std::string s = z4sim::GetBlock(group, block);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The machine name in a group header (bytes 129-158), trailing blanks and NULs cut.
inline std::wstring HeaderName(const std::vector<uint8_t>& header) {
  std::wstring name;
  for (size_t i = 129; i < 159 && i < header.size(); ++i) name += wchar_t(header[i]);
  while (!name.empty() && (name.back() == L' ' || name.back() == L'\0')) name.pop_back();
  return name;
}

inline std::string Hex256(const uint8_t* data) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (int i = 0; i < 256; ++i) {
    hex += digits[data[i] >> 4];
    hex += digits[data[i] & 15];
  }
  return hex;
}

inline void PutSimBlock(int group, int block, const uint8_t* data) {
  const std::string hex = Hex256(data);
  z4sim::Ask("{\"cmd\": \"put\", \"group\": " + std::to_string(group) +
             ", \"block\": " + std::to_string(block) + ", \"data\": \"" + hex + "\"}");
}

// Three alarms on the simulated machine (kSimAlarmCodes), 60 s and 1 s
// before its clock and at it, in device seconds; none acknowledged.
constexpr uint32_t kSimAlarmCodes[3] = {0x00030101, 0x00000022, 0x00A10043};
inline void PutSimAlarms(uint32_t clock) {
  std::vector<uint8_t> ident = SimBlock(0, 24);
  std::memcpy(&ident[184], &clock, 4);
  ident[193] = 0;
  PutSimBlock(0, 24, ident.data());
  uint8_t codes[256] = {}, times[256] = {};
  const uint32_t t[3] = {clock - 60, clock - 1, clock};
  std::memcpy(codes, kSimAlarmCodes, sizeof kSimAlarmCodes);
  std::memcpy(times, t, sizeof t);
  PutSimBlock(0, 25, codes);
  PutSimBlock(0, 26, times);
}

inline ISwitchServerObject* MakeObject() {
  return new CSwitchServerObject;
}

class CQuietPrompt : public IFilePrompt {
 public:
  int AskLoad(const FileErrorInfo&) override { return kFileErrorIgnore; }
  int AskSave(const FileErrorInfo&, const std::wstring&) override { return kFileErrorIgnore; }
  void Warn(const std::wstring&) override {}
};

using wintest::PumpUntil;

// The first part item of the machine, with its group key.
inline uint32_t FirstPart(CWorkspaceModel& m, uint32_t machine, unsigned* key, size_t nth = 0) {
  for (uint32_t g : m.Children(machine)) {
    if (itemflags::KindOf(m.Flags(g)) != itemflags::kGroup) continue;
    uint32_t size = 0;
    const uint8_t* keyBytes = m.Store().Payload(g, &size);
    std::vector<uint32_t> parts = m.Children(g);
    if (!keyBytes || size < 4 || parts.size() <= nth) continue;
    std::memcpy(key, keyBytes, 4);
    return parts[nth];
  }
  return kTreeItemNone;
}

inline std::vector<uint8_t> Bytes(const uint8_t* p, size_t n = 256) {
  return std::vector<uint8_t>(p, p + n);
}

// A part record edited as a user would: a new name in its first text line.
inline void Rename(PartRecord& part, const char* name) {
  std::memset(part.record.bytes + 176, ' ', 20);
  std::memcpy(part.record.bytes + 176, name, std::strlen(name));
}

class ServerPorts : public ::testing::Test {
 protected:
  // Questions are answered No: among them the warning about parts of the
  // older data software, which the simulator's random parts may draw.
  wintest::ModalResponder questions;
  void SetUp() override {
    for (int i = 0; i < 256; ++i) questions.Queue(IDNO);
    com = z4sim::ComNumber();
    if (!com) GTEST_SKIP() << "not run with the simulator";
    static int n = 0;
    wchar_t name[96];
    swprintf(name, 96, L"\\\\.\\Pipe\\Z4WS_%u_%d_", GetCurrentProcessId(), ++n);
    pipe = name;
    folder = Wide(z4test::ScratchDir()) + L"\\ws\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    z4::SetProgramFolderOverride(folder);
    // Each case starts with a fresh profile: no port is known or closed.
    DeleteFileW((folder + L"user.INI").c_str());
    profile.SetPath(folder + L"user.INI");
    // The simulator's port is known (shown): a first opening that fails
    // leaves its node, and the case opens it again as F5 would.
    profile.WriteInt(L"Ports", PortKey(com).c_str(), 41);
    // Every other port is known and hidden: the window opens none of them,
    // neither a line of another simulator nor whatever a port of the prefix
    // names.
    for (unsigned n = 1; n < 100; ++n)
      if (n != com) profile.WriteInt(L"Ports", PortKey(n).c_str(), 40);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"WorkspaceServerFrame";
    RegisterClassW(&wc);
    frame = CreateWindowExW(0, wc.lpszClassName, L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 600,
                            nullptr, nullptr, nullptr, nullptr);
    wrapper.Attach(frame);
    for (const wchar_t* f : {L"Z4Watch.Bin", L"Z4WatchExt.Bin", L"Z4WatchExt.Bin.ndx"})
      DeleteFileW((folder + f).c_str());
    DeleteFileW((folder + L"activity.log").c_str());
    DeleteFileW((folder + L"activity.log.NDX").c_str());
    log.Open((folder + L"activity.log").c_str());
  }
  void TearDown() override {
    if (!com) return;
    if (container) container->DestroyWindow();  // the object goes with its window
    wrapper.Detach();
    DestroyWindow(frame);
    CZ4ToolClient::DestroyGlobal();
    server.reset();
    z4::SetProgramFolderOverride(L"");
    log.Close();
  }
  // The profile's key of a port of the simulator's computer.
  std::wstring PortKey(unsigned n) const {
    std::wstring key = L"COM" + std::to_wstring(n);
    if (serverIp == 0xFFFFFFFF) return key;
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&serverIp);
    return key + L"@" + std::to_wstring(a[0]) + L"." + std::to_wstring(a[1]) + L"." + std::to_wstring(a[2]) +
           L"." + std::to_wstring(a[3]) + L":" + std::to_wstring(serverPort);
  }
  bool StartServer() {
    SwitchOptions o;
    o.pipeName = pipe;
    o.port = 0;  // no TCP here
    o.tcpAddress = htonl(INADDR_LOOPBACK);
    o.firewallEntries = false;
    o.serverObject = MakeObject;
    server = std::make_unique<CNetSwitch>(o);
    SetServerPipeName(pipe.c_str());
    return server->Started();
  }
  std::vector<std::wstring> PortTexts() const {
    std::vector<std::wstring> out;
    HWND tree = container->Tree();
    HTREEITEM root = TreeView_GetRoot(tree);
    for (HTREEITEM c = TreeView_GetChild(tree, root); c; c = TreeView_GetNextSibling(tree, c)) {
      if (TreeText(c) != L"Ports") continue;
      for (HTREEITEM p = TreeView_GetChild(tree, c); p; p = TreeView_GetNextSibling(tree, p))
        out.push_back(TreeText(p));
    }
    return out;
  }
  // The ports the server reports, asked by this test's own request.
  std::vector<std::wstring> ServerPortTexts() const {
    uint8_t flags[100] = {};
    std::vector<std::wstring> out;
    if (!CZ4ToolClient::Global()->GetComs(0, 0, flags)) return out;
    for (unsigned n = 1; n < 100; ++n)
      if (flags[n] & 0x02) out.push_back(L"COM" + std::to_wstring(n));
    return out;
  }
  bool HasPorts() const { return !PortTexts().empty(); }
  void OpenContainer() {
    WorkspaceSetup setup;
    setup.profile = &profile;
    setup.prompt = &prompt;
    setup.log = &log;
    setup.addThisComputer = serverIp == 0xFFFFFFFF;
    // As the program keeps them: in the surveillance log of the program folder.
    setup.watchReport = [](const uint8_t* report, size_t size) { AppendWatchReport(report, size); };
    container = CreateWorkspaceContainer(&wrapper, 59648, setup);
    ASSERT_NE(container, nullptr);
  }
  std::wstring TreeText(HTREEITEM item) const {
    wchar_t buf[128] = {};
    TVITEMW it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = buf;
    it.cchTextMax = 128;
    if (!item || !SendMessageW(container->Tree(), TVM_GETITEMW, 0, (LPARAM)&it)) return L"";
    return buf;
  }
  // The simulator's port's machine once it is received: neither busy nor
  // still to be read.
  uint32_t ReceivedMachine() const {
    CWorkspaceModel& m = container->Model();
    const uint32_t computer = m.FindComputerItem(serverIp, serverPort);
    uint32_t port = computer == kTreeItemNone ? kTreeItemNone : m.FindPortItem(computer, com);
    if (port == kTreeItemNone) return kTreeItemNone;
    for (uint32_t c : m.Children(port)) {
      uint32_t f = m.Flags(c);
      if (itemflags::KindOf(f) == itemflags::kDevice && !(f & (itemflags::kBusy | itemflags::kNotCurrent)))
        return c;
    }
    return kTreeItemNone;
  }
  uint32_t ThisComputer() {
    for (uint32_t c : container->Model().Children(container->Model().Workplace()))
      if (container->Model().Flags(c) == itemflags::kComputerItem) return c;
    return kTreeItemNone;
  }

  // The activity protocol's lines that hold the text.
  std::vector<std::wstring> LogLines(const std::wstring& part) {
    std::vector<std::wstring> out;
    CString line;
    for (DWORD n = 0; log.File().ReadLineAt(n, line); ++n)
      if (std::wstring(line.GetString()).find(part) != std::wstring::npos) out.push_back(line.GetString());
    return out;
  }
  // Waits for the scan to find and receive the simulator's machine.
  uint32_t WaitForMachine(DWORD ms = 180000) {
    uint32_t machine = kTreeItemNone;
    int rescans = 0;
    PumpUntil(
        [&] {
          machine = ReceivedMachine();
          if (machine == kTreeItemNone && rescans < 3) {
            CWorkspaceModel& m = container->Model();
            uint32_t port = m.FindPort(serverIp, serverPort, com);
            if (port != kTreeItemNone && m.Children(port).empty() && IsWindowEnabled(container->m_hWnd) &&
                container->ScanPort(port, false))
              ++rescans;
          }
          return machine != kTreeItemNone;
        },
        ms);
    return machine;
  }
  // The server, the client and the window, and the simulator's machine once received.
  uint32_t OpenWithMachine(DWORD ms = 180000) {
    if (!StartServer()) return kTreeItemNone;
    new CZ4ToolClient;
    OpenContainer();
    return container ? WaitForMachine(ms) : kTreeItemNone;
  }
  void Command(UINT id) { container->SendMessage(WM_COMMAND, id, 0); }
  // A copy of the machine in the Z4 pool, as a pool read from a file holds
  // it; kTreeItemNone when it could not be made.
  uint32_t CopyIntoDevicePool(uint32_t machine) {
    CWorkspaceModel& m = container->Model();
    std::vector<uint8_t> image(machineimage::kSize);
    if (!BuildDeviceImage(m, machine, image.data())) return kTreeItemNone;
    const uint32_t poolTop = m.FindRoot(itemflags::kDevicePool);
    const uint32_t pool = UpdateDeviceFromImage(m, image.data(), poolTop, itemflags::kDevicePool, 0x38000000,
                                                0x38000000, 0x38000000, 0x38000000, kTreeInsertLast);
    if (pool != kTreeItemNone) container->ShowSubtree(poolTop);
    return pool;
  }
  bool Enabled(UINT id) {
    CTestCmdUI ui;
    ui.m_nID = id;
    EXPECT_TRUE(container->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
    return ui.m_bEnabled != FALSE;
  }
  // The centre of an item's label in the tree control.
  POINT Centre(uint32_t item) {
    HTREEITEM h = container->TreeItemOf(item);
    EXPECT_NE(h, nullptr);
    SendMessageW(container->Tree(), TVM_ENSUREVISIBLE, 0, (LPARAM)h);
    RECT r{};
    *reinterpret_cast<HTREEITEM*>(&r) = h;
    EXPECT_TRUE(SendMessageW(container->Tree(), TVM_GETITEMRECT, TRUE, (LPARAM)&r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // The mouse presses on the source, moves and is released on the target.
  void Drag(uint32_t source, uint32_t target) {
    HWND tree = container->Tree();
    SetFocus(tree);
    POINT a = Centre(source);
    PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.x, a.y));
    PostMessageW(tree, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(a.x + 12, a.y + 12));
    PumpUntil([&] { return GetCapture() == container->m_hWnd; }, 5000);
    ASSERT_EQ(GetCapture(), container->m_hWnd) << "no drag started";
    POINT b = Centre(target);
    MapWindowPoints(tree, container->m_hWnd, &b, 1);
    PostMessageW(container->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(b.x, b.y));
    PumpUntil([] { return false; }, 50);
    PostMessageW(container->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(b.x, b.y));
    PumpUntil([&] { return GetCapture() != container->m_hWnd; }, 5000);
  }
  bool Idle(uint32_t item) { return !(container->Model().Flags(item) & itemflags::kBusy); }
  // The simulator's port as a machine network with the profile's port
  // flags, its modem lines on the port the simulator names; false when the
  // case does not run with a simulated device network.
  bool KnowNetworkPort(int portFlags) {
    const char* lines = getenv("Z4SIM_LINES_COM");
    if (!lines) return false;
    Z4_COM::SetLineSidePortFor(com, unsigned(atoi(lines)));
    const std::wstring key = L"COM" + std::to_wstring(com);
    profile.WriteInt(L"Ports", (key + L"Z4Type").c_str(), 3);
    profile.WriteInt(L"Ports", key.c_str(), portFlags);
    return true;
  }

  // The machine's name, record and parts against the simulator's memory,
  // read over its control socket: every used directory entry is a part
  // item holding the simulator's block.
  void ExpectMachineEqualsSimulator(uint32_t machine) {
    CWorkspaceModel& m = container->Model();
    const std::vector<uint8_t> header = SimBlock(0, 0x20);
    EXPECT_EQ(m.Label(machine), HeaderName(header));
    EXPECT_EQ(TreeText(container->TreeItemOf(machine)), HeaderName(header));
    const std::vector<uint8_t> ident = SimBlock(0, 24);
    const unsigned groups = std::min(4u, ident[118] + 1u);
    size_t parts = 0, expectedParts = 0;
    for (uint32_t g : m.Children(machine)) {
      if (itemflags::KindOf(m.Flags(g)) != itemflags::kGroup) continue;
      uint32_t size = 0;
      const uint8_t* keyBytes = m.Store().Payload(g, &size);
      ASSERT_GE(size, 4u);
      uint32_t key;
      std::memcpy(&key, keyBytes, 4);
      ASSERT_LT(key, groups);
      const std::vector<uint8_t> groupHeader = SimBlock(int(key), 0x20);
      for (uint32_t p : m.Children(g)) {
        PartRecord part{};
        ASSERT_TRUE(m.GetPartRecord(p, part, nullptr, nullptr, true));
        ASSERT_TRUE(groupHeader[97 + part.index] & 0x80) << key << " " << int(part.index);
        std::vector<uint8_t> expected = SimBlock(int(key), 0x21 + part.index);
        SyncRecordType(expected.data());
        EXPECT_EQ(std::vector<uint8_t>(part.record.bytes, part.record.bytes + 256), expected)
            << "group " << key << " part " << int(part.index) + 1;
        ++parts;
      }
    }
    for (unsigned g = 0; g < groups; ++g) {
      const std::vector<uint8_t> groupHeader = SimBlock(int(g), 0x20);
      for (int i = 0; i < 31; ++i) expectedParts += (groupHeader[97 + i] & 0x80) ? 1 : 0;
    }
    EXPECT_GT(expectedParts, 0u);
    EXPECT_EQ(parts, expectedParts);
    DeviceRecord record{};
    ASSERT_TRUE(m.GetDeviceRecord(machine, record, nullptr, nullptr, true));
    EXPECT_EQ(std::string(record.settings.name, 30), std::string(header.begin() + 129, header.begin() + 159));
  }

  // The received machine read again, by Receive (Ctrl+R) and by selecting it
  // once it is marked as not current; each time a part changed in the
  // simulator arrives. Returns the machine's node (its handle changes).
  uint32_t ReceiveByCommandAndBySelection(uint32_t machine) {
    CWorkspaceModel& m = container->Model();
    unsigned key = 0;
    const uint32_t part = FirstPart(m, machine, &key);
    EXPECT_NE(part, kTreeItemNone);
    if (part == kTreeItemNone) return kTreeItemNone;
    PartRecord record{};
    EXPECT_TRUE(m.GetPartRecord(part, record, nullptr, nullptr, true));
    const int block = 0x21 + record.index;
    const size_t received = LogLines(L"0037 - Received Z4 <").size();
    auto readAgain = [&](const char* name, const std::function<void()>& start) {
      std::vector<uint8_t> changed = SimBlock(int(key), block);
      std::memset(changed.data() + 176, ' ', 20);
      std::memcpy(changed.data() + 176, name, std::strlen(name));
      PutSimBlock(int(key), block, changed.data());
      const uint32_t before = machine;
      start();
      EXPECT_TRUE(PumpUntil(
          [&] {
            machine = ReceivedMachine();
            return machine != kTreeItemNone && machine != before;
          },
          180000))
          << name;
      if (machine == kTreeItemNone) return;
      unsigned key2 = 0;
      PartRecord now{};
      EXPECT_TRUE(m.GetPartRecord(FirstPart(m, machine, &key2), now, nullptr, nullptr, true));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(now.record.bytes + 176), std::strlen(name)), name);
      ExpectMachineEqualsSimulator(machine);
    };
    readAgain("BY CTRL+R", [&] {
      EXPECT_TRUE(container->SelectItem(machine));
      Command(ID_RECEIVE);
    });
    EXPECT_EQ(LogLines(L"0037 - Received Z4 <").size(), received + 1);
    // Marked as not current while another item is shown: selecting it reads it.
    if (machine == kTreeItemNone) return machine;
    EXPECT_TRUE(container->SelectItem(m.FindAlarmList(machine)));
    m.ChangeFlags(machine, itemflags::kNotCurrent, 0, true);
    readAgain("BY SELECTING", [&] { EXPECT_TRUE(container->SelectItem(machine)); });
    EXPECT_EQ(LogLines(L"0037 - Received Z4 <").size(), received + 2);
    return machine;
  }

  // An edited part of the machine is sent when it is left, and by Send
  // (Ctrl+S) with an unapplied edit; each time with the machine's directory
  // after it, and the simulator's block equals the stored record.
  void SendAnEditedPartByLeavingAndByCommand(uint32_t machine) {
    CWorkspaceModel& m = container->Model();
    unsigned key = 0;
    const uint32_t part = FirstPart(m, machine, &key);
    ASSERT_NE(part, kTreeItemNone);
    PartRecord record{};
    uint32_t flags = 0;
    ASSERT_TRUE(m.GetPartRecord(part, record, &flags, nullptr, true));
    const int block = 0x21 + record.index;

    auto stored = [&] {
      PartRecord r{};
      EXPECT_TRUE(m.GetPartRecord(part, r, nullptr, nullptr, true));
      return r;
    };
    auto name = [&] { return std::string(reinterpret_cast<const char*>(stored().record.bytes + 176), 15); };
    auto logged = [&](const std::wstring& text) { return LogLines(text).size(); };
    const std::wstring sentPart = L"0035 - Transmitted group " + std::to_wstring(key) + L", part " +
                                  std::to_wstring(record.index + 1) + L" [";
    const std::wstring changed = L"0021 - Z4 or Part <", directory = L"0048 - Transmitted directory to Z4 <";
    const size_t changedBefore = logged(changed), sentBefore = logged(sentPart);
    const size_t directoryBefore = logged(directory);

    // Leaving the part: the sheet's edit is stored and sent, with the
    // machine's directory that names it after it.
    ASSERT_TRUE(container->SelectItem(part));
    auto* view = container->RecordView();
    ASSERT_NE(view, nullptr);
    Rename(record, "SENT BY LEAVING");
    view->SetData(record.record.bytes);
    // (The machine's own sheet is not shown: leaving it would store its settings.)
    ASSERT_TRUE(container->SelectItem(m.FindAlarmList(machine)));
    EXPECT_EQ(logged(changed), changedBefore + 1);
    EXPECT_FALSE(Idle(part)) << "the part is busy while it is sent";
    ASSERT_TRUE(PumpUntil([&] { return Idle(part) && Idle(machine); }, 60000));
    EXPECT_EQ(name(), "SENT BY LEAVING");
    EXPECT_EQ(SimBlock(int(key), block), Bytes(stored().record.bytes));
    EXPECT_EQ(logged(sentPart), sentBefore + 1);
    EXPECT_EQ(logged(directory), directoryBefore + 1);
    EXPECT_TRUE(SimBlock(int(key), 0x20)[97 + record.index] & 0x80);
    EXPECT_FALSE(m.Flags(part) & itemflags::kNotCurrent);

    // Send with an unapplied edit: the edit is stored, and storing sends it.
    ASSERT_TRUE(container->SelectItem(part));
    view = container->RecordView();
    ASSERT_NE(view, nullptr);
    Rename(record, "SENT BY COMMAND");
    view->SetData(record.record.bytes);
    Command(ID_SEND);
    EXPECT_EQ(logged(changed), changedBefore + 2);
    EXPECT_FALSE(Idle(part));
    ASSERT_TRUE(PumpUntil([&] { return Idle(part) && Idle(machine); }, 60000));
    EXPECT_EQ(name(), "SENT BY COMMAND");
    EXPECT_EQ(SimBlock(int(key), block), Bytes(stored().record.bytes));
    EXPECT_EQ(logged(sentPart), sentBefore + 2);
    EXPECT_EQ(logged(directory), directoryBefore + 2);
  }

  // The simulator's computer: this one, or another one's server.
  uint32_t serverIp = 0xFFFFFFFF;
  uint16_t serverPort = 0;
  unsigned com = 0;
  CLogFile log;
  std::wstring pipe;
  std::unique_ptr<CNetSwitch> server;
  std::wstring folder;
  z4::CProfile profile;
  CQuietPrompt prompt;
  HWND frame = nullptr;
  CWnd wrapper;
  CWorkspaceContainer* container = nullptr;
};

}  // namespace
