// The main window of the real program under Xvfb, seen from another
// process as a user or another program sees it: menu and tool bar, the
// minimum size, closing (twice, by the user and by the registered request of
// another program), the settings broadcast, and the placement kept in the
// profile.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "classlib/window/MenuAccelerators.h"
#include "tests/app/RoleRunner.h"

namespace {

using namespace roles;

constexpr UINT kToolBarId = 59392, kStatusBarId = 59393, kPaneId = 59648;
constexpr UINT kReceive = 34002, kNew = 34025, kFontLarger = 34020;

std::wstring ReadIni(const wchar_t* section, const wchar_t* key) {
  wchar_t buf[2048] = {};
  GetPrivateProfileStringW(section, key, L"", buf, 2048, ProfilePath().c_str());
  return buf;
}

// A tool bar button's text, read through a buffer in the program's memory.
std::wstring ButtonText(HANDLE process, HWND bar, UINT command) {
  void* remote = VirtualAllocEx(process, nullptr, 512, MEM_COMMIT, PAGE_READWRITE);
  if (!remote) return L"?";
  LRESULT n = SendMessageW(bar, TB_GETBUTTONTEXTW, command, (LPARAM)remote);
  wchar_t text[256] = {};
  SIZE_T got = 0;
  if (n > 0 && n < 255) ReadProcessMemory(process, remote, text, (n + 1) * sizeof(wchar_t), &got);
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  return text;
}

COLORREF ScreenPixel(int x, int y) {
  HDC dc = GetDC(nullptr);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(nullptr, dc);
  return c;
}

class MainFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartClean(); }
  // The window started the server as a service that starts with the system:
  // left behind, it would run in every later test of this prefix.
  static void TearDownTestSuite() { RemoveService(); }
  void SetUp() override {
    WritePrivateProfileStringW(L"MAIN_WINDOW", nullptr, nullptr, ProfilePath().c_str());
    DeleteFileW(MessageLog().c_str());
  }
  void Start() {
    process = StartZ4Tool(L"");
    ASSERT_TRUE(process);
    window = WaitForMainWindow(process, 90000);
    ASSERT_TRUE(window) << Messages();
    // The bars and the placement come 250 ms after the window shows.
    Sleep(1000);
  }
  void TearDown() override {
    if (process) {
      if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) CloseGui(process, window, 30000);
      CloseHandle(process);
    }
  }
  DWORD EndCode(DWORD ms = 60000) {
    DWORD code = 0xFFFFFFFF;
    if (WaitForSingleObject(process, ms) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
    return code;
  }
  HANDLE process = nullptr;
  HWND window = nullptr;
};

TEST_F(MainFrame, ShowsMenuToolBarStatusBarAndPane) {
  Start();
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  EXPECT_EQ(std::wstring(title).rfind(L"Z4Tool", 0), 0u) << title;
  HWND bar = GetDlgItem(window, kToolBarId);
  HWND status = GetDlgItem(window, kStatusBarId);
  HWND pane = GetDlgItem(window, kPaneId);
  ASSERT_TRUE(bar && status && pane);
  EXPECT_TRUE(IsWindowVisible(bar) && IsWindowVisible(status) && IsWindowVisible(pane));
  EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 22);
  EXPECT_EQ(ButtonText(process, bar, kReceive), L"Receive");
  EXPECT_EQ(ButtonText(process, bar, kNew), L"New");
  EXPECT_EQ(ButtonText(process, bar, 34038), L"Continuous measurement");
  // Read-only at first start: "New" is greyed; Receive has no handler
  // without the device workspace.
  EXPECT_EQ(SendMessageW(bar, TB_GETSTATE, kNew, 0) & TBSTATE_ENABLED, 0);
  EXPECT_EQ(SendMessageW(bar, TB_GETSTATE, kReceive, 0) & TBSTATE_ENABLED, 0);
  EXPECT_NE(SendMessageW(bar, TB_GETSTATE, kFontLarger, 0) & TBSTATE_ENABLED, 0);

  // Tool bar on top, status bar at the bottom, the white pane between.
  RECT client, rb, rs, rp;
  GetClientRect(window, &client);
  MapWindowPoints(window, nullptr, (POINT*)&client, 2);
  GetWindowRect(bar, &rb);
  GetWindowRect(status, &rs);
  GetWindowRect(pane, &rp);
  EXPECT_EQ(rb.top, client.top);
  EXPECT_EQ(rp.top, rb.bottom);
  EXPECT_EQ(rp.bottom, rs.top);
  EXPECT_EQ(rs.bottom, client.bottom);
  SetForegroundWindow(window);
  Sleep(500);
  EXPECT_EQ(ScreenPixel((rp.left + rp.right) / 2, (rp.top + rp.bottom) / 2), RGB(255, 255, 255));
  // The menu bar between caption and client area is drawn (not white).
  RECT wr;
  GetWindowRect(window, &wr);
  EXPECT_GT(client.top - wr.top, GetSystemMetrics(SM_CYCAPTION));
}

TEST_F(MainFrame, KeepsItsMinimumSize) {
  Start();
  SetWindowPos(window, nullptr, 10, 10, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT r;
  GetWindowRect(window, &r);
  EXPECT_GE(r.right - r.left, 600);
  EXPECT_GE(r.bottom - r.top, 400);
}

TEST_F(MainFrame, TwoClosesEndItOnceAndThePlacementStays) {
  Start();
  SetWindowPos(window, nullptr, 40, 30, 700, 520, SWP_NOZORDER | SWP_NOACTIVATE);
  PostMessageW(window, WM_CLOSE, 0, 0);
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(EndCode(), 0u);
  EXPECT_EQ(Messages(), "");
  EXPECT_FALSE(ReadIni(L"MAIN_WINDOW", L"WindowPos").empty());
  EXPECT_EQ(ReadIni(L"MAIN_WINDOW", L"ShowToolBar"), L"1");
  EXPECT_EQ(ReadIni(L"MAIN_WINDOW", L"ShowStatusBar"), L"1");
  EXPECT_EQ(ReadIni(L"MAIN_WINDOW", L"ReadOnly"), L"1");
  CloseHandle(process);

  // The next start puts the window where it was.
  Start();
  RECT r;
  GetWindowRect(window, &r);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right - r.left, 700);
  EXPECT_EQ(r.bottom - r.top, 520);
}

TEST_F(MainFrame, HiddenToolBarStaysHiddenNextTime) {
  Start();
  PostMessageW(window, WM_COMMAND, kToolBarId, 0);
  Sleep(500);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, kToolBarId)));
  EXPECT_EQ(CloseGui(process, window), 0u);
  EXPECT_EQ(ReadIni(L"MAIN_WINDOW", L"ShowToolBar"), L"0");
  CloseHandle(process);
  Start();
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, kToolBarId)));
  // The pane then starts at the top of the client area.
  RECT client, rp;
  GetClientRect(window, &client);
  MapWindowPoints(window, nullptr, (POINT*)&client, 2);
  GetWindowRect(GetDlgItem(window, kPaneId), &rp);
  EXPECT_EQ(rp.top, client.top);
}

TEST_F(MainFrame, TerminateRequestOfAnotherProgramClosesIt) {
  Start();
  const UINT terminate = RegisterWindowMessageW(L"TERMINATE_Z4TOOL_APP");
  PostMessageW(HWND_BROADCAST, terminate, 0, 0);
  EXPECT_EQ(EndCode(), 0u);
  // Closed as the user closes it: the settings are written.
  EXPECT_FALSE(ReadIni(L"MAIN_WINDOW", L"WindowPos").empty());
}

TEST_F(MainFrame, FontSizeChangeReachesTheToolBar) {
  Start();
  HWND bar = GetDlgItem(window, kToolBarId);
  const LRESULT before = SendMessageW(bar, TB_GETBUTTONSIZE, 0, 0);
  // Font++ (the program broadcasts the change once).
  PostMessageW(window, WM_COMMAND, kFontLarger, 0);
  const DWORD start = GetTickCount();
  while (SendMessageW(bar, TB_GETBUTTONSIZE, 0, 0) == before && GetTickCount() - start < 20000) Sleep(100);
  EXPECT_NE(SendMessageW(bar, TB_GETBUTTONSIZE, 0, 0), before);
  EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 22);
}

TEST_F(MainFrame, FontSizePlusEnlargesTheWorkspaceTree) {
  Start();
  HWND pane = GetDlgItem(window, kPaneId);
  HWND tree = pane ? FindWindowExW(pane, nullptr, WC_TREEVIEWW, nullptr) : nullptr;
  ASSERT_TRUE(tree);
  // The rows follow the height of the tree's font once it is taller than
  // the icons: five steps of Font size + (the program takes at most one
  // step per 301 ms).
  const LRESULT before = SendMessageW(tree, TVM_GETITEMHEIGHT, 0, 0);
  ASSERT_GT(before, 0);
  for (int step = 0; step < 5; ++step) {
    SendMessageW(window, WM_COMMAND, kFontLarger, 0);
    Sleep(400);
  }
  const DWORD start = GetTickCount();
  while (SendMessageW(tree, TVM_GETITEMHEIGHT, 0, 0) <= before && GetTickCount() - start < 60000) Sleep(100);
  EXPECT_GT(SendMessageW(tree, TVM_GETITEMHEIGHT, 0, 0), before);
}

// A visible top-level window of the process holding a child with the id.
struct ProcessDialogSearch {
  DWORD pid;
  UINT child;
  HWND found;
};
BOOL CALLBACK MatchProcessDialog(HWND h, LPARAM l) {
  auto* f = reinterpret_cast<ProcessDialogSearch*>(l);
  DWORD owner = 0;
  GetWindowThreadProcessId(h, &owner);
  if (owner == f->pid && IsWindowVisible(h) && GetDlgItem(h, f->child)) f->found = h;
  return f->found == nullptr;
}
HWND ProcessDialog(DWORD pid, UINT child, DWORD ms) {
  ProcessDialogSearch find{pid, child, nullptr};
  const DWORD start = GetTickCount();
  do {
    EnumWindows(MatchProcessDialog, reinterpret_cast<LPARAM>(&find));
    if (find.found) return find.found;
    Sleep(100);
  } while (GetTickCount() - start < ms);
  return nullptr;
}

// The texts of a dialog's static controls, each followed by "|".
BOOL CALLBACK AddStaticText(HWND h, LPARAM l) {
  wchar_t cls[32] = {}, text[256] = {};
  GetClassNameW(h, cls, 32);
  if (_wcsicmp(cls, L"Static") == 0 && SendMessageW(h, WM_GETTEXT, 256, (LPARAM)text) > 0)
    *reinterpret_cast<std::wstring*>(l) += std::wstring(text) + L"|";
  return TRUE;
}
std::wstring StaticTexts(HWND dialog) {
  std::wstring texts;
  EnumChildWindows(dialog, AddStaticText, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

bool WaitForButtonState(HWND bar, UINT command, bool enabled, DWORD ms) {
  const DWORD start = GetTickCount();
  do {
    if (((SendMessageW(bar, TB_GETSTATE, command, 0) & TBSTATE_ENABLED) != 0) == enabled) return true;
    Sleep(100);
  } while (GetTickCount() - start < ms);
  return false;
}

// Windows 9x has no access rights: the read-only mode is lifted by the
// unlock password typed into the password prompt, "QZJ" until changed.
TEST_F(MainFrame, OnWindows9xTheUnlockPasswordLiftsReadOnly) {
  constexpr UINT kReadOnly = 34078, kPasswordEdit = 1201;
  // The servers of the earlier cases go first: this program runs its own
  // hidden one, as on Windows 9x.
  RemoveService();
  Windows98ForTheProgram win98;
  Start();
  const DWORD pid = GetProcessId(process);
  HWND bar = GetDlgItem(window, kToolBarId);
  ASSERT_TRUE(WaitForButtonState(bar, kNew, false, 5000));  // read-only at the first start
  struct Case {
    const wchar_t* typed;
    bool granted;
    bool readOnlyAfter;
  };
  // A wrong or empty entry is refused with "Invalid password!"; the prompt
  // takes capitals only, so "qzj" typed is "QZJ". Each granted entry
  // switches the mode.
  const Case cases[] = {
      {L"ABC", false, true}, {L"qzj", true, false}, {L"QZJ", true, true}, {L"", false, true}, {L"QZJ", true, false},
  };
  for (const Case& c : cases) {
    PostMessageW(window, WM_COMMAND, kReadOnly, 0);
    HWND prompt = ProcessDialog(pid, kPasswordEdit, 20000);
    ASSERT_TRUE(prompt) << c.typed;
    SendDlgItemMessageW(prompt, kPasswordEdit, WM_SETTEXT, 0, (LPARAM)c.typed);
    PostMessageW(prompt, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(prompt, IDOK));
    for (int i = 0; i < 200 && IsWindow(prompt) && IsWindowVisible(prompt); ++i) Sleep(50);
    if (!c.granted) {
      // The message box: the process's dialog with an OK button and no password field.
      HWND box = ProcessDialog(pid, IDOK, 20000);
      ASSERT_TRUE(box) << c.typed;
      EXPECT_EQ(GetDlgItem(box, kPasswordEdit), nullptr);
      EXPECT_NE(StaticTexts(box).find(L"Invalid password!|"), std::wstring::npos) << StaticTexts(box);
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(box, IDOK));
      for (int i = 0; i < 200 && IsWindow(box) && IsWindowVisible(box); ++i) Sleep(50);
    }
    // "New" is enabled only outside the read-only mode.
    EXPECT_TRUE(WaitForButtonState(bar, kNew, !c.readOnlyAfter, 10000)) << c.typed;
  }
  EXPECT_EQ(CloseGui(process, window), 0u) << Messages();
  EXPECT_EQ(ReadIni(L"MAIN_WINDOW", L"ReadOnly"), L"0");
  CloseHandle(process);
  process = nullptr;
  // The hidden server process of Windows 9x ends on request.
  EXPECT_EQ(Z4Tool(L"/STOP").code, 0u) << Messages();
}

// The program's menu: the items the frame and the tool bar rely on, and the
// keys its hints give.
TEST(MainMenu, LayoutAndKeys) {
  HMODULE exe = LoadLibraryExW(Exe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(exe);
  HMENU menu = LoadMenuW(exe, MAKEINTRESOURCEW(1000));
  ASSERT_TRUE(menu);
  auto text = [](HMENU m, int pos) {
    wchar_t buf[128] = {};
    GetMenuStringW(m, pos, buf, 128, MF_BYPOSITION);
    return std::wstring(buf);
  };
  EXPECT_EQ(text(menu, 0), L"&File");
  EXPECT_EQ(text(GetSubMenu(menu, 0), 14), L"&New");
  EXPECT_TRUE(GetSubMenu(GetSubMenu(menu, 0), 14));
  EXPECT_EQ(text(GetSubMenu(menu, 2), 0), L"&Language");
  struct Key {
    BYTE mods;
    WORD key;
    WORD command;
  } keys[] = {
      {FCONTROL, 'R', 34002},    {FCONTROL, 'S', 34003},
      {FSHIFT, VK_F5, 34090},    {0, VK_F5, 34051},
      {0, VK_DELETE, 34029},     {0, VK_INSERT, 34075},
      {FALT, '0', 34023},        {FCONTROL, 'C', 57634},
      {FCONTROL, VK_ADD, 34020}, {FCONTROL, VK_SUBTRACT, 34021},
      {FALT, VK_F4, 57665},      {FCONTROL | FALT, 'C', 34000},
      {FCONTROL, 'E', 34074},
  };
  std::vector<ACCEL> table = wndlib::AcceleratorsFromMenu(menu);
  for (const Key& k : keys) {
    int found = 0;
    for (const ACCEL& a : table)
      if (a.key == k.key && a.fVirt == (FVIRTKEY | k.mods)) found = a.cmd;
    EXPECT_EQ(found, k.command) << "key " << k.key;
  }
  // No key leads to two commands.
  for (size_t i = 0; i < table.size(); ++i)
    for (size_t j = i + 1; j < table.size(); ++j)
      EXPECT_FALSE(table[i].key == table[j].key && table[i].fVirt == table[j].fVirt)
          << table[i].cmd << " " << table[j].cmd;
  DestroyMenu(menu);
  FreeLibrary(exe);
}

}  // namespace
