// The workspace's own context menu in the program's main window: a right
// click beside every item of the tree leaves no item the caret and opens the
// menu of the workspace as a whole, whose commands act on no item. Each is
// taken from the menu as the user takes it (its underlined letter): New > Z4
// makes a machine in the Z4 pool, Import brings a machine from a file,
// Connect adds the computer chosen in the server choice, Exit closes the
// window. The program's application object and frame run in this process
// over the real switch and server object; the other computer is a second
// switch on a loopback address of its own.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frame/MainFrame.h"
#include "app/shell/Z4ToolApp.h"
#include "classlib/window/MessageLoop.h"
#include "foundation/profile/DataPaths.h"
#include "resources/ids/connect.h"
#include "server/switch/NetSwitch.h"
#include "server/switch/SwitchServerObject.h"
#include "tests/server/InProcessSwitch.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"
#include "tests/workspace/container/FileDialogAnswer.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/ItemFlags.h"

namespace {

using namespace itemflags;

ISwitchServerObject* MakeObject() {
  return new CSwitchServerObject;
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

// The popups the next right click opens: the texts of the first one, and
// the keys pressed while each is open (one per popup, a submenu counting),
// each once the menu's loop waits for input (the main window's update pass
// for a popup runs before).
struct MenuChooser {
  static inline MenuChooser* current = nullptr;
  HHOOK hook = nullptr;
  std::vector<std::wstring> texts;
  std::deque<WPARAM> keys;
  int shown = 0, waiting = 0;  // popups opened, and not yet given their key
  // A menu still open well after the last key it was given (its item
  // greyed, say) is closed, so that the case fails instead of waiting for
  // ever.
  int idleAfterKeys = 0;
  bool stuck = false;
  UINT_PTR ticks = 0;
  explicit MenuChooser(std::deque<WPARAM> chosen) : keys(std::move(chosen)) {
    current = this;
    hook = SetWindowsHookExW(WH_CALLWNDPROC, Hook, nullptr, GetCurrentThreadId());
    ticks = SetTimer(nullptr, 0, 100, Tick);
  }
  ~MenuChooser() {
    KillTimer(nullptr, ticks);
    UnhookWindowsHookEx(hook);
    current = nullptr;
  }
  HWND owner = nullptr;
  // A message now and then, so that the menu's loop tells its owner again
  // when it waits (a timer's alone does not).
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (current && current->owner) PostMessageW(current->owner, WM_NULL, 0, 0);
  }
  static LRESULT CALLBACK Hook(int code, WPARAM w, LPARAM l) {
    auto* msg = reinterpret_cast<CWPSTRUCT*>(l);
    MenuChooser* self = current;
    if (code == HC_ACTION && self && msg->message == WM_INITMENUPOPUP && !HIWORD(msg->lParam)) {
      HMENU popup = (HMENU)msg->wParam;
      self->owner = msg->hwnd;
      if (self->shown++ == 0)
        for (int i = 0; i < GetMenuItemCount(popup); ++i) {
          wchar_t text[128] = {};
          if (GetMenuStringW(popup, UINT(i), text, 128, MF_BYPOSITION) > 0) self->texts.push_back(text);
        }
      if (self->keys.empty())
        EndMenu();
      else
        ++self->waiting;
    } else if (code == HC_ACTION && self && msg->message == WM_ENTERIDLE && msg->wParam == MSGF_MENU &&
               self->waiting == 0 && ++self->idleAfterKeys > 50) {
      self->stuck = true;
      EndMenu();
    } else if (code == HC_ACTION && self && msg->message == WM_ENTERIDLE && msg->wParam == MSGF_MENU &&
               self->waiting > 0 && !self->keys.empty()) {
      // The menu's own loop takes the key, as one pressed while it is open.
      --self->waiting;
      const WPARAM key = self->keys.front();
      self->keys.pop_front();
      const UINT scan = MapVirtualKeyW(UINT(key), MAPVK_VK_TO_VSC);
      PostMessageW(msg->hwnd, WM_KEYDOWN, key, 1 | (scan << 16));
      PostMessageW(msg->hwnd, WM_KEYUP, key, 1 | (scan << 16) | 0xC0000000);
    }
    return CallNextHookEx(nullptr, code, w, l);
  }
};

class TreeMenu : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string folder = z4test::ScratchDir() + "\\program";
    CreateDirectoryA(folder.c_str(), nullptr);
    z4::SetProgramFolderOverride(std::wstring(folder.begin(), folder.end()));
    app = new z4::CZ4ToolApp;  // lives to the end of the process, as the program's
    DeleteFileW(app->Profile().Path().c_str());
    // Every port known and closed: the window opens no line.
    for (unsigned n = 1; n < 100; ++n)
      app->Profile().WriteInt(L"Ports", (L"COM" + std::to_wstring(n)).c_str(), 40);
    app->Profile().WriteInt(L"MAIN_WINDOW", L"ReadOnly", 0);
    server = new switchtest::CInProcessSwitch(L"TreeMenu");
    if (!server->Start(MakeObject)) return;
    app->SetMainWindowFactory(&z4::CreateMainFrame);
    if (!app->CreateMainWindow()) return;
    frame = static_cast<z4::CMainFrame*>(app->m_pMainWnd);
    container = dynamic_cast<CWorkspaceContainer*>(frame->Workspace());
  }

  void SetUp() override {
    ASSERT_TRUE(server && server->Started());
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(container, nullptr);
    SetForegroundWindow(frame->m_hWnd);
    Pump();
  }

  // The program's message loop handles what is waiting, for a while.
  static void Pump(int ms = 100) {
    const DWORD end = GetTickCount() + DWORD(ms);
    do {
      if (frame && IsWindow(frame->m_hWnd))
        wndlib::PumpWaitingMessages(1000, frame);
      else
        wintest::Pump(5);
      Sleep(5);
    } while (int(end - GetTickCount()) > 0);
  }
  static bool PumpUntil(const std::function<bool()>& done, int ms) {
    for (int waited = 0; waited < ms; waited += 20) {
      if (done()) return true;
      Pump(20);
    }
    return done();
  }

  CWorkspaceModel& Model() { return container->Model(); }
  HWND Tree() { return container->Tree(); }

  // A right click at the tree's lower left corner, below every item, with
  // the keys that choose from the menus it opens; the first menu's texts.
  std::vector<std::wstring> RightClickBesideEveryItem(std::deque<WPARAM> keys) {
    RECT client{};
    GetClientRect(Tree(), &client);
    POINT at{client.left + 4, client.bottom - 4}, screen = at;
    TVHITTESTINFO hit{};
    hit.pt = at;
    EXPECT_EQ((HTREEITEM)SendMessageW(Tree(), TVM_HITTEST, 0, (LPARAM)&hit), nullptr) << "no item there";
    ClientToScreen(Tree(), &screen);
    SetCursorPos(screen.x, screen.y);
    MenuChooser chooser(std::move(keys));
    PostMessageW(Tree(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageW(Tree(), WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    PumpUntil([&] { return chooser.shown > 0 && chooser.keys.empty(); }, 5000);
    Pump(50);
    EXPECT_EQ(chooser.shown > 0, true) << "a menu opened";
    EXPECT_FALSE(chooser.stuck) << "the menu took its keys";
    return chooser.texts;
  }
  std::vector<uint32_t> PoolMachines() {
    std::vector<uint32_t> out;
    for (uint32_t c : Model().Children(Model().FindRoot(kDevicePool)))
      if (KindOf(Model().Flags(c)) == kDevice) out.push_back(c);
    return out;
  }
  // The label editor a new item opens, closed with its name.
  void CloseEditor() {
    Pump(50);
    SendMessageW(Tree(), TVM_ENDEDITLABELNOW, FALSE, 0);
    Pump(50);
  }

  static inline z4::CZ4ToolApp* app = nullptr;
  static inline switchtest::CInProcessSwitch* server = nullptr;
  static inline z4::CMainFrame* frame = nullptr;
  static inline CWorkspaceContainer* container = nullptr;
};

TEST_F(TreeMenu, BesideEveryItemTheWorkspacesMenuMakesImportsConnectsAndExits) {
  // The caret on an item first: the click beside every item leaves none.
  ASSERT_TRUE(container->SelectItem(Model().FindRoot(kPartPool)));
  SetFocus(Tree());
  const std::vector<std::wstring> texts = RightClickBesideEveryItem({});
  EXPECT_EQ(TreeView_GetSelection(Tree()), nullptr);
  const std::vector<std::wstring> workspaceMenu = {L"S&ave as graphics file\tF12",
                                                   L"&Import...\tCtrl+I",
                                                   L"&Export...\tCtrl+E",
                                                   L"&Print...\tCtrl+P",
                                                   L"&New",
                                                   L"&Delete\tDEL",
                                                   L"Mark Subitems Unchanged",
                                                   L"&Connect...\tCTRL+Alt+C",
                                                   L"Font size +\tCtrl++",
                                                   L"Font size -\tCtrl+-",
                                                   L"E&xit\tALT+F4"};
  EXPECT_EQ(texts, workspaceMenu);

  // New > Z4: a machine in the Z4 pool, named at once.
  const size_t before = PoolMachines().size();
  RightClickBesideEveryItem({'N', 'Z'});
  CloseEditor();
  EXPECT_EQ(PoolMachines().size(), before + 1);

  // Import: the machine of a file chosen in the open dialog.
  {
    wintest::FileDialogSeen seen;
    std::string file = z4test::BinaryPath("tests/workspace/files/fixtures/imports/machine_33284.z4b");
    std::replace(file.begin(), file.end(), '/', '\\');
    wintest::CFileDialogAnswer answer(std::wstring(file.begin(), file.end()), seen);
    RightClickBesideEveryItem({'I'});
    PumpUntil([&] { return PoolMachines().size() == before + 2; }, 15000);
    EXPECT_FALSE(seen.stuck) << "the open dialog was answered";
    CloseEditor();
    EXPECT_EQ(PoolMachines().size(), before + 2);
  }

  // Connect: the other computer added in the server choice and chosen there.
  const uint32_t otherIp = htonl(0x7F000002);  // 127.0.0.2
  const uint16_t otherPort = FreePort(otherIp);
  ASSERT_NE(otherPort, 0);
  for (unsigned n = 1; n < 100; ++n)
    app->Profile().WriteInt(
        L"Ports", (L"COM" + std::to_wstring(n) + L"@127.0.0.2:" + std::to_wstring(otherPort)).c_str(), 40);
  SwitchOptions o;
  o.pipeName = L"\\\\.\\Pipe\\Z4TEST_TreeMenuOther_" + std::to_wstring(GetCurrentProcessId()) + L"_";
  o.port = otherPort;
  o.tcpAddress = otherIp;
  o.firewallEntries = false;
  o.serverObject = MakeObject;
  auto other = std::make_unique<CNetSwitch>(o);
  ASSERT_TRUE(other->Started());
  {
    bool added = false, chosen = false;
    wintest::DialogDriver choice(
        IDC_CONNECT_LIST,
        {[&](HWND dlg) {
           SetDlgItemTextW(dlg, IDC_CONNECT_NAME, L"127.0.0.2");
           SetDlgItemTextW(dlg, IDC_CONNECT_PORT, std::to_wstring(otherPort).c_str());
           SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_CONNECT_ADD, BN_CLICKED),
                        (LPARAM)GetDlgItem(dlg, IDC_CONNECT_ADD));
           return added = true;
         },
         [&](HWND dlg) {
           HWND list = GetDlgItem(dlg, IDC_CONNECT_LIST);
           for (int row = 0; row < ListView_GetItemCount(list); ++row) {
             wchar_t address[64] = {}, port[16] = {};
             ListView_GetItemText(list, row, 2, address, 64);
             ListView_GetItemText(list, row, 3, port, 16);
             if (std::wstring(address) != L"127.0.0.2" || std::to_wstring(otherPort) != port) continue;
             ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
             chosen = true;
             SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(dlg, IDOK));
             return true;
           }
           return false;
         }});
    RightClickBesideEveryItem({'C'});
    PumpUntil([&] { return choice.Done(); }, 30000);
    EXPECT_TRUE(added);
    EXPECT_TRUE(chosen) << "the other computer is listed once added";
    EXPECT_TRUE(
        PumpUntil([&] { return Model().FindComputerItem(otherIp, otherPort) != kTreeItemNone; }, 5000));
  }

  // Exit: the main window closes.
  HWND window = frame->m_hWnd;
  RightClickBesideEveryItem({'X'});
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window); }, 60000)) << "the main window is closed";
  frame = nullptr;
  container = nullptr;
}

}  // namespace
