// The live server log window in a client process, opened as the tray's
// command opens it, against Z4Tool.exe running as the service with a
// logging job on the simulated machine: a tab per source sorted by label,
// the machine's alarm and state lines in their tabs and colours, and a new
// registration after the server was restarted. Then the window closing
// while the reader keeps handing it lines, its columns and its placement.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/protocol/Packet.h"
#include "foundation/ui/Placement.h"
#include "protolog/jobs/LogCfgClient.h"
#include "protolog/serverlogwindow/Pro2WndLogWnd.h"
#include "protolog/serverlogwindow/ServerLogWindow.h"
#include "resources/ids/serverlog.h"
#include "tests/app/RoleRunner.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"

using namespace roles;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 192);

// An event of part 3 in group 1 ('L', part and group, program and bank,
// type, info, the machine's time).
void SendEvent(uint8_t type, uint8_t info) {
  char frame[32];
  std::snprintf(frame, sizeof frame, "4c2300%02x%02x01000000000000", type, info);
  z4sim::Ask(std::string("{\"cmd\": \"event\", \"frame\": \"") + frame + "\"}");
}

bool WaitUntil(const std::function<bool()>& condition, DWORD ms) {
  for (DWORD waited = 0;; waited += 50) {
    if (condition()) return true;
    if (waited >= ms) return false;
    Sleep(50);
  }
}

HWND Tabs() {
  HWND dlg = ServerLogWindowHandle();
  return dlg ? GetDlgItem(dlg, IDC_SERVER_LOG_TABS) : nullptr;
}

std::vector<std::wstring> TabLabels() {
  std::vector<std::wstring> labels;
  HWND tabs = Tabs();
  const int count = tabs ? int(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0)) : 0;
  for (int i = 0; i < count; ++i) {
    wchar_t text[128] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 128;
    SendMessageW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
    labels.push_back(text);
  }
  return labels;
}

int TabOf(const std::wstring& label) {
  const std::vector<std::wstring> labels = TabLabels();
  for (size_t i = 0; i < labels.size(); ++i)
    if (labels[i] == label) return int(i);
  return -1;
}

CPro2WndLogWnd* ListOf(int tab) {
  TCITEMW item{};
  item.mask = TCIF_PARAM;
  HWND tabs = Tabs();
  if (tab < 0 || !tabs || !SendMessageW(tabs, TCM_GETITEMW, tab, reinterpret_cast<LPARAM>(&item)))
    return nullptr;
  return reinterpret_cast<CPro2WndLogWnd*>(item.lParam);
}

std::vector<std::wstring> Lines(CPro2WndLogWnd* list) {
  std::vector<std::wstring> out;
  if (!list) return out;
  CStringArray lines;
  list->GetLines(0, list->GetLineCount(), &lines);
  for (INT_PTR i = 0; i < lines.GetSize(); ++i) out.push_back(lines[i].GetString());
  return out;
}

bool HasLine(CPro2WndLogWnd* list, const std::wstring& part) {
  for (const std::wstring& line : Lines(list))
    if (line.find(part) != std::wstring::npos) return true;
  return false;
}

// Clicks a tab as the user would and waits for its list to show.
bool ClickTab(int tab) {
  HWND tabs = Tabs();
  RECT r{};
  if (!tabs || !SendMessageW(tabs, TCM_GETITEMRECT, tab, reinterpret_cast<LPARAM>(&r))) return false;
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  PostMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(tabs, WM_LBUTTONUP, 0, at);
  CPro2WndLogWnd* list = ListOf(tab);
  return list && WaitUntil([&] { return IsWindowVisible(list->m_hWnd) != FALSE; }, 5000);
}

// Whether the shown list, scrolled to its top, draws any pixel of the colour.
bool ListShows(CPro2WndLogWnd* list, COLORREF colour) {
  bool found = false;
  SendMessageW(list->m_hWnd, WM_VSCROLL, SB_TOP, 0);
  WaitUntil(
      [&] {
        InvalidateRect(list->m_hWnd, nullptr, TRUE);
        UpdateWindow(list->m_hWnd);
        Sleep(100);
        const wintest::Pixels p = wintest::CaptureClient(list->m_hWnd);
        for (int y = 0; y < p.height && !found; ++y)
          for (int x = 0; x < p.width && !found; ++x) found = p.At(x, y) == colour;
        return found;
      },
      3000);
  return found;
}

// The width of the ink of a line's cell in the shown list (scrolled to its
// top): the same text drawn bold is wider.
int InkWidth(CPro2WndLogWnd* list, int line, int column) {
  const wintest::Pixels p = wintest::CaptureClient(list->m_hWnd);
  int left = 0;
  for (int c = 0; c < column; ++c) left += list->ColumnWidth(c);
  const int right = std::min(p.width, left + list->ColumnWidth(column));
  const int top = list->HeaderHeight() + line * list->LineHeight();
  const int bottom = std::min(p.height, top + list->LineHeight());
  if (top >= bottom || left >= right) return -1;
  const COLORREF background = p.At(right - 1, top);
  int first = right, last = -1;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (p.At(x, y) != background) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  return last < 0 ? 0 : last - first + 1;
}

int LineIndex(CPro2WndLogWnd* list, const std::wstring& part) {
  const std::vector<std::wstring> lines = Lines(list);
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(part) != std::wstring::npos) return int(i);
  return -1;
}

void Packet(uint16_t id, const void* body, size_t length) {
  ServerLogWindowPacket(id, static_cast<const uint8_t*>(body), uint32_t(length));
}

PRO2SOURCEID Source(uint16_t com, uint16_t port, const char* dotted) {
  PRO2SOURCEID s{};
  s.com = com;
  s.port = port;
  s.ipv4 = inet_addr(dotted);
  return s;
}

void NameSource(const PRO2SOURCEID& s, const char* name) {
  PRO2LOGLISTNAME body{};
  body.source = s;
  std::strncpy(body.deviceName, name, sizeof body.deviceName - 1);
  Packet(PACKET_ID_LOGLISTNAME, &body, sizeof body);
}

// The service with a logging job on the simulated machine's port.
class LiveWindowWithServer : public ::testing::Test {
 protected:
  void SetUp() override {
    com = z4sim::ComNumber();
    if (!com) GTEST_SKIP() << "not run with the simulator";
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
    StartClean();
    StartService();
  }
  void TearDown() override {
    CloseServerLogWindow();
    CZ4ToolClient::DestroyGlobal();
    if (com) RemoveService();
  }
  void StartService() {
    ASSERT_EQ(Z4Tool(L"/START").code, 0u) << Messages();
    ASSERT_TRUE(WaitFor([] { return ServiceState() == "RUNNING"; }, 15000)) << ServiceState();
    ASSERT_TRUE(WaitNamedPipeW(L"\\\\.\\Pipe\\Z4TOOL_SERVER_PIPE", 15000));
    if (!CZ4ToolClient::Global()) new CZ4ToolClient;
  }
  // Logging on for the machine's port (a job made the first time).
  void LogMachine(bool addJob) {
    CPro2LogCfgClient cfg;
    ASSERT_TRUE(cfg.IsOwner());
    if (addJob) {
      std::unique_ptr<CPro2LogJobClient> job = cfg.AddJob();
      ASSERT_TRUE(job);
      job->SetPathSpec((std::filesystem::current_path() / "livewindowlogs").wstring(), L"%COM\\%Z4.LOG");
      ASSERT_EQ(job->AddHost(0, 0), 1);
      jobtext::ComSet logged{};
      jobtext::SetCom(logged, int(com), true);
      ASSERT_EQ(job->SetComLogged(0, &logged), 1);
    }
    if (!cfg.IsLogging()) ASSERT_EQ(cfg.LogOn(), 1);
    for (int i = 0; i < 500 && cfg.IsLogSwitchBusy(); ++i) Sleep(10);
    cfg.Save();
    ASSERT_TRUE(WaitUntil(
        [] { return z4sim::Field(z4sim::Ask("{\"cmd\": \"state\"}"), "logging") == "true"; }, 15000));
  }
  // Sends the event until a line with the text appears in the machine's tab
  // (the first ones may come before the port listens).
  bool EventShows(uint8_t type, uint8_t info, const std::wstring& text) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      SendEvent(type, info);
      if (WaitUntil([&] { return HasLine(ListOf(TabOf(MachineTab())), text); }, 2000)) return true;
    }
    return false;
  }
  std::wstring MachineTab() const { return L"localhost:0 COM" + std::to_wstring(com); }
  unsigned com = 0;
};

}  // namespace

TEST_F(LiveWindowWithServer, ShowsTheMachineLiveAndRegistersAgainAfterARestart) {
  LogMachine(true);
  ShowServerLogWindow(true);  // what the tray's command calls
  ASSERT_TRUE(IsServerLogWindowVisible());
  wchar_t caption[64] = {};
  GetWindowTextW(ServerLogWindowHandle(), caption, 64);
  EXPECT_STREQ(caption, L"Z4Tool Server log window");

  // The machine's tab comes with its first line; a kind-6 line (the
  // machine shows an alarm) and the kind-8 lines of the link's state
  // (the logging link established) reach it.
  ASSERT_TRUE(EventShows(2, 0, L"Welding seam started")) << testing::PrintToString(TabLabels());
  ASSERT_TRUE(EventShows(6, 10, L"Z4 displays alarm message\t1\t3\t0\t10 = OUT OF GAS\n"));
  EXPECT_TRUE(HasLine(ListOf(TabOf(MachineTab())), L"Z4 communication has been established"));
  auto labelsFrom = [](size_t first) {
    const std::vector<std::wstring> labels = TabLabels();
    return std::vector<std::wstring>(labels.begin() + std::min(first, labels.size()), labels.end());
  };
  EXPECT_EQ(labelsFrom(0), (std::vector<std::wstring>{L"All", L"Status", L"Alarm", MachineTab()}));

  // Sources of other servers sort in by label, without regard to case,
  // behind the fixed tabs; their end removes them.
  const PRO2SOURCEID nine = Source(3, 5551, "10.0.0.9"), ten = Source(1, 5551, "10.0.0.10");
  NameSource(nine, "CELL NINE");
  NameSource(ten, "CELL TEN");
  EXPECT_EQ(labelsFrom(3),
            (std::vector<std::wstring>{L"10.0.0.10:5551 COM1", L"10.0.0.9:5551 COM3", MachineTab()}));
  Packet(PACKET_ID_DELLOGLIST, &ten, sizeof ten);
  EXPECT_EQ(labelsFrom(3), (std::vector<std::wstring>{L"10.0.0.9:5551 COM3", MachineTab()}));

  // Routing: the alarm line in the machine's tab, "All" and "Alarm"; the
  // state line in "Status", not in "Alarm"; each in its colour on screen.
  CPro2WndLogWnd* machine = ListOf(TabOf(MachineTab()));
  CPro2WndLogWnd* all = ListOf(0);
  CPro2WndLogWnd* status = ListOf(1);
  CPro2WndLogWnd* alarm = ListOf(2);
  for (CPro2WndLogWnd* list : {machine, all, alarm})
    EXPECT_TRUE(HasLine(list, L"Z4 displays alarm message")) << testing::PrintToString(Lines(list));
  EXPECT_TRUE(HasLine(status, L"Z4 communication has been established"));
  EXPECT_FALSE(HasLine(alarm, L"Z4 communication has been established"));
  EXPECT_FALSE(HasLine(status, L"Z4 displays alarm message"));
  // Marks: blue (4) routes to "Status", else red (8) to "Alarm"; the state
  // line is bold blue (6), the alarm line bold red (10).
  for (const std::wstring& line : Lines(alarm)) {
    EXPECT_EQ(line.back() & 12, 8) << testing::PrintToString(line);
    if (line.find(L"Z4 displays alarm message") != std::wstring::npos) EXPECT_EQ(line.back(), L'\n');
  }
  for (const std::wstring& line : Lines(status)) {
    EXPECT_EQ(line.back() & 4, 4) << testing::PrintToString(line);
    if (line.find(L"Z4 communication has been established") != std::wstring::npos)
      EXPECT_EQ(line.back(), L'\x06');
  }

  // Tall enough for every line.
  RECT r;
  GetWindowRect(ServerLogWindowHandle(), &r);
  MoveWindow(ServerLogWindowHandle(), 0, 0, r.right - r.left, 320, TRUE);
  ASSERT_TRUE(ClickTab(2));
  EXPECT_TRUE(ListShows(alarm, kRed));
  EXPECT_FALSE(ListShows(alarm, kBlue));
  ASSERT_TRUE(ClickTab(1));
  EXPECT_TRUE(ListShows(status, kBlue));
  EXPECT_FALSE(ListShows(status, kRed));
  ASSERT_TRUE(ClickTab(0));
  EXPECT_TRUE(ListShows(all, kRed)) << testing::PrintToString(Lines(all));
  EXPECT_TRUE(ListShows(all, kBlue));
  // Alarm and state lines bold: their "COM46" is wider than that of a plain line.
  const int plain = InkWidth(all, LineIndex(all, L"Welding seam started"), 3);
  const int alarmInk = InkWidth(all, LineIndex(all, L"Z4 displays alarm message"), 3);
  const int stateInk = InkWidth(all, LineIndex(all, L"Z4 communication has been established"), 3);
  EXPECT_GT(plain, 0);
  EXPECT_GT(alarmInk, plain) << "plain " << plain;
  EXPECT_GT(stateInk, plain) << "plain " << plain;
  wintest::SavePng(wintest::CaptureWindow(ServerLogWindowHandle()),
                   z4test::BinaryPath("test-results/server-log-window.png"));

  // The server goes and comes back: the window registers again by itself
  // and the machine's new lines come in.
  ASSERT_EQ(Z4Tool(L"/STOP").code, 0u) << Messages();
  ASSERT_TRUE(WaitFor([] { return ServiceState() == "STOPPED"; }, 15000)) << ServiceState();
  all->Reset();
  StartService();
  LogMachine(false);
  EXPECT_TRUE(EventShows(6, 12, L"\t12\n")) << testing::PrintToString(TabLabels());
  EXPECT_TRUE(HasLine(all, L"\t12\n")) << testing::PrintToString(Lines(all));

  EXPECT_TRUE(CloseServerLogWindow());
  EXPECT_FALSE(IsServerLogWindowVisible());
  EXPECT_EQ(Messages(), "");
}

// The reader hands lines of ever new sources (each one a list the window's
// thread makes) while the window closes and opens again: no line reaches a
// window that is gone, and closing never waits on the reader for good.
TEST(LiveWindow, ClosesSafelyWhileTheReaderHandsItLines) {
  std::atomic<bool> stop{false};
  std::atomic<int> taken{0};
  OpenServerLogWindow();
  ASSERT_NE(ServerLogWindowHandle(), nullptr);
  std::thread reader([&] {
    for (uint16_t n = 0; !stop; ++n) {
      PRO2LOGLISTMSG m{};
      m.source = Source(uint16_t(1 + n % 40), 5551, "10.1.2.3");
      m.record.kind = 6;
      m.record.time = 0x01DC000000000000ull + n;
      if (Pro2WndLogAddMessage(m)) ++taken;
    }
  });
  for (int round = 0; round < 4; ++round) {
    Sleep(300);
    EXPECT_TRUE(CloseServerLogWindow());
    EXPECT_EQ(ServerLogWindowHandle(), nullptr);
    OpenServerLogWindow();
    EXPECT_NE(ServerLogWindowHandle(), nullptr);
  }
  Sleep(300);
  EXPECT_TRUE(CloseServerLogWindow());
  stop = true;
  reader.join();
  EXPECT_GT(taken.load(), 0);
  PRO2LOGLISTMSG late{};
  late.record.kind = 6;
  EXPECT_FALSE(Pro2WndLogAddMessage(late));
  EXPECT_FALSE(CloseServerLogWindow());
}

// The wheel turned over the window where the focus does not scroll (the
// tab control has it; it passes the wheel on to the window) scrolls the
// list under the pointer: by lines, with Ctrl by pages.
TEST(LiveWindow, TheWheelScrollsTheListUnderThePointer) {
  OpenServerLogWindow();
  HWND dlg = ServerLogWindowHandle();
  ASSERT_NE(dlg, nullptr);
  for (uint16_t n = 0; n < 120; ++n) {
    PRO2LOGLISTMSG m{};
    m.source = Source(1, 5551, "10.1.2.3");
    m.record.kind = 2;
    m.record.part = uint8_t(n % 31);
    m.record.time = 0x01DC000000000000ull + n * 10000000ull;
    ASSERT_TRUE(Pro2WndLogAddMessage(m));
  }
  MoveWindow(dlg, 0, 0, 640, 240, TRUE);
  CPro2WndLogWnd* all = ListOf(0);
  ASSERT_TRUE(all);
  ASSERT_TRUE(WaitUntil([&] { return (GetWindowLongW(all->m_hWnd, GWL_STYLE) & WS_VSCROLL) != 0; }, 5000));
  // The focus on the tab control, in the window's thread.
  HWND tabs = Tabs();
  const DWORD windowThread = GetWindowThreadProcessId(dlg, nullptr);
  AttachThreadInput(GetCurrentThreadId(), windowThread, TRUE);
  SetFocus(tabs);
  const bool focused = GetFocus() == tabs;
  AttachThreadInput(GetCurrentThreadId(), windowThread, FALSE);
  ASSERT_TRUE(focused);
  RECT r;
  GetWindowRect(all->m_hWnd, &r);
  const LPARAM pointer = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  auto wheelDown = [&](WORD keys) {
    SendMessageW(all->m_hWnd, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(GetScrollPos(all->m_hWnd, SB_VERT), 0);
    SendMessageW(tabs, WM_MOUSEWHEEL, MAKEWPARAM(keys, WORD(-WHEEL_DELTA)), pointer);
    int pos = 0;
    WaitUntil([&] { return (pos = GetScrollPos(all->m_hWnd, SB_VERT)) > 0; }, 3000);
    Sleep(200);  // every posted step taken
    return GetScrollPos(all->m_hWnd, SB_VERT);
  };
  const int lines = wheelDown(0);
  const int page = wheelDown(MK_CONTROL);
  EXPECT_GT(lines, 0);
  EXPECT_GT(page, lines);
  // Up again from there.
  SendMessageW(tabs, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(WHEEL_DELTA)), pointer);
  EXPECT_TRUE(WaitUntil([&] { return GetScrollPos(all->m_hWnd, SB_VERT) < page; }, 3000));
  EXPECT_TRUE(CloseServerLogWindow());
}

// The header names each column once: one "Message", the last "Details".
// Without a kept placement the window opens in the work area's bottom right
// corner; widened by a long line, moved and closed, it opens again where it
// was left and as wide, before any line is there.
TEST(LiveWindow, NamesEachColumnOnceAndOpensWhereItWasLeft) {
  const std::string ini = z4test::ScratchDir() + "/placement.ini";
  ::DeleteFileA(ini.c_str());
  CIniPlacementProfile profile(std::wstring(ini.begin(), ini.end()).c_str());
  SetPlacementProfile(&profile);
  OpenServerLogWindow();
  HWND dlg = ServerLogWindowHandle();
  ASSERT_NE(dlg, nullptr);
  CStringArray columns;
  ASSERT_TRUE(ListOf(0));
  const int count = ListOf(0)->GetHeaderColumns(columns);
  std::vector<std::wstring> names;
  for (int i = 0; i < count; ++i) names.push_back(columns[i].GetString());
  EXPECT_EQ(std::count(names.begin(), names.end(), L"Message"), 1) << testing::PrintToString(names);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), L"Details");

  RECT area{}, r{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  GetWindowRect(dlg, &r);
  EXPECT_EQ(r.right, area.right);
  EXPECT_EQ(r.bottom, area.bottom);
  const int opened = r.right - r.left;
  PRO2LOGLISTMSG m{};
  m.source = Source(1, 5551, "10.1.2.3");
  m.record.kind = 1;
  m.record.time = 0x01DC000000000000ull;
  std::memcpy(m.partName, "A RATHER LONG PART NA", 20);
  m.count = 123456;
  for (int i = 0; i < 3; ++i) {
    m.record.time += 10000000ull;
    ASSERT_TRUE(Pro2WndLogAddMessage(m));
  }
  ASSERT_TRUE(WaitUntil(
      [&] {
        GetWindowRect(dlg, &r);
        return r.right - r.left > opened;
      },
      5000));
  const int width = r.right - r.left, height = r.bottom - r.top;
  MoveWindow(dlg, area.left + 40, area.top + 60, width, height, TRUE);
  EXPECT_TRUE(CloseServerLogWindow());

  OpenServerLogWindow();
  dlg = ServerLogWindowHandle();
  ASSERT_NE(dlg, nullptr);
  GetWindowRect(dlg, &r);
  EXPECT_EQ(r.left, area.left + 40);
  EXPECT_EQ(r.top, area.top + 60);
  EXPECT_EQ(r.right - r.left, width);
  EXPECT_TRUE(CloseServerLogWindow());
  SetPlacementProfile(nullptr);
}
