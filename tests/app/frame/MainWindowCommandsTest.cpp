// The real program's main window as its user meets it: started when no
// server can be started it still opens its pools, and the application's
// commands are in its menu and do their work (the profile, the server's
// logging state, the server log window, the frame made anew).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "devicelink/client/Z4ToolClient.h"
#include "tests/app/RoleRunner.h"
#include "tests/app/frame/TreeReader.h"

namespace {

using namespace roles;

constexpr UINT kSecurity = 34006, kGroups = 34008, kSeams = 34009, kSplit = 34048, kLogOptions = 34068,
               kLogging = 34069, kLogWindow = 34071, kJobsNone = 33101, kJobsAll = 33102;

std::wstring ReadIni(const wchar_t* section, const wchar_t* key) {
  wchar_t buf[256] = {};
  GetPrivateProfileStringW(section, key, L"", buf, 256, ProfilePath().c_str());
  return buf;
}

bool MenuHolds(HMENU menu, UINT id) {
  for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
    if (GetMenuItemID(menu, i) == id) return true;
    if (HMENU sub = GetSubMenu(menu, i); sub && MenuHolds(sub, id)) return true;
  }
  return false;
}

struct WindowsOf {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindowOf(HWND h, LPARAM p) {
  auto* s = reinterpret_cast<WindowsOf*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid == s->pid && IsWindowVisible(h)) s->found.push_back(h);
  return TRUE;
}

// The visible top-level windows of the process.
std::vector<HWND> TopWindows(HANDLE process) {
  WindowsOf search{GetProcessId(process), {}};
  EnumWindows(CollectWindowOf, LPARAM(&search));
  return search.found;
}

// A message box of the process owned by the window, waited for.
HWND WaitForOwnedBox(HANDLE process, HWND owner, DWORD ms) {
  for (DWORD waited = 0; waited <= ms; waited += 100) {
    for (HWND h : TopWindows(process)) {
      wchar_t cls[32] = {};
      GetClassNameW(h, cls, 32);
      if (std::wstring(cls) == L"#32770" && GetWindow(h, GW_OWNER) == owner) return h;
    }
    Sleep(100);
  }
  return nullptr;
}

// A visible window of the process other than the main window.
HWND OtherWindow(HANDLE process, HWND main) {
  for (HWND h : TopWindows(process))
    if (h != main) return h;
  return nullptr;
}

// The logging state as the server reports it to a client of this process.
bool ServerLogs() {
  CZ4ToolClient* client = CZ4ToolClient::Global();
  return client && client->IsPro2LogOn();
}

class MainWindowCommands : public ::testing::Test {
 protected:
  void SetUp() override { StartClean(); }
  void TearDown() override {
    CZ4ToolClient::DestroyGlobal();
    if (process) {
      if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) CloseGui(process, window, 30000);
      CloseHandle(process);
    }
    RemoveService();
  }
  void Start(DWORD ms = 90000) {
    process = StartZ4Tool(L"");
    ASSERT_TRUE(process);
    window = WaitForMainWindow(process, ms);
    ASSERT_TRUE(window) << Messages();
    Sleep(1000);  // the bars and the placement come 250 ms after the window
  }
  // A grouping command: the idle pass asks, owned by the main window, and
  // Yes makes the frame anew.
  void ChooseGrouping(UINT command) {
    PostMessageW(window, WM_COMMAND, command, 0);
    HWND box = WaitForOwnedBox(process, window, 20000);
    ASSERT_TRUE(box) << "no question owned by the main window";
    PostMessageW(box, WM_COMMAND, IDYES, 0);
    const HWND old = window;
    for (int i = 0; i < 300 && (IsWindow(old) || !window || window == old); ++i) {
      Sleep(100);
      window = WaitForMainWindow(process, 100);
    }
    ASSERT_FALSE(IsWindow(old));
    ASSERT_TRUE(window);
    Sleep(1000);
  }
  HANDLE process = nullptr;
  HWND window = nullptr;
};

}  // namespace

TEST_F(MainWindowCommands, WithoutAServerTheMainWindowStillOpensItsPools) {
  // A service whose program is missing: every start of it fails.
  ASSERT_EQ(RunCommand(L"sc.exe create \"Z4Tool Server\" binPath= \"C:\\absent\\Z4Tool.exe /SERVICE\" "
                       L"start= demand")
                .code,
            0u);
  const size_t logBefore = ActivityLog().size();
  Start(180000);
  EXPECT_FALSE(MutexExists(L"ZNT_Z4Tool_Server_Is_Running"));
  HWND tree = WorkspaceTree(window);
  ASSERT_TRUE(tree);
  HTREEITEM pool = TopItem(process, tree, L"Part-Pool");
  ASSERT_TRUE(pool);
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)pool);
  EXPECT_EQ(Next(tree, nullptr, TVGN_CARET), pool);
  EXPECT_EQ(Messages(), "");  // nothing stood in the way
  const std::string entries = ActivityLog().substr(logBefore);
  EXPECT_NE(entries.find("Z4Tool Server could not be started."), std::string::npos) << entries;
  EXPECT_EQ(CloseGui(process, window), 0u);
  CloseHandle(process);
  process = nullptr;
}

TEST_F(MainWindowCommands, ApplicationCommandsWorkFromTheMainMenu) {
  WritePrivateProfileStringW(L"Setup", L"Z4UseGroups", L"1", ProfilePath().c_str());
  WritePrivateProfileStringW(L"Setup", L"Z4SeperateMeasures", L"1", ProfilePath().c_str());
  Start();
  HMENU menu =
      LoadMenuW(LoadLibraryExW(Exe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), MAKEINTRESOURCEW(1000));
  ASSERT_TRUE(menu);
  for (UINT id : {kSecurity, kGroups, kSeams, kSplit, kLogOptions, kLogging, kLogWindow, kJobsNone, kJobsAll})
    EXPECT_TRUE(MenuHolds(menu, id)) << id;
  DestroyMenu(menu);

  // Logging: the server inverts its state, twice.
  new CZ4ToolClient;  // the global client of this process, deleted by TearDown
  ASSERT_TRUE(CZ4ToolClient::Global());
  const bool logging = ServerLogs();
  SendMessageW(window, WM_COMMAND, kLogging, 0);
  bool changed = false;
  for (int i = 0; i < 100 && !changed; ++i, Sleep(100)) changed = ServerLogs() != logging;
  EXPECT_TRUE(changed);
  SendMessageW(window, WM_COMMAND, kLogging, 0);
  bool back = false;
  for (int i = 0; i < 100 && !back; ++i, Sleep(100)) back = ServerLogs() == logging;
  EXPECT_TRUE(back);

  // The server log window opens and closes again.
  EXPECT_FALSE(OtherWindow(process, window));
  SendMessageW(window, WM_COMMAND, kLogWindow, 0);
  Sleep(500);
  EXPECT_TRUE(OtherWindow(process, window));
  SendMessageW(window, WM_COMMAND, kLogWindow, 0);
  Sleep(500);
  EXPECT_FALSE(OtherWindow(process, window));

  // Seam numbers, then files and groups again: each asked, each a new frame.
  ChooseGrouping(kSeams);
  EXPECT_EQ(ReadIni(L"Setup", L"Z4UseGroups"), L"0");
  ChooseGrouping(kGroups);
  EXPECT_EQ(ReadIni(L"Setup", L"Z4UseGroups"), L"1");

  // The split of measurement data is kept when the program ends.
  SendMessageW(window, WM_COMMAND, kSplit, 0);
  EXPECT_EQ(CloseGui(process, window), 0u) << Messages();
  CloseHandle(process);
  process = nullptr;
  EXPECT_EQ(ReadIni(L"Setup", L"Z4SeperateMeasures"), L"0");
}
