// Editing the workspace tree through its real window messages: the items'
// images on the tree's pixels, the context menus by node kind, renames
// through the label editor and Delete with its questions and the recycle
// bin, and copy, cut and paste with a second program on the clipboard. The pool files written at the end are
// checked by the independent pool reader (pool_peer.py) against the JSON files these cases leave.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/lists/ListHost.h"
#include "foundation/lists/LogWnd.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/profile/Profile.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/texts/ProgramInfo.h"
#include "foundation/texts/Texts.h"
#include "tests/support/TestPaths.h"
#include "tests/workspace/container/StatusCatcher.h"
#include "tests/workspace/container/PoolWindowTest.h"
#include "tests/workspace/container/TreeReading.h"
#include "tests/window/WindowHarness.h"
#include "tests/workspace/files/Fixtures.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/files/win/StoreFile.h"
#include "workspace/model/MachineItems.h"
#include "welddata/record/RecordOps.h"
#include "welddata/view/SchweissView.h"
#include "resources/ids/frame.h"
#include "resources/ids/treemenus.h"

using namespace itemflags;

namespace {

using namespace pooltest;

class TreeEdit : public PoolWindowTest {
 protected:
  std::wstring Text(HTREEITEM h) const { return treetest::Text(Tree(), h); }
  HTREEITEM Next(HTREEITEM h, UINT code) const { return treetest::Next(Tree(), h, code); }
  std::vector<std::wstring> ChildTexts(HTREEITEM parent) const {
    return treetest::ChildTexts(Tree(), parent);
  }
  int Descendants(HTREEITEM parent) const {
    int n = 0;
    for (HTREEITEM c = Next(parent, TVGN_CHILD); c; c = Next(c, TVGN_NEXT)) n += 1 + Descendants(c);
    return n;
  }
  void Select(HTREEITEM h) {
    ASSERT_NE(h, nullptr);
    SendMessageW(Tree(), TVM_SELECTITEM, TVGN_CARET, (LPARAM)h);
    wintest::Pump(20);
  }
  // Opens the label editor, types the text and ends the edit; true when the
  // editor opened at all.
  bool EditLabel(HTREEITEM h, const wchar_t* text, bool cancel = false) {
    SetFocus(Tree());
    HWND edit = (HWND)SendMessageW(Tree(), TVM_EDITLABELW, 0, (LPARAM)h);
    if (!edit) return false;
    if (text) SetWindowTextW(edit, text);
    SendMessageW(Tree(), TVM_ENDEDITLABELNOW, cancel, 0);
    wintest::Pump(30);
    return true;
  }
  HWND OpenEditor() const { return (HWND)SendMessageW(Tree(), TVM_GETEDITCONTROL, 0, 0); }
  void PressDelete() {
    SetFocus(Tree());
    SendMessageW(Tree(), WM_KEYDOWN, VK_DELETE, 0x00530001);
    SendMessageW(Tree(), WM_KEYUP, VK_DELETE, 0xC0530001);
    wintest::Pump(30);
  }
};

// The tree as the control draws it, through WM_PRINTCLIENT, so that no
// window in front can change the pixels.
struct Drawing {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr, old = nullptr;
  int width = 0, height = 0;
  Drawing(int w, int h) : width(w), height(h) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    old = (HBITMAP)SelectObject(dc, bitmap);
  }
  ~Drawing() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

// True when image of the tree's list appears, pixel for pixel, in the row of item.
bool RowShowsImage(HWND tree, HTREEITEM item, int image) {
  RECT client;
  GetClientRect(tree, &client);
  Drawing drawn(client.right, client.bottom);
  FillRect(drawn.dc, &client, GetSysColorBrush(COLOR_WINDOW));
  SendMessageW(tree, WM_PRINTCLIENT, (WPARAM)drawn.dc, PRF_CLIENT | PRF_ERASEBKGND);
  RECT row{};
  *reinterpret_cast<HTREEITEM*>(&row) = item;
  if (!SendMessageW(tree, TVM_GETITEMRECT, TRUE, (LPARAM)&row)) return false;
  HIMAGELIST list = (HIMAGELIST)SendMessageW(tree, TVM_GETIMAGELIST, TVSIL_NORMAL, 0);
  int cx = 0, cy = 0;
  if (!list || !ImageList_GetIconSize(list, &cx, &cy)) return false;
  Drawing want(cx, cy);
  RECT all{0, 0, cx, cy};
  HBRUSH back = CreateSolidBrush((COLORREF)SendMessageW(tree, TVM_GETBKCOLOR, 0, 0) == (COLORREF)-1
                                     ? GetSysColor(COLOR_WINDOW)
                                     : (COLORREF)SendMessageW(tree, TVM_GETBKCOLOR, 0, 0));
  FillRect(want.dc, &all, back);
  DeleteObject(back);
  ImageList_Draw(list, image, want.dc, 0, 0, ILD_NORMAL);
  int rowHeight = row.bottom - row.top;
  // The best place left of the label: at most a few pixels off by more than
  // a small difference (blending may round differently).
  auto close = [](COLORREF a, COLORREF b) {
    return abs(GetRValue(a) - GetRValue(b)) <= 24 && abs(GetGValue(a) - GetGValue(b)) <= 24 &&
           abs(GetBValue(a) - GetBValue(b)) <= 24;
  };
  int best = cx * cy;
  for (int x = 0; x + cx <= row.left; ++x) {
    for (int y = std::max(0L, row.top - 3); y <= row.top + rowHeight && y + cy <= client.bottom; ++y) {
      int off = 0;
      for (int py = 0; py < cy && off < best; ++py)
        for (int px = 0; px < cx && off < best; ++px)
          off += close(GetPixel(drawn.dc, x + px, y + py), GetPixel(want.dc, px, py)) ? 0 : 1;
      best = std::min(best, off);
    }
  }
  return best <= cx * cy / 20;
}

TEST_F(TreeEdit, ItemsShowTheirImagesAndFoldersOpen) {
  Select(Next(nullptr, TVGN_ROOT));
  HTREEITEM pool = Find({L"Z4 pool"}), bin = Find({L"Recycle Bin"}), hall = Find({L"Z4 pool", L"Hall 7"});
  ASSERT_TRUE(pool && bin && hall);
  SendMessageW(Tree(), TVM_EXPAND, TVE_COLLAPSE, (LPARAM)pool);
  wintest::Pump(20);
  EXPECT_EQ(Image(pool), 12);
  EXPECT_TRUE(RowShowsImage(Tree(), pool, 12));
  EXPECT_FALSE(RowShowsImage(Tree(), pool, 13));
  EXPECT_TRUE(RowShowsImage(Tree(), bin, 64));
  // Opened, the folder shows the open image; closed again, the closed one.
  SendMessageW(Tree(), TVM_EXPAND, TVE_EXPAND, (LPARAM)pool);
  wintest::Pump(20);
  EXPECT_EQ(Image(pool), 13);
  EXPECT_TRUE(RowShowsImage(Tree(), pool, 13));
  EXPECT_TRUE(RowShowsImage(Tree(), hall, 12));
  SendMessageW(Tree(), TVM_EXPAND, TVE_COLLAPSE, (LPARAM)pool);
  wintest::Pump(20);
  EXPECT_TRUE(RowShowsImage(Tree(), pool, 12));
}

// The texts and ids of a popup, separators as empty texts with id 0, and
// submenus with id 0 (their handles differ between two loads of a menu).
std::vector<std::pair<std::wstring, UINT>> MenuItems(HMENU popup) {
  std::vector<std::pair<std::wstring, UINT>> out;
  for (int i = 0; i < GetMenuItemCount(popup); ++i) {
    wchar_t text[128] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING | MIIM_ID | MIIM_FTYPE | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = 128;
    GetMenuItemInfoW(popup, i, TRUE, &info);
    const bool separator = info.fType & MFT_SEPARATOR;
    out.push_back({separator ? L"" : text, separator || info.hSubMenu ? 0 : info.wID});
  }
  return out;
}

// A question's caption and its text, as the answerer recorded them.
bool Shows(const std::wstring& seen, const std::wstring& captionAndText) {
  size_t bar = captionAndText.find(L'|');
  return seen.rfind(captionAndText.substr(0, bar) + L"|", 0) == 0 &&
         seen.find(captionAndText.substr(bar + 1)) != std::wstring::npos;
}

bool HasText(const std::vector<std::pair<std::wstring, UINT>>& items, const std::wstring& text) {
  for (const auto& i : items)
    if (i.first == text) return true;
  return false;
}

// The popup shown by the next right click, read when it opens and closed,
// or given a key that chooses one of its items by its underlined letter.
struct MenuCatcher {
  static MenuCatcher* s_current;
  HHOOK hook = nullptr;
  std::vector<std::pair<std::wstring, UINT>> items;
  int shown = 0;
  WPARAM choice = 0;
  explicit MenuCatcher(WPARAM chosenKey = 0) : choice(chosenKey) {
    s_current = this;
    hook = SetWindowsHookExW(WH_CALLWNDPROC, Hook, nullptr, GetCurrentThreadId());
  }
  ~MenuCatcher() {
    UnhookWindowsHookEx(hook);
    s_current = nullptr;
  }
  static LRESULT CALLBACK Hook(int code, WPARAM w, LPARAM l) {
    auto* msg = reinterpret_cast<CWPSTRUCT*>(l);
    if (code == HC_ACTION && s_current && msg->message == WM_INITMENUPOPUP && !HIWORD(msg->lParam)) {
      if (s_current->shown++ == 0) s_current->items = MenuItems((HMENU)msg->wParam);
      if (s_current->choice) {
        // The menu's own loop takes the key, as one pressed while it is open.
        const UINT scan = MapVirtualKeyW(UINT(s_current->choice), MAPVK_VK_TO_VSC);
        PostMessageW(msg->hwnd, WM_KEYDOWN, s_current->choice, 1 | (scan << 16));
        PostMessageW(msg->hwnd, WM_KEYUP, s_current->choice, 1 | (scan << 16) | 0xC0000000);
      } else {
        EndMenu();
      }
    }
    return CallNextHookEx(nullptr, code, w, l);
  }
};
MenuCatcher* MenuCatcher::s_current = nullptr;

TEST_F(TreeEdit, ContextMenusFollowTheNodeKind) {
  CWorkspaceModel& model = m_container->Model();
  HTREEITEM ports = Find({L"Ports"});
  ASSERT_NE(ports, nullptr);
  uint32_t computer = StoreItem(ports);
  // The server has COM3 and COM7; port items of every type below the computer.
  auto* record = reinterpret_cast<ComputerRecord*>(model.Store().Payload(computer));
  ASSERT_NE(record, nullptr);
  record->ports[3] = record->ports[7] = 1;
  std::vector<uint32_t> portOfType(8);
  for (uint32_t type = 1; type <= 7; ++type) {
    PortRecord port{};
    port.com = 40 + type;
    port.portType = type;
    portOfType[type] = model.Insert(kComPort | kComputers, &port, sizeof(port), computer, kTreeInsertLast,
                                    L"COM" + std::to_wstring(port.com), 2);
    ASSERT_NE(portOfType[type], kTreeItemNone);
  }
  m_container->ShowSubtree(computer);

  auto items = [&](uint32_t item) {
    HMENU menu = m_container->BuildContextMenu(item);
    EXPECT_NE(menu, nullptr);
    auto out = menu ? MenuItems(GetSubMenu(menu, 0)) : decltype(MenuItems(nullptr)){};
    if (menu) DestroyMenu(menu);
    return out;
  };
  // A computer: its COM ports after "Find all", by position, COM n as 33217 + n.
  auto computerMenu = items(computer);
  ASSERT_GE(computerMenu.size(), 5u);
  EXPECT_EQ(computerMenu[0].first, L"&Offline mode");
  EXPECT_EQ(computerMenu[2].first, L"&Find all Z4 devices\tShift+F5");
  EXPECT_EQ(computerMenu[3], std::make_pair(std::wstring(L"COM3"), 33220u));
  EXPECT_EQ(computerMenu[4], std::make_pair(std::wstring(L"COM7"), 33224u));
  EXPECT_TRUE(HasText(computerMenu, L"&Disconnect\tCtrl+Alt+D"));

  struct Case {
    uint32_t type;
    const wchar_t* has;  // an item only this menu has
    const wchar_t* lacks;
  } cases[] = {
      {1, L"Send V4o data file...", L"Z4 Net &config..."},
      {2, L"&Continuous Measuring\tCtrl+M", L"Send V4o data file..."},
      {3, L"Z4 Net &config...", L"V4o backup..."},
      {4, L"Receive Orbit data file...", L"V4o backup..."},
      {5, L"Z4 &Surveillance", L"Z4 Net &config..."},
      {6, L"V4o restore...", L"Receive Orbit data file..."},
      {7, L"Update V4ar Firmware...", L"Z4 &Surveillance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto menu = items(portOfType[c.type]);
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu[0], std::make_pair(std::wstring(L"Resc&an com port\tF5"), 34051u));
    EXPECT_TRUE(HasText(menu, L"    single Z4 (amp)"));
    EXPECT_TRUE(HasText(menu, c.has));
    EXPECT_FALSE(HasText(menu, c.lacks));
  }
  // Every other item: the items' menu with New and Delete.
  auto poolMenu = items(StoreItem(Find({L"Z4 pool"})));
  ASSERT_FALSE(poolMenu.empty());
  EXPECT_EQ(poolMenu[0].first, L"S&ave as graphics file\tF12");
  EXPECT_TRUE(HasText(poolMenu, L"&New"));
  EXPECT_TRUE(HasText(poolMenu, L"&Delete\tDEL"));

  // A real right click on a row makes it the caret and opens its menu.
  Select(Find({L"Z4 pool"}));
  RECT row{};
  *reinterpret_cast<HTREEITEM*>(&row) = ports;
  ASSERT_TRUE(SendMessageW(Tree(), TVM_GETITEMRECT, TRUE, (LPARAM)&row));
  POINT at{(row.left + row.right) / 2, (row.top + row.bottom) / 2}, screen = at;
  ClientToScreen(Tree(), &screen);
  SetCursorPos(screen.x, screen.y);
  {
    MenuCatcher catcher;
    PostMessageW(Tree(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageW(Tree(), WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    for (int i = 0; i < 100 && !catcher.shown; ++i) wintest::Pump(20);
    EXPECT_EQ(catcher.shown, 1);
    EXPECT_EQ(catcher.items, computerMenu);
  }
  EXPECT_EQ(Next(nullptr, TVGN_CARET), ports);
  // Beside every label, with the focus in the right pane: no item is the
  // caret any more, and the menu is the workspace's own one, whose commands
  // act on no item.
  const auto workspaceMenu = [&] {
    HMENU menu = LoadResMenu(IDR_TREE_MENU_ITEM);
    EXPECT_NE(menu, nullptr);
    auto out = menu ? MenuItems(GetSubMenu(menu, 0)) : decltype(MenuItems(nullptr)){};
    if (menu) DestroyMenu(menu);
    return out;
  }();
  EXPECT_TRUE(HasText(workspaceMenu, L"&Import...\tCtrl+I"));
  EXPECT_TRUE(HasText(workspaceMenu, L"&Connect...\tCTRL+Alt+C"));
  RECT client{};
  GetClientRect(Tree(), &client);
  POINT beside{client.right - 2, client.bottom - 2}, besideScreen = beside;
  ClientToScreen(Tree(), &besideScreen);
  SetCursorPos(besideScreen.x, besideScreen.y);
  if (HWND view = GetDlgItem(m_container->m_hWnd, 59699)) SetFocus(view);
  {
    MenuCatcher catcher;
    PostMessageW(Tree(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(beside.x, beside.y));
    PostMessageW(Tree(), WM_RBUTTONUP, 0, MAKELPARAM(beside.x, beside.y));
    for (int i = 0; i < 100 && !catcher.shown; ++i) wintest::Pump(20);
    EXPECT_EQ(catcher.shown, 1);
    EXPECT_EQ(catcher.items, workspaceMenu);
  }
  EXPECT_EQ(Next(nullptr, TVGN_CARET), nullptr);
  // Beside one row's label, another item the caret: the menu that opens is
  // the row's own or the workspace's, never the caret's.
  HTREEITEM pool = Find({L"Z4 pool"});
  Select(ports);
  SetFocus(Tree());
  RECT poolRow{};
  *reinterpret_cast<HTREEITEM*>(&poolRow) = pool;
  ASSERT_TRUE(SendMessageW(Tree(), TVM_GETITEMRECT, TRUE, (LPARAM)&poolRow));
  POINT right{poolRow.right + 20, (poolRow.top + poolRow.bottom) / 2}, rightScreen = right;
  ASSERT_LT(right.x, client.right);
  ClientToScreen(Tree(), &rightScreen);
  SetCursorPos(rightScreen.x, rightScreen.y);
  {
    MenuCatcher catcher;
    PostMessageW(Tree(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(right.x, right.y));
    PostMessageW(Tree(), WM_RBUTTONUP, 0, MAKELPARAM(right.x, right.y));
    for (int i = 0; i < 100 && !catcher.shown; ++i) wintest::Pump(20);
    EXPECT_EQ(catcher.shown, 1);
    HTREEITEM caret = Next(nullptr, TVGN_CARET);
    EXPECT_TRUE(caret == pool || caret == nullptr);
    EXPECT_EQ(catcher.items, caret == pool ? poolMenu : workspaceMenu);
  }
}

TEST_F(TreeEdit, RenamesThroughTheLabelEditor) {
  HTREEITEM cell = Find({L"Z4 pool", L"Cell 1"});
  HTREEITEM part = Find({L"Z4 pool", L"Cell 1", L"Group0", L"05: Cell 1 G0P5"});
  HTREEITEM empty = Find({L"Z4 pool", L"Empty"});
  HTREEITEM hall = Find({L"Z4 pool", L"Hall 7"});
  HTREEITEM fill = Find({L"Part-Pool", L"Steel", L"Fill"});
  ASSERT_TRUE(cell && part && empty && hall && fill);

  // Fixed items and groups keep their names: no editor opens.
  EXPECT_FALSE(EditLabel(Find({L"Z4 pool"}), L"Pool"));
  EXPECT_FALSE(EditLabel(Find({L"Z4 pool", L"Cell 1", L"Group0"}), L"G"));
  EXPECT_EQ(m_container->NameLimit(StoreItem(cell)), 30);
  EXPECT_EQ(m_container->NameLimit(StoreItem(part)), 20);
  EXPECT_EQ(m_container->NameLimit(StoreItem(empty)), 255);

  // The editor shows the plain name, without the part's number.
  SetFocus(Tree());
  HWND edit = (HWND)SendMessageW(Tree(), TVM_EDITLABELW, 0, (LPARAM)part);
  ASSERT_NE(edit, nullptr);
  wchar_t shown[64] = {};
  GetWindowTextW(edit, shown, 64);
  EXPECT_STREQ(shown, L"Cell 1 G0P5");
  // Trailing blanks go; the number stays in front of the label.
  SetWindowTextW(edit, L"Root fill   ");
  SendMessageW(Tree(), TVM_ENDEDITLABELNOW, FALSE, 0);
  wintest::Pump(30);
  EXPECT_EQ(Text(part), L"05: Root fill");

  // A machine keeps the first 30 of 35 characters.
  ASSERT_TRUE(EditLabel(cell, L"ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789"));
  EXPECT_EQ(Text(cell), L"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
  ASSERT_TRUE(EditLabel(empty, L"Spare"));
  ASSERT_TRUE(EditLabel(fill, L"Filler"));
  EXPECT_EQ(Text(fill), L"Filler");

  // A sibling's name (any case) and an empty name are refused: the label
  // stays and the editor opens again on the item.
  for (const wchar_t* bad : {L"spare", L"   "}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(bad)));
    ASSERT_TRUE(EditLabel(hall, bad));
    EXPECT_EQ(Text(hall), L"Hall 7");
    ASSERT_NE(OpenEditor(), nullptr);
    // Cancelled, the old name is checked again and kept.
    SendMessageW(Tree(), TVM_ENDEDITLABELNOW, TRUE, 0);
    wintest::Pump(30);
    EXPECT_EQ(OpenEditor(), nullptr);
    EXPECT_EQ(Text(hall), L"Hall 7");
  }
  // Escape on an edit, and Enter on the name unchanged: no rename.
  SetFocus(Tree());
  ASSERT_NE((HWND)SendMessageW(Tree(), TVM_EDITLABELW, 0, (LPARAM)part), nullptr);
  SendMessageW(Tree(), TVM_ENDEDITLABELNOW, TRUE, 0);
  wintest::Pump(30);
  ASSERT_TRUE(EditLabel(fill, L"Filler"));
  // Sorted among its siblings again: folders first, by name.
  EXPECT_EQ(ChildTexts(Find({L"Z4 pool"})),
            (std::vector<std::wstring>{L"Hall 7", L"Spare", L"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"}));

  std::string log = LogText();
  auto times = [&log](const std::string& text) {
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  // Each rename logged once; the cancelled ones and the unchanged name not.
  EXPECT_EQ(times("renamed to <Hall 7>"), 0) << log;
  EXPECT_EQ(times("renamed to <Root fill>"), 1) << log;
  EXPECT_EQ(times("renamed to <Filler>"), 1) << log;
  EXPECT_NE(
      log.find("0023 - Part <\"Z4 pool\\Cell 1\\Group0\\Cell 1 G0P5\"> has been renamed to <Root fill>"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("0022 - Z4 <\"Z4 pool\\Cell 1\"> has been renamed to <ABCDEFGHIJKLMNOPQRSTUVWXYZ1234>"),
            std::string::npos)
      << log;

  Close();
  LeaveForPoolReader(
      m_paths.devicePool, "renamed_devices",
      R"([{"machine": "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "banks": 1, "parts": [[0, 0, 1, "Cell 1 G0P1"], )"
      R"([0, 0, 5, "Root fill"], [0, 2, 31, "Cell 1 G2P31"]], "alarms": 2, "measures": 0}, )"
      R"({"folder": "Hall 7", "items": [{"folder": "Line B", "items": [{"machine": "Cell 2", "banks": 1, )"
      R"("parts": [[0, 1, 2, "Cell 2 G1P2"]], "alarms": 0, "measures": 0}]}]}, )"
      R"({"folder": "Spare", "items": []}])");
  LeaveForPoolReader(
      m_paths.partPool, "renamed_parts",
      R"([{"part": "Root pass"}, )"
      R"({"folder": "Steel", "items": [{"part": "Filler"}, {"folder": "Thin", "items": [{"part": "Cap"}]}]}])");
}

// Answers this thread's message boxes once their texts are in place (after
// WM_INITDIALOG), recording "caption|text" of each.
struct Answerer {
  static Answerer* s_current;
  HHOOK hook = nullptr;
  std::deque<int> answers;
  std::vector<std::wstring> seen;
  Answerer() {
    s_current = this;
    hook = SetWindowsHookExW(WH_CALLWNDPROCRET, Hook, nullptr, GetCurrentThreadId());
  }
  ~Answerer() {
    UnhookWindowsHookEx(hook);
    s_current = nullptr;
  }
  void Queue(int id) { answers.push_back(id); }
  static BOOL CALLBACK Collect(HWND h, LPARAM l) {
    wchar_t cls[32] = {}, text[1024] = {};
    GetClassNameW(h, cls, 32);
    GetWindowTextW(h, text, 1024);
    if (!lstrcmpiW(cls, L"Static") && text[0])
      *reinterpret_cast<std::wstring*>(l) += std::wstring(L"|") + text;
    return TRUE;
  }
  static LRESULT CALLBACK Hook(int code, WPARAM w, LPARAM l) {
    auto* msg = reinterpret_cast<CWPRETSTRUCT*>(l);
    wchar_t cls[32] = {};
    if (code == HC_ACTION && s_current && msg->message == WM_INITDIALOG &&
        GetClassNameW(msg->hwnd, cls, 32) && !lstrcmpW(cls, L"#32770")) {
      wchar_t caption[256] = {};
      GetWindowTextW(msg->hwnd, caption, 256);
      std::wstring texts = caption;
      EnumChildWindows(msg->hwnd, Collect, (LPARAM)&texts);
      s_current->seen.push_back(texts);
      if (!s_current->answers.empty()) {
        PostMessageW(msg->hwnd, WM_COMMAND, MAKEWPARAM(s_current->answers.front(), BN_CLICKED), 0);
        s_current->answers.pop_front();
      }
    }
    return CallNextHookEx(nullptr, code, w, l);
  }
};
Answerer* Answerer::s_current = nullptr;

TEST_F(TreeEdit, DeleteAsksAndMovesIntoTheRecycleBin) {
  Answerer answers;
  HTREEITEM hall = Find({L"Z4 pool", L"Hall 7"});
  ASSERT_NE(hall, nullptr);
  int below = Descendants(hall);
  ASSERT_GT(below, 3);
  Select(hall);

  // No keeps everything; Yes moves the folder with all below it into the bin.
  answers.Queue(IDNO);
  PressDelete();
  ASSERT_EQ(answers.seen.size(), 1u);
  EXPECT_PRED2(Shows, answers.seen[0],
               L"Confirm deletion of multiple elements|Do you want to move these " + std::to_wstring(below) +
                   L" elements to the recycle bin?");
  EXPECT_NE(Find({L"Z4 pool", L"Hall 7"}), nullptr);
  answers.Queue(IDYES);
  PressDelete();
  EXPECT_EQ(Find({L"Z4 pool", L"Hall 7"}), nullptr);
  HTREEITEM binned = Find({L"Recycle Bin", L"Hall 7"});
  ASSERT_NE(binned, nullptr);
  EXPECT_EQ(Descendants(binned), below);
  EXPECT_NE(Find({L"Recycle Bin", L"Hall 7", L"Line B", L"Cell 2", L"Group1", L"02: Cell 2 G1P2"}), nullptr);
  EXPECT_EQ(Image(Find({L"Recycle Bin"})), 64 + 1);
  EXPECT_TRUE(RowShowsImage(Tree(), Find({L"Recycle Bin"}), 65));

  // A part deep in a folder of the bin is looked at, not edited, and goes
  // for good, as the question says.
  const std::vector<std::wstring> nested{L"Recycle Bin", L"Hall 7", L"Line B",
                                         L"Cell 2",      L"Group1", L"02: Cell 2 G1P2"};
  Select(Find(nested));
  wintest::Pump(50);
  EXPECT_EQ(m_container->RecordView(), nullptr);
  EXPECT_NE(GetDlgItem(m_container->m_hWnd, 59699), nullptr) << "the folder view";
  answers.Queue(IDYES);
  PressDelete();
  ASSERT_EQ(answers.seen.size(), 3u);
  EXPECT_PRED2(Shows, answers.seen[2],
               L"Confirm element deletion|Do you want to finally delete 02: Cell 2 G1P2?");
  EXPECT_EQ(Find(nested), nullptr);
  EXPECT_EQ(ChildTexts(Find({L"Recycle Bin"})), std::vector<std::wstring>{L"Hall 7"});
  below -= 1;
  EXPECT_EQ(Descendants(binned), below);

  // In the bin the question is the final one; Yes removes it for good.
  Select(binned);
  answers.Queue(IDYES);
  PressDelete();
  ASSERT_EQ(answers.seen.size(), 4u);
  EXPECT_PRED2(Shows, answers.seen[3],
               L"Confirm deletion of multiple elements|Do you want to finally delete these " +
                   std::to_wstring(below) + L" elements?");
  EXPECT_EQ(Next(Find({L"Recycle Bin"}), TVGN_CHILD), nullptr);
  EXPECT_EQ(Image(Find({L"Recycle Bin"})), 64);

  // One item: named in the question, a long text cut to 44 characters.
  HTREEITEM empty = Find({L"Z4 pool", L"Empty"});
  std::wstring longName = L"A folder name of fifty characters, to be cut ....";
  longName += L".";
  ASSERT_EQ(longName.size(), 50u);
  ASSERT_TRUE(m_container->RenameItem(StoreItem(empty), longName));
  Select(empty);
  answers.Queue(IDNO);
  PressDelete();
  ASSERT_EQ(answers.seen.size(), 5u);
  EXPECT_PRED2(
      Shows, answers.seen[4],
      L"Confirm element deletion|Do you want to move " + longName.substr(0, 44) + L"... to the recycle bin?");

  // With the label editor open, Delete deletes in the name, not the item.
  SetFocus(Tree());
  HWND edit = (HWND)SendMessageW(Tree(), TVM_EDITLABELW, 0, (LPARAM)empty);
  ASSERT_NE(edit, nullptr);
  SetWindowTextW(edit, L"Spare");
  SendMessageW(edit, EM_SETSEL, 0, 0);
  SendMessageW(m_container->m_hWnd, WM_COMMAND, CWorkspaceContainer::kDeleteCommand, 0);
  wchar_t typed[32] = {};
  GetWindowTextW(edit, typed, 32);
  EXPECT_STREQ(typed, L"pare");
  SetWindowTextW(edit, longName.c_str());
  SendMessageW(Tree(), TVM_ENDEDITLABELNOW, TRUE, 0);
  wintest::Pump(30);
  EXPECT_EQ(answers.seen.size(), 5u);
  EXPECT_NE(Find({L"Z4 pool", longName}), nullptr) << testing::PrintToString(ChildTexts(Find({L"Z4 pool"})));

  // Fixed items are not deleted, and Delete asks nothing for them.
  Select(Find({L"Z4 pool"}));
  EXPECT_FALSE(m_container->CanDelete(StoreItem(Find({L"Z4 pool"}))));
  PressDelete();
  EXPECT_EQ(answers.seen.size(), 5u);

  // A machine's alarm list: its entries, after their number was confirmed.
  HTREEITEM alarms = Find({L"Z4 pool", L"Cell 1", L"Alarm message(s)"});
  ASSERT_NE(alarms, nullptr);
  Select(alarms);
  SetFocus(Tree());
  answers.Queue(IDYES);
  PressDelete();
  ASSERT_EQ(answers.seen.size(), 6u);
  // A list's entries never reach the recycle bin: the question says so.
  EXPECT_PRED2(Shows, answers.seen[5],
               L"Confirm deletion of multiple elements|Do you want to finally delete these 2 elements?");
  EXPECT_FALSE(m_container->CanDelete(StoreItem(alarms)));
  EXPECT_NE(LogText().find("0029 - Alarm messages on <\"Z4 pool\\Cell 1\\Alarm message(s)\"> were deleted"),
            std::string::npos);

  Close();
  LeaveForPoolReader(
      m_paths.devicePool, "deleted_devices",
      R"([{"machine": "Cell 1", "banks": 1, "parts": [[0, 0, 1, "Cell 1 G0P1"], [0, 0, 5, "Cell 1 G0P5"], )"
      R"([0, 2, 31, "Cell 1 G2P31"]], "alarms": 0, "measures": 0}, )"
      R"({"folder": "A folder name of fifty characters, to be cut .....", "items": []}])");
}

TEST_F(TreeEdit, DeleteInTheActivityProtocolAsksTheWorkspace) {
  lists::Host host;
  host.deviceContainerClass = RUNTIME_CLASS(CWorkspaceContainer);
  lists::SetHost(host);
  for (int i = 0; i < 3; ++i) m_log.Log(L"MSG", 64249, i % 2);
  Select(Find({L"Activity Protocol"}));
  HWND view = GetDlgItem(m_container->m_hWnd, 59708);
  ASSERT_NE(view, nullptr);
  auto* list = static_cast<CLogWnd*>(CWnd::FromHandlePermanent(view));
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < 100 && list->GetLineCount() < 3; ++i) wintest::Pump(20);
  int lines = list->GetLineCount();
  ASSERT_GE(lines, 3);

  Answerer answers;
  SetFocus(view);
  answers.Queue(IDNO);
  SendMessageW(view, WM_KEYDOWN, VK_DELETE, 0x00530001);
  wintest::Pump(30);
  ASSERT_EQ(answers.seen.size(), 1u);
  EXPECT_NE(answers.seen[0].find(L"these " + std::to_wstring(lines) + L" elements"), std::wstring::npos)
      << testing::PrintToString(answers.seen[0]);
  EXPECT_EQ(list->GetLineCount(), lines);  // No: the list keeps its lines
  answers.Queue(IDYES);
  SendMessageW(view, WM_KEYDOWN, VK_DELETE, 0x00530001);
  wintest::Pump(30);
  EXPECT_EQ(answers.seen.size(), 2u);
  // Yes: emptied (the protocol notes its deletion in its first new line).
  EXPECT_LE(list->GetLineCount(), 1);
}

TEST_F(TreeEdit, DeleteWithTheFocusInTheAlarmListTakesItsSelectedEntries) {
  HTREEITEM alarms = Find({L"Z4 pool", L"Cell 1", L"Alarm message(s)"});
  ASSERT_NE(alarms, nullptr);
  Select(alarms);
  HWND view = GetDlgItem(m_container->m_hWnd, 59701);
  ASSERT_NE(view, nullptr);
  HWND list = FindWindowExW(view, nullptr, WC_LISTVIEWW, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
  // The first of the two entries selected in the focused list.
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED;
  state.state = LVIS_SELECTED;
  SendMessageW(list, LVM_SETITEMSTATE, 0, (LPARAM)&state);
  SetFocus(list);
  EXPECT_TRUE(m_container->CanDelete(StoreItem(alarms)));

  Answerer answers;
  answers.Queue(IDYES);
  SendMessageW(m_container->m_hWnd, WM_COMMAND, CWorkspaceContainer::kDeleteCommand, 0);
  wintest::Pump(30);
  ASSERT_EQ(answers.seen.size(), 1u);
  EXPECT_PRED2(Shows, answers.seen[0],
               L"Confirm deletion of multiple elements|Do you want to finally delete these 1 elements?");
  // The second entry moved down into the first place; the block keeps its size.
  uint32_t size = 0;
  const uint8_t* block = m_container->Model().Store().Payload(StoreItem(alarms), &size);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(size, 34u + 2 * 12);
  uint32_t count = 0;
  uint64_t time = 0;
  memcpy(&count, block + 30, 4);
  memcpy(&time, block + 34, 8);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(time, 1001u);
  EXPECT_EQ(block[34 + 8], 1);  // its code
}

TEST_F(TreeEdit, ReadOnlyModeRenamesAndDeletesNothing) {
  SetReadOnlyMode(TRUE);
  HTREEITEM empty = Find({L"Z4 pool", L"Empty"});
  HTREEITEM alarms = Find({L"Z4 pool", L"Cell 1", L"Alarm message(s)"});
  ASSERT_TRUE(empty && alarms);
  EXPECT_FALSE(EditLabel(empty, L"Spare"));
  EXPECT_FALSE(m_container->RenameItem(StoreItem(empty), L"Spare"));
  EXPECT_FALSE(m_container->CanDelete(StoreItem(empty)));
  Answerer answers;
  Select(empty);
  PressDelete();
  EXPECT_TRUE(answers.seen.empty());
  EXPECT_EQ(Text(empty), L"Empty");
  // A list's entries are counted and asked about, but kept.
  Select(alarms);
  answers.Queue(IDYES);
  PressDelete();
  EXPECT_EQ(answers.seen.size(), 1u);
  uint32_t size = 0, count = 0;
  const uint8_t* block = m_container->Model().Store().Payload(StoreItem(alarms), &size);
  ASSERT_TRUE(block && size >= 34);
  memcpy(&count, block + 30, 4);
  EXPECT_EQ(count, 2u);
}

// ---- the clipboard, through a second program ----

// Runs the clipboard peer with the arguments; its exit code (-1: not started).
int RunClipboardPeer(const std::string& args) {
  std::string command =
      "\"" + z4test::BinaryPath("tests/workspace/container/clipboard_peer.exe") + "\" " + args;
  STARTUPINFOA start{};
  start.cb = sizeof(start);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                      &process))
    return -1;
  // This process's windows keep answering while the peer runs.
  DWORD waited = 0;
  while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0 &&
         waited < 60000) {
    wintest::Pump(0);
    waited += 100;
  }
  DWORD code = 0;
  if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return int(code);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class Clipboard : public TreeEdit {
 protected:
  // The pool's part put on the clipboard by the peer and pasted into the
  // part pool beside itself: the forced label editor is given NAME.
  void PastePoolPartNamed(const wchar_t* name) {
    std::vector<uint8_t> record = PoolRecord();
    ASSERT_EQ(record.size(), 256u);
    WriteBytes(File("put.bin"), record);
    ASSERT_EQ(RunClipboardPeer("put part \"" + File("put.bin") + "\""), 0);
    Select(Find({L"Part-Pool"}));
    Command(ID_EDIT_PASTE);
    HWND editor = nullptr;
    for (int i = 0; i < 50 && !editor; ++i) {
      wintest::Pump(20);
      editor = OpenEditor();
    }
    ASSERT_NE(editor, nullptr);
    SetWindowTextW(editor, name);
    SendMessageW(Tree(), TVM_ENDEDITLABELNOW, FALSE, 0);
    wintest::Pump(50);
  }
  void SetUp() override {
    TreeEdit::SetUp();
    WNDCLASSW wc{};
    wc.lpfnWndProc = StatusProc;
    wc.lpszClassName = L"ClipboardStatusTarget";
    RegisterClassW(&wc);
    m_status =
        CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetStatusTarget(m_status);
    g_statusTexts.clear();
    m_scratch = std::string(m_folder.begin(), m_folder.end());
  }
  void TearDown() override {
    SetStatusTarget(nullptr);
    DestroyWindow(m_status);
    TreeEdit::TearDown();
  }
  void Command(UINT id) {
    SendMessageW(m_container->m_hWnd, WM_COMMAND, id, 0);
    wintest::Pump(30);
  }
  // Whether the workspace would offer the command now.
  bool Enabled(UINT id) {
    CTestCmdUI probe;
    probe.m_nID = id;
    m_container->OnCmdMsg(id, (int)CN_UPDATE_COMMAND_UI, &probe, nullptr);
    return probe.m_bEnableChanged && probe.m_bEnabled;
  }
  std::string File(const std::string& name) const { return m_scratch + name; }
  // "Root pass" as the pool writer wrote it into the part pool's file.
  static std::vector<uint8_t> PoolRecord() {
    std::vector<uint8_t> pool = Fixture("parts_nested.bin");
    return pool.size() >= 324 ? std::vector<uint8_t>(pool.begin() + 68, pool.begin() + 324)
                              : std::vector<uint8_t>();
  }
  std::vector<uint8_t> StoredPart(HTREEITEM h) const {
    uint32_t size = 0;
    const uint8_t* p = m_container->Model().Store().Payload(StoreItem(h), &size);
    return p && size == 261 ? std::vector<uint8_t>(p + 4, p + 260) : std::vector<uint8_t>();
  }
  std::string m_scratch;
  HWND m_status = nullptr;
};

TEST_F(Clipboard, ACopiedPartOrMachineIsItsBytesInAnotherProgram) {
  HTREEITEM root = Find({L"Part-Pool", L"Root pass"});
  ASSERT_NE(root, nullptr);
  Select(root);
  EXPECT_TRUE(Enabled(ID_EDIT_COPY));
  Command(ID_EDIT_COPY);
  ASSERT_EQ(RunClipboardPeer("get part \"" + File("part.bin") + "\""), 0);
  // The record as the sheet shows it, byte for byte, named as the pool
  // writer named it.
  std::vector<uint8_t> copied = ReadBytes(File("part.bin")), shown(256);
  ASSERT_TRUE(m_container->ShownRecord(shown.data()));
  EXPECT_EQ(copied, shown);
  ASSERT_EQ(copied.size(), 256u);
  EXPECT_EQ(std::string(copied.begin() + 176, copied.begin() + 196), "Root pass           ");
  EXPECT_EQ(RunClipboardPeer("get machine \"" + File("none.bin") + "\""),
            2);  // one of the program's blocks at a time

  HTREEITEM cell = Find({L"Z4 pool", L"Cell 1"});
  HTREEITEM part5 = Find({L"Z4 pool", L"Cell 1", L"Group0", L"05: Cell 1 G0P5"});
  ASSERT_TRUE(cell && part5);
  Select(cell);
  Command(ID_EDIT_COPY);
  ASSERT_EQ(RunClipboardPeer("get machine \"" + File("machine.bin") + "\""), 0);
  std::vector<uint8_t> image = ReadBytes(File("machine.bin"));
  ASSERT_EQ(image.size(), 524804u);
  EXPECT_EQ(std::string(image.begin() + 129, image.begin() + 135), "Cell 1");
  // Part 5 of group 0: used in the directory, its record in slot 5.
  EXPECT_TRUE(image[97 + 4] & 0x80);
  EXPECT_FALSE(image[97 + 1] & 0x80);
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 5 * 256, image.begin() + 6 * 256), StoredPart(part5));
  EXPECT_EQ(RunClipboardPeer("get part \"" + File("none.bin") + "\""), 2);
}

TEST_F(Clipboard, APartAndAMachineFromAnotherProgramArePasted) {
  // A part into a group holding parts 1 and 5: it becomes part 2, right after part 1.
  std::vector<uint8_t> record = PoolRecord();
  ASSERT_EQ(record.size(), 256u);
  WriteBytes(File("put.bin"), record);
  ASSERT_EQ(RunClipboardPeer("put part \"" + File("put.bin") + "\""), 0);
  HTREEITEM group = Find({L"Z4 pool", L"Cell 1", L"Group0"});
  ASSERT_NE(group, nullptr);
  Select(group);
  EXPECT_TRUE(Enabled(ID_EDIT_PASTE));
  Command(ID_EDIT_PASTE);
  EXPECT_EQ(ChildTexts(group),
            (std::vector<std::wstring>{L"01: Cell 1 G0P1", L"02: Root pass", L"05: Cell 1 G0P5"}));
  HTREEITEM pasted = Find({L"Z4 pool", L"Cell 1", L"Group0", L"02: Root pass"});
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(Next(nullptr, TVGN_CARET), pasted);
  std::vector<uint8_t> stored = StoredPart(pasted);
  ASSERT_EQ(stored.size(), 256u);
  // Everything but text lines 2-4 as it came; those lines say where it is now.
  EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.begin() + 196),
            std::vector<uint8_t>(record.begin(), record.begin() + 196));
  std::vector<uint8_t> rebuilt = record;
  BuildTextLines(rebuilt.data(), 0, 0, 2, true);
  EXPECT_EQ(stored, rebuilt);
  EXPECT_NE(stored, record);
  EXPECT_NE(LogText().find("0032 - "), std::string::npos);

  // Onto a part: it takes that part's number and place, and the old one goes.
  HTREEITEM first = Find({L"Z4 pool", L"Cell 1", L"Group0", L"01: Cell 1 G0P1"});
  ASSERT_NE(first, nullptr);
  Select(first);
  Command(ID_EDIT_PASTE);
  EXPECT_EQ(ChildTexts(group),
            (std::vector<std::wstring>{L"01: Root pass", L"02: Root pass", L"05: Cell 1 G0P5"}));
  EXPECT_NE(LogText().find("0031 - "), std::string::npos);

  // A machine onto a port's machine: it replaces that machine and keeps its identity.
  CWorkspaceModel& model = m_container->Model();
  uint32_t computer = StoreItem(Find({L"Ports"}));
  PortRecord portRecord{};
  portRecord.com = 7;
  portRecord.portType = 3;
  uint32_t port = model.Insert(kComPort | kComputers, &portRecord, sizeof(portRecord), computer,
                               kTreeInsertLast, L"COM7", 2);
  std::vector<uint8_t> theirs =
      ReadBytes(z4test::BinaryPath("tests/workspace/model/images/b1_fw130_m55.img"));
  std::vector<uint8_t> pastedImage =
      ReadBytes(z4test::BinaryPath("tests/workspace/model/images/b16_fw130_m57.img"));
  ASSERT_EQ(theirs.size(), 524804u);
  ASSERT_EQ(pastedImage.size(), 524804u);
  uint32_t target =
      UpdateDeviceFromImage(model, theirs.data(), port, kComputers, 0, 0, 0, 0, kTreeInsertLast);
  ASSERT_NE(target, kTreeItemNone);
  auto* targetRecord = reinterpret_cast<DeviceRecord*>(model.Store().Payload(target));
  const uint8_t address[3] = {1, 9, 1}, mac[6] = {2, 0, 0, 0xAB, 0xCD, 0xEF}, ipv4[4] = {10, 1, 2, 3};
  memcpy(targetRecord->settings.address, address, 3);
  memcpy(targetRecord->settings.mac, mac, 6);
  memcpy(targetRecord->settings.ipv4, ipv4, 4);
  targetRecord->settings.udpPort = 5001;
  targetRecord->settings.model = 57;
  targetRecord->settings.dataVersion = 650;
  m_container->ShowSubtree(computer);
  WriteBytes(File("machine.bin"), pastedImage);
  ASSERT_EQ(RunClipboardPeer("put machine \"" + File("machine.bin") + "\""), 0);
  HTREEITEM targetTree = m_container->TreeItemOf(target);
  ASSERT_NE(targetTree, nullptr);
  Select(targetTree);
  EXPECT_TRUE(Enabled(ID_EDIT_PASTE));
  Command(ID_EDIT_PASTE);
  EXPECT_FALSE(model.Store().Exists(target));
  std::vector<uint32_t> machines = model.Children(port);
  ASSERT_EQ(machines.size(), 1u);
  DeviceRecord made{};
  ASSERT_TRUE(model.GetDeviceRecord(machines[0], made, nullptr, nullptr, true));
  EXPECT_EQ(memcmp(made.settings.address, address, 3), 0);
  EXPECT_EQ(memcmp(made.settings.mac, mac, 6), 0);
  EXPECT_EQ(memcmp(made.settings.ipv4, ipv4, 4), 0);
  const unsigned udpPort = made.settings.udpPort, madeModel = made.settings.model,
                 version = made.settings.dataVersion;
  EXPECT_EQ(udpPort, 5001u);
  EXPECT_EQ(madeModel, 57u);
  EXPECT_EQ(version, 650u);
  // The name and the parts are the pasted machine's.
  EXPECT_EQ(memcmp(made.settings.name, pastedImage.data() + 129, 30), 0);
  EXPECT_EQ(made.parts[5][2][0] & 0x80, pastedImage[5 * 32768 + 2 * 8192 + 97] & 0x80);
  EXPECT_EQ(Next(nullptr, TVGN_CARET), m_container->TreeItemOf(machines[0]));
  EXPECT_NE(LogText().find("0031 - "), std::string::npos);
}

// A part pasted beside one of its name gets the label editor at once.
TEST_F(Clipboard, ANameTakenBesideThePasteIsEditedAtOnce) {
  PastePoolPartNamed(L"Root pass 2");
  if (HasFatalFailure()) return;
  EXPECT_EQ(OpenEditor(), nullptr);
  EXPECT_NE(Find({L"Part-Pool", L"Root pass"}), nullptr);
  EXPECT_NE(Find({L"Part-Pool", L"Root pass 2"}), nullptr);
}

TEST_F(Clipboard, ShortBlocksAreRefusedAndOtherDataChangeNothing) {
  std::vector<uint8_t> image =
      ReadBytes(z4test::BinaryPath("tests/workspace/model/images/b16_fw130_m57.img"));
  ASSERT_EQ(image.size(), 524804u);
  WriteBytes(File("machine.bin"), image);
  HTREEITEM pool = Find({L"Z4 pool"}), group = Find({L"Z4 pool", L"Cell 1", L"Group0"});
  ASSERT_TRUE(pool && group);
  const struct {
    const char* peer;
    HTREEITEM target;
    const wchar_t* status;  // the refusal, or none
  } cases[] = {
      {"put machine \"%s\" 524803", pool,
       L"The machine on the clipboard is incomplete (524803 of 524804 bytes)"},
      {"put part \"%s\" 255", group, L"The part on the clipboard is incomplete (255 of 256 bytes)"},
      {"put part \"%s\" 1", group, L"The part on the clipboard is incomplete (1 of 256 bytes)"},
      {"text", group, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.peer);
    char args[512];
    snprintf(args, sizeof(args), c.peer, File("machine.bin").c_str());
    ASSERT_EQ(RunClipboardPeer(args), 0);
    Select(c.target);
    int before = Descendants(pool);
    g_statusTexts.clear();
    Command(ID_EDIT_PASTE);
    wintest::Pump(30);
    EXPECT_EQ(Descendants(pool), before);
    if (c.status) {
      ASSERT_EQ(g_statusTexts.size(), 1u);
      EXPECT_EQ(g_statusTexts[0].rfind(c.status, 0), 0u)
          << std::string(g_statusTexts[0].begin(), g_statusTexts[0].end());
    } else {
      EXPECT_TRUE(g_statusTexts.empty());
      EXPECT_FALSE(Enabled(ID_EDIT_PASTE));
    }
  }
  EXPECT_EQ(LogText().find("0032 - "), std::string::npos);
}

TEST_F(Clipboard, CutKeepsTheItemInTheBinAndReadOnlyModeRefuses) {
  HTREEITEM cell = Find({L"Z4 pool", L"Cell 1"});
  ASSERT_NE(cell, nullptr);
  // Shift+Delete cuts: the machine waits in the recycle bin with its lists.
  Select(cell);
  SetFocus(Tree());
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  SendMessageW(Tree(), WM_KEYDOWN, VK_DELETE, 0x00530001);
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  wintest::Pump(30);
  EXPECT_EQ(Find({L"Z4 pool", L"Cell 1"}), nullptr);
  EXPECT_NE(Find({L"Recycle Bin", L"Cell 1", L"Alarm message(s)"}), nullptr);
  ASSERT_EQ(RunClipboardPeer("get machine \"" + File("cut.bin") + "\""), 0);
  EXPECT_EQ(ReadBytes(File("cut.bin")).size(), 524804u);
  // Pasted into the pool again.
  Select(Find({L"Z4 pool"}));
  Command(ID_EDIT_PASTE);
  EXPECT_NE(Find({L"Z4 pool", L"Cell 1"}), nullptr);

  SetReadOnlyMode(TRUE);
  HTREEITEM again = Find({L"Z4 pool", L"Cell 1"});
  ASSERT_NE(again, nullptr);
  Select(again);
  EXPECT_FALSE(Enabled(ID_EDIT_COPY));
  EXPECT_FALSE(Enabled(ID_EDIT_CUT));
  EXPECT_FALSE(Enabled(ID_EDIT_PASTE));
  int before = Descendants(Find({L"Z4 pool"}));
  g_statusTexts.clear();
  EXPECT_FALSE(m_container->OnEditCut());
  Select(Find({L"Z4 pool"}));
  EXPECT_FALSE(m_container->OnEditPaste());
  wintest::Pump(30);
  EXPECT_EQ(Descendants(Find({L"Z4 pool"})), before);
  EXPECT_NE(Find({L"Z4 pool", L"Cell 1"}), nullptr);
  EXPECT_EQ(g_statusTexts,
            (std::vector<std::wstring>{L"Z4Tool is in read only mode!", L"Z4Tool is in read only mode!"}));
}

}  // namespace

namespace {

// The folder view's entries renamed in place: the same limits and checks as
// the tree's label editor, and the tree follows.
class FolderViewRename : public Clipboard {
 protected:
  HWND List() {
    HWND pane = GetDlgItem(m_container->m_hWnd, 59699);
    return pane ? GetDlgItem(pane, 164) : nullptr;
  }
  int EntryIndex(const std::wstring& text) {
    LVFINDINFOW find{};
    find.flags = LVFI_STRING;
    find.psz = text.c_str();
    return (int)SendMessageW(List(), LVM_FINDITEMW, (WPARAM)-1, (LPARAM)&find);
  }
  std::wstring EntryText(int index) {
    wchar_t text[128] = {};
    LVITEMW it{};
    it.iSubItem = 0;
    it.pszText = text;
    it.cchTextMax = 128;
    SendMessageW(List(), LVM_GETITEMTEXTW, index, (LPARAM)&it);
    return text;
  }
  // F2 on the entry: the editor's text as it opened, or "<no editor>".
  std::wstring OpenEntryEditor(int index) {
    SetFocus(List());
    LVITEMW st{};
    st.stateMask = st.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(List(), LVM_SETITEMSTATE, index, (LPARAM)&st);
    SendMessageW(List(), LVM_SETSELECTIONMARK, 0, index);
    NMLVKEYDOWN key{};
    key.hdr.hwndFrom = List();
    key.hdr.idFrom = 164;
    key.hdr.code = LVN_KEYDOWN;
    key.wVKey = VK_F2;
    SendMessageW(GetParent(List()), WM_NOTIFY, 164, (LPARAM)&key);
    HWND edit = (HWND)SendMessageW(List(), LVM_GETEDITCONTROL, 0, 0);
    if (!edit) return L"<no editor>";
    wchar_t shown[300] = {};
    GetWindowTextW(edit, shown, 300);
    return shown;
  }
  // Types into the open editor and ends it with Enter (Escape cancels).
  void Finish(const wchar_t* text, UINT key = VK_RETURN) {
    HWND edit = (HWND)SendMessageW(List(), LVM_GETEDITCONTROL, 0, 0);
    ASSERT_NE(edit, nullptr);
    if (text) SetWindowTextW(edit, text);
    SendMessageW(edit, WM_KEYDOWN, key, 0);
    wintest::Pump(30);
  }
  HWND Editor() { return (HWND)SendMessageW(List(), LVM_GETEDITCONTROL, 0, 0); }
};

TEST_F(FolderViewRename, EntriesAreRenamedAsInTheTree) {
  HTREEITEM pool = Find({L"Z4 pool"});
  Select(pool);
  ASSERT_NE(List(), nullptr);
  struct Case {
    std::vector<std::wstring> folder;  // the tree item whose folder view is shown
    std::wstring entry, inEditor, typed, label;
  };
  const Case cases[] = {
      {{L"Z4 pool"}, L"Hall 7", L"Hall 7", L"Shed 3  ", L"Shed 3"},
      // A machine keeps 30 characters.
      {{L"Z4 pool"},
       L"Cell 1",
       L"Cell 1",
       L"ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789",
       L"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"},
      // A part is edited without its number, which stays in front.
      {{L"Z4 pool", L"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", L"Group0"},
       L"05: Cell 1 G0P5",
       L"Cell 1 G0P5",
       L"Root fill",
       L"05: Root fill"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.entry));
    HTREEITEM folder = Find(c.folder);
    ASSERT_NE(folder, nullptr);
    Select(folder);
    const int index = EntryIndex(c.entry);
    ASSERT_GE(index, 0);
    EXPECT_EQ(OpenEntryEditor(index), c.inEditor);
    Finish(c.typed.c_str());
    EXPECT_EQ(Editor(), nullptr);
    std::vector<std::wstring> path = c.folder;
    path.push_back(c.label);
    EXPECT_NE(Find(path), nullptr) << "the tree shows the new label";
    EXPECT_GE(EntryIndex(c.label), 0) << "the entry shows the new label";
  }

  // A sibling's name is refused with the status bar's warning, and the
  // editor opens again; Escape then keeps the old name.
  Select(pool);
  const int shed = EntryIndex(L"Shed 3");
  ASSERT_GE(shed, 0);
  EXPECT_EQ(OpenEntryEditor(shed), L"Shed 3");
  g_statusTexts.clear();
  Finish(L"empty");
  ASSERT_FALSE(g_statusTexts.empty());
  EXPECT_EQ(g_statusTexts.back(), L"WARNING: Duplicate name");
  EXPECT_NE(Editor(), nullptr) << "the editor opened again";
  Finish(nullptr, VK_ESCAPE);
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_NE(Find({L"Z4 pool", L"Shed 3"}), nullptr);
  EXPECT_NE(Find({L"Z4 pool", L"Empty"}), nullptr);

  // Groups and the pool keep their names: no editor opens.
  Select(Find({L"Z4 pool", L"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"}));
  EXPECT_EQ(OpenEntryEditor(EntryIndex(L"Group0")), L"<no editor>");
  Close();
  LeaveForPoolReader(
      m_paths.devicePool, "folder_renamed_devices",
      R"([{"machine": "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "banks": 1, "parts": [[0, 0, 1, "Cell 1 G0P1"], )"
      R"([0, 0, 5, "Root fill"], [0, 2, 31, "Cell 1 G2P31"]], "alarms": 2, "measures": 0}, )"
      R"({"folder": "Shed 3", "items": [{"folder": "Line B", "items": [{"machine": "Cell 2", "banks": 1, )"
      R"("parts": [[0, 1, 2, "Cell 2 G1P2"]], "alarms": 0, "measures": 0}]}]}, )"
      R"({"folder": "Empty", "items": []}])");
}

}  // namespace

namespace {

bool Enabled(CWorkspaceContainer* container, UINT id) {
  CTestCmdUI ui;
  ui.m_nID = id;
  container->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
  return ui.m_bEnabled;
}

// New machines, folders and gas aliases: made where the focused item says,
// named at once in the label editor, and written with the pool.
TEST_F(TreeEdit, NewItemsAreNamedAtOnceAndWrittenWithThePool) {
  HTREEITEM pool = Find({L"Z4 pool"});
  HTREEITEM gases = Find({L"Gas list"});
  ASSERT_TRUE(pool && gases);
  HTREEITEM gas = Next(gases, TVGN_CHILD);
  ASSERT_NE(gas, nullptr);
  const std::wstring gasName = Text(gas);

  struct Case {
    HTREEITEM focus;
    UINT command;
    std::wstring made, typed;  // the new item's first label, and its name
    std::vector<std::wstring> path;
  };
  const Case cases[] = {
      {pool, ID_NEW_Z4X, L"unknown", L"Press 9", {L"Z4 pool", L"Press 9"}},
      {Find({L"Z4 pool", L"Hall 7"}), ID_NEW_Z4, L"unknown", L"Press 2", {L"Z4 pool", L"Hall 7", L"Press 2"}},
      {pool, ID_NEW_FOLDER, L"new folder", L"Shelf", {L"Z4 pool", L"Shelf"}},
      {gas, ID_NEW_GAS_ALIAS, L"New gas", L"Argon mix", {L"Gas list", gasName, L"Argon mix"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Select(c.focus);
    SetFocus(Tree());
    EXPECT_TRUE(Enabled(m_container, c.command));
    SendMessageW(m_container->m_hWnd, WM_COMMAND, c.command, 0);
    wintest::Pump(30);
    HWND edit = OpenEditor();
    ASSERT_NE(edit, nullptr) << "the label editor opens on the new item";
    wchar_t shown[64] = {};
    GetWindowTextW(edit, shown, 64);
    EXPECT_EQ(shown, c.made);
    // A new machine is not made while a name is being edited.
    EXPECT_FALSE(Enabled(m_container, ID_NEW_Z4));
    SetWindowTextW(edit, c.typed.c_str());
    SendMessageW(Tree(), TVM_ENDEDITLABELNOW, FALSE, 0);
    wintest::Pump(30);
    EXPECT_NE(Find(c.path), nullptr);
  }
  // A machine of sixteen banks has 64 groups, keys 0 to 63, then its two lists.
  CWorkspaceModel& model = m_container->Model();
  const uint32_t big = StoreItem(Find({L"Z4 pool", L"Press 9"}));
  std::vector<uint32_t> keys;
  std::vector<uint32_t> children = model.Children(big);
  for (uint32_t c : children) {
    if (KindOf(model.Flags(c)) != kGroup) continue;
    EXPECT_EQ(model.Flags(c), 0x200Bu);
    uint32_t size = 0;
    const uint8_t* key = model.Store().Payload(c, &size);
    ASSERT_TRUE(key && size == 4);
    keys.push_back(*reinterpret_cast<const uint32_t*>(key));
  }
  ASSERT_EQ(keys.size(), 64u);
  for (uint32_t k = 0; k < 64; ++k) EXPECT_EQ(keys[k], k);
  ASSERT_EQ(children.size(), 66u);
  EXPECT_EQ(model.Flags(children[64]), 0x80Bu);
  EXPECT_EQ(model.Flags(children[65]), 0x40Bu);
  EXPECT_EQ(model.Flags(big), 0x3800400Bu);
  // In the tree its banks are nodes "Block 00" to "Block 15" of four groups
  // each, before the lists; a machine of one bank shows its groups directly.
  const std::vector<std::wstring> shown = ChildTexts(Find({L"Z4 pool", L"Press 9"}));
  ASSERT_EQ(shown.size(), 18u);
  for (unsigned b = 0; b < 16; ++b) {
    wchar_t label[16];
    swprintf(label, 16, L"Block %02u", b);
    EXPECT_EQ(shown[b], label);
    EXPECT_EQ(ChildTexts(Find({L"Z4 pool", L"Press 9", label})),
              (std::vector<std::wstring>{model.GroupLabel(b, 0), model.GroupLabel(b, 1),
                                         model.GroupLabel(b, 2), model.GroupLabel(b, 3)}));
  }
  EXPECT_EQ(ChildTexts(Find({L"Z4 pool", L"Hall 7", L"Press 2"})).size(), 6u);
  EXPECT_NE(Find({L"Z4 pool", L"Hall 7", L"Press 2", model.GroupLabel(0, 3)}), nullptr);

  // The new machine's settings: the fixed bytes, English texts, and made
  // here by this user now (the creation stamp is the access stamp).
  uint32_t size = 0;
  const auto* record = reinterpret_cast<const DeviceRecord*>(model.Store().Payload(big, &size));
  ASSERT_TRUE(record && size == sizeof(DeviceRecord));
  const auto* s = reinterpret_cast<const uint8_t*>(&record->settings);
  EXPECT_EQ(s[0], 3);
  EXPECT_EQ(s[1], 1);
  EXPECT_EQ(s[2], 1);
  EXPECT_EQ(s[5], 0x80);
  EXPECT_EQ(s[255], 1);
  EXPECT_NE(record->settings.accessedStamp, 0u);
  EXPECT_EQ(record->settings.createdStamp, record->settings.accessedStamp);
  EXPECT_EQ(memcmp(record->settings.createdBy, record->settings.accessedBy, 30), 0);
  EXPECT_NE(record->settings.accessedBy[0], 0);
  EXPECT_EQ(record->settings.createdVersion, record->settings.accessedVersion);
  EXPECT_NE(record->settings.accessedVersion, 0);
  EXPECT_EQ(std::string(record->lines[0], 20), "MULTIPROCESS-Z4     ");
  EXPECT_EQ(std::string(record->lines[2], 20), std::string(20, '.'));

  // Folders are made only in a pool folder, aliases only under a default gas.
  Select(Find({L"Z4 pool", L"Press 9"}));
  EXPECT_FALSE(Enabled(m_container, ID_NEW_FOLDER));
  EXPECT_FALSE(Enabled(m_container, ID_NEW_GAS_ALIAS));
  EXPECT_TRUE(Enabled(m_container, ID_NEW_Z4));
  // Read-only mode makes nothing.
  SetReadOnlyMode(TRUE);
  Select(pool);
  for (UINT id : {ID_NEW_Z4, ID_NEW_Z4X, ID_NEW_FOLDER}) EXPECT_FALSE(Enabled(m_container, id));
  const size_t before = ChildTexts(pool).size();
  SendMessageW(m_container->m_hWnd, WM_COMMAND, ID_NEW_Z4, 0);
  wintest::Pump(30);
  EXPECT_EQ(OpenEditor(), nullptr);
  EXPECT_EQ(ChildTexts(pool).size(), before);
  SetReadOnlyMode(FALSE);

  Close();
  LeaveForPoolReader(
      m_paths.devicePool, "new_devices",
      R"([{"machine": "Cell 1", "banks": 1, "parts": [[0, 0, 1, "Cell 1 G0P1"], )"
      R"([0, 0, 5, "Cell 1 G0P5"], [0, 2, 31, "Cell 1 G2P31"]], "alarms": 2, "measures": 0}, )"
      R"({"folder": "Hall 7", "items": [{"folder": "Line B", "items": [{"machine": "Cell 2", "banks": 1, )"
      R"("parts": [[0, 1, 2, "Cell 2 G1P2"]], "alarms": 0, "measures": 0}]}, )"
      R"({"machine": "Press 2", "banks": 1, "parts": [], "alarms": 0, "measures": 0}]}, )"
      R"({"folder": "Empty", "items": []}, )"
      R"({"machine": "Press 9", "banks": 16, "parts": [], "alarms": 0, "measures": 0}, )"
      R"({"folder": "Shelf", "items": []}])");
}

}  // namespace

namespace {

using namespace pooltest;

// The 20-character name field of a part's stored record, without its blanks.
std::string StoredPartName(CWorkspaceContainer* c, uint32_t item) {
  PartRecord part{};
  if (!c->Model().GetPartRecord(item, part, nullptr, nullptr, true)) return "?";
  std::string name(reinterpret_cast<const char*>(part.record.bytes + 176), 20);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

TEST_F(TreeEdit, TheShownItemRenamedKeepsItsNewNameInItsRecord) {
  HTREEITEM part = Find({L"Z4 pool", L"Cell 1", L"Group0", L"05: Cell 1 G0P5"});
  HTREEITEM cell = Find({L"Z4 pool", L"Cell 1"});
  ASSERT_TRUE(part && cell);
  const uint32_t partItem = StoreItem(part);
  // The part is shown in the sheet while its label is edited: F2 opens the editor.
  Select(part);
  ASSERT_NE(dynamic_cast<CSchweissView*>(m_container->View()), nullptr);
  SetFocus(Tree());
  SendMessageW(Tree(), WM_KEYDOWN, VK_F2, 0x003C0001);
  SendMessageW(Tree(), WM_KEYUP, VK_F2, 0xC03C0001);
  wintest::Pump(30);
  HWND edit = OpenEditor();
  ASSERT_NE(edit, nullptr);
  SetWindowTextW(edit, L"Root fill");
  SendMessageW(Tree(), TVM_ENDEDITLABELNOW, FALSE, 0);
  wintest::Pump(30);
  EXPECT_EQ(Text(part), L"05: Root fill");
  EXPECT_EQ(StoredPartName(m_container, partItem), "Root fill");
  // The name went into the shown sheet as an edit of it, which Undo takes back.
  auto* view = dynamic_cast<CSchweissView*>(m_container->View());
  ASSERT_NE(view, nullptr);
  uint8_t shown[256] = {};
  ASSERT_TRUE(view->GetData(shown, sizeof shown));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown + 176), 9), "Root fill");
  EXPECT_TRUE(view->CanUndo());
  // Leaving the part stores nothing older over it.
  Select(cell);
  EXPECT_EQ(StoredPartName(m_container, partItem), "Root fill");
  // The machine shown with its device sheet, renamed the same way.
  ASSERT_TRUE(EditLabel(cell, L"Cell One"));
  EXPECT_EQ(Text(cell), L"Cell One");
  Select(Find({L"Z4 pool"}));
  DeviceRecord machine{};
  ASSERT_TRUE(m_container->Model().GetDeviceRecord(StoreItem(cell), machine, nullptr, nullptr, true));
  EXPECT_EQ(std::string(machine.settings.name, 8), "Cell One");

  Close();
  LeaveForPoolReader(
      m_paths.devicePool, "shown_renamed_devices",
      R"([{"machine": "Cell One", "banks": 1, "parts": [[0, 0, 1, "Cell 1 G0P1"], )"
      R"([0, 0, 5, "Root fill"], [0, 2, 31, "Cell 1 G2P31"]], "alarms": 2, "measures": 0}, )"
      R"({"folder": "Hall 7", "items": [{"folder": "Line B", "items": [{"machine": "Cell 2", "banks": 1, )"
      R"("parts": [[0, 1, 2, "Cell 2 G1P2"]], "alarms": 0, "measures": 0}]}]}, )"
      R"({"folder": "Empty", "items": []}])");
}

TEST_F(Clipboard, APastedPartRenamedWhileShownKeepsTheNewName) {
  PastePoolPartNamed(L"Root pass 2");
  if (HasFatalFailure()) return;
  HTREEITEM pasted = Find({L"Part-Pool", L"Root pass 2"});
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(StoredPartName(m_container, StoreItem(pasted)), "Root pass 2");
  Select(Find({L"Part-Pool"}));
  EXPECT_EQ(StoredPartName(m_container, StoreItem(pasted)), "Root pass 2");
  Close();
  LeaveForPoolReader(
      m_paths.partPool, "pasted_renamed_parts",
      R"([{"part": "Root pass"}, {"part": "Root pass 2"}, )"
      R"({"folder": "Steel", "items": [{"part": "Fill"}, {"folder": "Thin", "items": [{"part": "Cap"}]}]}])");
}

TEST_F(TreeEdit, DeleteInTheMeasurementWindowTakesItsSelectedSeam) {
  HTREEITEM machine = Find({L"Z4 pool", L"Cell 1"});
  ASSERT_NE(machine, nullptr);
  const uint32_t list = m_container->Model().FindMeasureList(StoreItem(machine));
  ASSERT_NE(list, kTreeItemNone);
  // Three seams of 2, 0 and 1 samples, told apart by their first byte.
  std::vector<uint8_t> block(34, ' ');
  uint32_t three = 3;
  std::memcpy(block.data() + 30, &three, 4);
  uint8_t tag = 0xA1;
  for (uint32_t n : {2u, 0u, 1u}) {
    std::vector<uint8_t> r(270 + 8 * (n ? n : 1), 0);
    r[0] = tag++;
    r[10 + 160] = 5;
    std::memcpy(r.data() + 266, &n, 4);
    block.insert(block.end(), r.begin(), r.end());
  }
  ASSERT_TRUE(m_container->Model().AppendMeasures(list, block.data(), block.size()));
  HTREEITEM listNode = m_container->TreeItemOf(list);
  Select(listNode);
  HWND view = GetDlgItem(m_container->m_hWnd, 59704);
  ASSERT_NE(view, nullptr);
  HWND records = FindWindowExW(view, nullptr, L"ComboBox", nullptr);
  ASSERT_NE(records, nullptr);
  ASSERT_GE(SendMessageW(records, CB_GETCOUNT, 0, 0), 3);
  SendMessageW(records, CB_SETCURSEL, 1, 0);
  SetFocus(records);

  Answerer answers;
  answers.Queue(IDNO);
  SendMessageW(m_container->m_hWnd, WM_COMMAND, CWorkspaceContainer::kDeleteCommand, 0);
  wintest::Pump(30);
  answers.Queue(IDYES);
  SetFocus(records);
  SendMessageW(m_container->m_hWnd, WM_COMMAND, CWorkspaceContainer::kDeleteCommand, 0);
  wintest::Pump(30);
  ASSERT_EQ(answers.seen.size(), 2u);
  // The one seam is asked about, and it does not go to the recycle bin.
  EXPECT_PRED2(Shows, answers.seen[1],
               L"Confirm deletion of multiple elements|Do you want to finally delete these 1 elements?");
  uint32_t size = 0;
  const uint8_t* kept = m_container->Model().Store().Payload(list, &size);
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(size, 34u + 286u + 278u);
  uint32_t count = 0;
  std::memcpy(&count, kept + 30, 4);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(kept[34], 0xA1);
  EXPECT_EQ(kept[34 + 286], 0xA3);
  EXPECT_NE(LogText().find("0028 - Measurement data on <\"Z4 pool\\Cell 1\\Measuring values\"> was deleted"),
            std::string::npos)
      << LogText();

  Close();
  LeaveForPoolReader(
      m_paths.devicePool, "one_seam_deleted_devices",
      R"([{"machine": "Cell 1", "banks": 1, "parts": [[0, 0, 1, "Cell 1 G0P1"], [0, 0, 5, "Cell 1 G0P5"], )"
      R"([0, 2, 31, "Cell 1 G2P31"]], "alarms": 2, "measures": 2}, )"
      R"({"folder": "Hall 7", "items": [{"folder": "Line B", "items": [{"machine": "Cell 2", "banks": 1, )"
      R"("parts": [[0, 1, 2, "Cell 2 G1P2"]], "alarms": 0, "measures": 0}]}]}, )"
      R"({"folder": "Empty", "items": []}])");
}

TEST_F(TreeEdit, ReadOnlySwitchedWithAPartShownLocksAndFreesItsSheet) {
  HTREEITEM part = Find({L"Z4 pool", L"Cell 1", L"Group0", L"05: Cell 1 G0P5"});
  HTREEITEM cell = Find({L"Z4 pool", L"Cell 1"});
  ASSERT_TRUE(part && cell);
  const uint32_t item = StoreItem(part);
  PartRecord before{};
  ASSERT_TRUE(m_container->Model().GetPartRecord(item, before, nullptr, nullptr, true));
  auto shownSheet = [&]() { return dynamic_cast<CSchweissView*>(m_container->View()); };
  auto stored = [&]() {
    PartRecord p{};
    m_container->Model().GetPartRecord(item, p, nullptr, nullptr, true);
    return std::vector<uint8_t>(p.record.bytes, p.record.bytes + 256);
  };
  Select(part);
  ASSERT_NE(shownSheet(), nullptr);
  EXPECT_FALSE(shownSheet()->Sheet().ReadOnly());
  // Typed before the switch: kept.
  uint8_t typed[256];
  std::memcpy(typed, before.record.bytes, 256);
  typed[40] ^= 0x5A;
  shownSheet()->SetData(typed);
  ASSERT_TRUE(shownSheet()->GetData(typed, sizeof(typed)));
  m_container->SwitchReadOnly(true);
  EXPECT_TRUE(IsReadOnlyMode());
  EXPECT_EQ(stored(), std::vector<uint8_t>(typed, typed + 256));
  ASSERT_NE(shownSheet(), nullptr);
  EXPECT_EQ(m_container->Selection(), item);
  EXPECT_TRUE(shownSheet()->Sheet().ReadOnly());
  // Read only: an edit is not stored when the part is left.
  const std::string logBefore = LogText();
  uint8_t refused[256];
  std::memcpy(refused, typed, 256);
  refused[41] ^= 0x33;
  shownSheet()->SetData(refused);
  Select(cell);
  Select(part);
  EXPECT_EQ(stored(), std::vector<uint8_t>(typed, typed + 256));
  EXPECT_EQ(LogText(), logBefore);
  // Switched off again, the same sheet takes edits once more.
  m_container->SwitchReadOnly(false);
  ASSERT_NE(shownSheet(), nullptr);
  EXPECT_FALSE(shownSheet()->Sheet().ReadOnly());
  shownSheet()->SetData(refused);
  ASSERT_TRUE(shownSheet()->GetData(refused, sizeof(refused)));
  Select(cell);
  EXPECT_EQ(stored(), std::vector<uint8_t>(refused, refused + 256));
}

std::vector<std::wstring> g_helpTopics;
void RecordHelpTopic(LPCWSTR topic) {
  g_helpTopics.push_back(topic);
}

TEST_F(TreeEdit, HelpAnswersForTheTreeAndTheAlarmList) {
  lists::Host host;
  host.openHelpTopic = RecordHelpTopic;
  lists::SetHost(host);
  g_helpTopics.clear();
  Select(Find({L"Z4 pool"}));
  SetFocus(Tree());
  SendMessageW(m_container->m_hWnd, WM_COMMAND, ID_HELP, 0);
  Select(Find({L"Z4 pool", L"Cell 1", L"Alarm message(s)"}));
  HWND view = GetDlgItem(m_container->m_hWnd, 59701);
  ASSERT_NE(view, nullptr);
  HWND list = FindWindowExW(view, nullptr, WC_LISTVIEWW, nullptr);
  ASSERT_NE(list, nullptr);
  SetFocus(list);
  SendMessageW(m_container->m_hWnd, WM_COMMAND, ID_HELP, 0);
  EXPECT_EQ(g_helpTopics, (std::vector<std::wstring>{L"3.3", L"3.10"}));
}

int g_fontSize = 100;  // tenths, as the program keeps it
int TestFontSize() {
  return g_fontSize;
}

BOOL CALLBACK TellSettingChange(HWND child, LPARAM message) {
  SendMessageW(child, UINT(message), 0, 0);
  return TRUE;
}

TEST_F(TreeEdit, TheTreeHasTheProgramsFontAndTabLeadsToTheSheet) {
  lists::Host host;
  host.fontSize = TestFontSize;
  lists::SetHost(host);
  auto treeFont = [&]() {
    LOGFONTW font{};
    HFONT h = (HFONT)SendMessageW(Tree(), WM_GETFONT, 0, 0);
    if (h) GetObjectW(h, sizeof(font), &font);
    return font;
  };
  // Font size + as the main window tells it: to every window below it.
  const UINT settingChange = RegisterWindowMessageW(L"WM_Z4TOOLSETINGCHANGE");
  g_fontSize = 100;
  EnumChildWindows(m_frame, TellSettingChange, LPARAM(settingChange));
  const LOGFONTW small = treeFont();
  EXPECT_STREQ(small.lfFaceName, L"Verdana");
  g_fontSize = 160;
  EnumChildWindows(m_frame, TellSettingChange, LPARAM(settingChange));
  const LOGFONTW large = treeFont();
  EXPECT_STREQ(large.lfFaceName, L"Verdana");
  EXPECT_GT(abs(large.lfHeight), abs(small.lfHeight));

  // Tab from the tree reaches the shown part's sheet; Shift+Tab too.
  Select(Find({L"Z4 pool", L"Cell 1", L"Group0", L"05: Cell 1 G0P5"}));
  HWND sheet = GetDlgItem(m_container->m_hWnd, 59700);
  ASSERT_NE(sheet, nullptr);
  for (bool shift : {false, true}) {
    SCOPED_TRACE(shift);
    SetFocus(Tree());
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    SendMessageW(Tree(), WM_KEYDOWN, VK_TAB, 0x000F0001);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    wintest::Pump(20);
    HWND focus = GetFocus();
    EXPECT_TRUE(focus == sheet || IsChild(sheet, focus));
  }
}

// True when the entry's icon rectangle of the folder list shows image of
// the list's normal images (with the overlay image of that number, 0 none),
// within a few pixels of its place.
bool EntryShowsImage(HWND list, int entry, int image, int overlay = 0) {
  RECT client;
  GetClientRect(list, &client);
  Drawing drawn(client.right, client.bottom);
  FillRect(drawn.dc, &client, GetSysColorBrush(COLOR_WINDOW));
  SendMessageW(list, WM_PRINTCLIENT, (WPARAM)drawn.dc, PRF_CLIENT | PRF_ERASEBKGND);
  RECT icon{};
  icon.left = LVIR_ICON;
  if (!SendMessageW(list, LVM_GETITEMRECT, entry, (LPARAM)&icon)) return false;
  HIMAGELIST images = (HIMAGELIST)SendMessageW(list, LVM_GETIMAGELIST, LVSIL_NORMAL, 0);
  int cx = 0, cy = 0;
  if (!images || !ImageList_GetIconSize(images, &cx, &cy)) return false;
  Drawing want(cx, cy);
  RECT all{0, 0, cx, cy};
  FillRect(want.dc, &all, GetSysColorBrush(COLOR_WINDOW));
  ImageList_Draw(images, image, want.dc, 0, 0, ILD_NORMAL | INDEXTOOVERLAYMASK(overlay));
  auto close = [](COLORREF a, COLORREF b) {
    return abs(GetRValue(a) - GetRValue(b)) <= 24 && abs(GetGValue(a) - GetGValue(b)) <= 24 &&
           abs(GetBValue(a) - GetBValue(b)) <= 24;
  };
  int best = cx * cy;
  for (int x = std::max(0L, icon.left - 4); x <= icon.right && x + cx <= client.right; ++x)
    for (int y = std::max(0L, icon.top - 4); y <= icon.bottom && y + cy <= client.bottom; ++y) {
      int off = 0;
      for (int py = 0; py < cy && off < best; ++py)
        for (int px = 0; px < cx && off < best; ++px)
          off += close(GetPixel(drawn.dc, x + px, y + py), GetPixel(want.dc, px, py)) ? 0 : 1;
      best = std::min(best, off);
    }
  return best <= cx * cy / 20;
}

TEST_F(TreeEdit, TheFolderViewShowsItsEntriesIcons) {
  Select(Find({L"Z4 pool"}));
  HWND view = GetDlgItem(m_container->m_hWnd, 59699);
  ASSERT_NE(view, nullptr);
  HWND list = FindWindowExW(view, nullptr, WC_LISTVIEWW, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_GE(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
  HIMAGELIST images = (HIMAGELIST)SendMessageW(list, LVM_GETIMAGELIST, LVSIL_NORMAL, 0);
  ASSERT_NE(images, nullptr);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(images, &cx, &cy);
  EXPECT_EQ(cx, 32);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    LVITEMW it{};
    it.mask = LVIF_IMAGE | LVIF_TEXT;
    wchar_t text[64] = {};
    it.pszText = text;
    it.cchTextMax = 64;
    it.iItem = i;
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, (LPARAM)&it));
    EXPECT_TRUE(EntryShowsImage(list, i, it.iImage)) << testing::PrintToString(std::wstring(text));
  }
  // The labels are in the program's font.
  LOGFONTW font{};
  GetObjectW((HFONT)SendMessageW(list, WM_GETFONT, 0, 0), sizeof(font), &font);
  EXPECT_STREQ(font.lfFaceName, L"Verdana");
}

TEST_F(TreeEdit, AKeyboardWalkShowsOnlyTheItemTheCaretRestsOn) {
  HTREEITEM first = Find({L"Z4 pool", L"Cell 1", L"Group0", L"01: Cell 1 G0P1"});
  HTREEITEM fifth = Find({L"Z4 pool", L"Cell 1", L"Group0", L"05: Cell 1 G0P5"});
  ASSERT_TRUE(first && fifth);
  ASSERT_EQ(Next(first, TVGN_NEXT), fifth);
  // Chosen by program: shown at once.
  Select(first);
  ASSERT_EQ(m_container->Selection(), StoreItem(first));
  CWnd* sheet = m_container->View();
  SetFocus(Tree());
  auto press = [&](WPARAM key) {
    const UINT scan = MapVirtualKeyW(UINT(key), MAPVK_VK_TO_VSC);
    SendMessageW(Tree(), WM_KEYDOWN, key, 1 | (scan << 16));
    SendMessageW(Tree(), WM_KEYUP, key, 1 | (scan << 16) | 0xC0000000);
  };
  // Nine steps between the two parts, no message handled between them: the
  // caret moves, the sheet still shows where the walk began.
  for (int i = 0; i < 9; ++i) press(i % 2 ? VK_UP : VK_DOWN);
  EXPECT_EQ(Next(nullptr, TVGN_CARET), fifth);
  EXPECT_EQ(m_container->Selection(), StoreItem(first));
  EXPECT_EQ(m_container->View(), sheet);
  // Once the caret rests, its item is shown.
  for (int i = 0; i < 250 && m_container->Selection() != StoreItem(fifth); ++i) wintest::Pump(20);
  EXPECT_EQ(m_container->Selection(), StoreItem(fifth));
  // Enter shows the caret's item at once.
  press(VK_UP);
  EXPECT_EQ(Next(nullptr, TVGN_CARET), first);
  EXPECT_EQ(m_container->Selection(), StoreItem(fifth));
  press(VK_RETURN);
  EXPECT_EQ(m_container->Selection(), StoreItem(first));
}

// What the workspace window does while it handles the tree's notice of a
// new selection: the windows made meanwhile (a view, a question, a prompt).
struct SelectionNotice {
  static inline SelectionNotice* current = nullptr;
  HWND container;
  HHOOK call = nullptr, back = nullptr, cbt = nullptr;
  int depth = 0, notices = 0;
  std::vector<std::wstring> madeInside;
  explicit SelectionNotice(HWND window) : container(window) {
    current = this;
    call = SetWindowsHookExW(WH_CALLWNDPROC, Call, nullptr, GetCurrentThreadId());
    back = SetWindowsHookExW(WH_CALLWNDPROCRET, Back, nullptr, GetCurrentThreadId());
    cbt = SetWindowsHookExW(WH_CBT, Cbt, nullptr, GetCurrentThreadId());
  }
  ~SelectionNotice() {
    UnhookWindowsHookEx(call);
    UnhookWindowsHookEx(back);
    UnhookWindowsHookEx(cbt);
    current = nullptr;
  }
  bool IsNotice(HWND to, UINT msg, LPARAM l) const {
    return to == container && msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == TVN_SELCHANGEDW;
  }
  static LRESULT CALLBACK Call(int code, WPARAM w, LPARAM l) {
    auto* m = reinterpret_cast<CWPSTRUCT*>(l);
    if (code == HC_ACTION && current && current->IsNotice(m->hwnd, m->message, m->lParam)) {
      ++current->depth;
      ++current->notices;
    }
    return CallNextHookEx(nullptr, code, w, l);
  }
  static LRESULT CALLBACK Back(int code, WPARAM w, LPARAM l) {
    auto* m = reinterpret_cast<CWPRETSTRUCT*>(l);
    if (code == HC_ACTION && current && current->IsNotice(m->hwnd, m->message, m->lParam)) --current->depth;
    return CallNextHookEx(nullptr, code, w, l);
  }
  static LRESULT CALLBACK Cbt(int code, WPARAM w, LPARAM l) {
    if (code == HCBT_CREATEWND && current && current->depth > 0) {
      auto* create = reinterpret_cast<CBT_CREATEWNDW*>(l);
      std::wstring name = IS_INTRESOURCE(create->lpcs->lpszClass) ? L"#atom" : create->lpcs->lpszClass;
      current->madeInside.push_back(name);
    }
    return CallNextHookEx(nullptr, code, w, l);
  }
};

// A click's item is shown once the click is over, never inside the tree's
// notice: what showing it asks or starts (a machine's password, a receive)
// runs in the program's own loop.
TEST_F(TreeEdit, AClickShowsItsItemOnceTheTreesNoticeIsOver) {
  HTREEITEM part = Find({L"Z4 pool", L"Cell 1", L"Group0", L"01: Cell 1 G0P1"});
  HTREEITEM pool = Find({L"Z4 pool"});
  ASSERT_TRUE(part && pool);
  Select(pool);
  ASSERT_EQ(m_container->RecordView(), nullptr);
  SetFocus(Tree());
  SendMessageW(Tree(), TVM_ENSUREVISIBLE, 0, (LPARAM)part);
  wintest::Pump(20);
  RECT label{};
  *reinterpret_cast<HTREEITEM*>(&label) = part;
  ASSERT_TRUE(SendMessageW(Tree(), TVM_GETITEMRECT, TRUE, (LPARAM)&label));
  const LPARAM at = MAKELPARAM((label.left + label.right) / 2, (label.top + label.bottom) / 2);
  SelectionNotice notice(m_container->m_hWnd);
  PostMessageW(Tree(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(Tree(), WM_LBUTTONUP, 0, at);
  for (int i = 0; i < 100 && !m_container->RecordView(); ++i) wintest::Pump(20);
  EXPECT_EQ(Next(nullptr, TVGN_CARET), part);
  EXPECT_EQ(m_container->Selection(), StoreItem(part));
  EXPECT_NE(m_container->RecordView(), nullptr) << "the part's sheet";
  EXPECT_GE(notice.notices, 1);
  EXPECT_TRUE(notice.madeInside.empty()) << testing::PrintToString(notice.madeInside);
}

// The right pane of the items that are no record to edit in place: the
// recycle bin and what it holds, the gas list and its gases, the workplace,
// and items of the types no pool or port gives: the folder view.
TEST_F(TreeEdit, ItemsThatAreNoRecordToEditOpenTheFolderView) {
  CWorkspaceModel& model = m_container->Model();
  const uint32_t poolPart = StoreItem(Find({L"Z4 pool", L"Cell 1", L"Group0", L"01: Cell 1 G0P1"}));
  const uint32_t poolMachine = StoreItem(Find({L"Z4 pool", L"Cell 1"}));
  ASSERT_NE(poolPart, kTreeItemNone);
  PartRecord record{};
  uint32_t partFlags = 0;
  ASSERT_TRUE(model.GetPartRecord(poolPart, record, &partFlags, nullptr, true));
  struct Case {
    std::wstring name;
    uint32_t item;
    bool sheet;
  };
  std::vector<Case> cases = {
      {L"a part of the Z4 pool", poolPart, true},
      {L"a machine of the Z4 pool", poolMachine, true},
      {L"the recycle bin", model.FindRoot(kRecycleBin), false},
      {L"the gas list", model.FindRoot(kGasList), false},
      {L"the workplace", model.Workplace(), false},
  };
  for (uint32_t c : model.Children(model.FindRoot(kGasList)))
    if (model.Flags(c) & kDefaultGas) {
      cases.push_back({L"a default gas", c, false});
      break;
    }
  // A part of the Z4 pool in the bin, and parts of the types 0 and 4-9.
  const uint32_t binned = model.Insert((partFlags & ~kTypeMask) | kRecycleBin, &record, sizeof record,
                                       model.FindRoot(kRecycleBin), kTreeInsertLast, L"Binned part", 4);
  ASSERT_NE(binned, kTreeItemNone);
  cases.push_back({L"a part in the recycle bin", binned, false});
  for (uint32_t type : {0u, 4u, 5u, 6u, 7u, 8u, 9u}) {
    const uint32_t odd =
        model.Insert((partFlags & ~kTypeMask) | type, &record, sizeof record, model.Workplace(),
                     kTreeInsertLast, L"Part of type " + std::to_wstring(type), 4);
    ASSERT_NE(odd, kTreeItemNone);
    cases.push_back({L"a part of type " + std::to_wstring(type), odd, false});
  }
  m_container->ShowSubtree(model.Workplace());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    ASSERT_TRUE(m_container->SelectItem(StoreItem(Find({L"Z4 pool"}))));
    ASSERT_TRUE(m_container->SelectItem(c.item));
    wintest::Pump(30);
    EXPECT_EQ(m_container->RecordView() != nullptr, c.sheet);
    EXPECT_EQ(GetDlgItem(m_container->m_hWnd, 59699) != nullptr, !c.sheet) << "the folder view";
  }
}

TEST_F(FolderViewRename, UndoInANameEditorTakesBackWhatWasTyped) {
  HTREEITEM pool = Find({L"Z4 pool"});
  HTREEITEM hall = Find({L"Z4 pool", L"Hall 7"});
  ASSERT_TRUE(pool && hall);
  // The Edit menu's Undo is enabled: the workspace enables it (a command
  // nobody takes the frame disables).
  auto undoState = [&]() {
    CTestCmdUI ui;
    ui.m_nID = ID_EDIT_UNDO;
    return m_container->OnCmdMsg(ID_EDIT_UNDO, CN_UPDATE_COMMAND_UI, &ui, nullptr) && ui.m_bEnabled;
  };
  // The tree's label editor, then the folder view's entry editor.
  for (bool inFolderView : {false, true}) {
    SCOPED_TRACE(inFolderView);
    HWND edit = nullptr;
    if (inFolderView) {
      Select(pool);
      ASSERT_NE(List(), nullptr);
      ASSERT_EQ(OpenEntryEditor(EntryIndex(L"Hall 7")), L"Hall 7");
      edit = Editor();
    } else {
      Select(hall);
      SetFocus(Tree());
      // The tree itself has nothing to undo.
      EXPECT_FALSE(undoState());
      edit = (HWND)SendMessageW(Tree(), TVM_EDITLABELW, 0, (LPARAM)hall);
    }
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(undoState());
    SendMessageW(edit, EM_SETSEL, 0, -1);
    for (wchar_t ch : std::wstring(L"Hall 9")) SendMessageW(edit, WM_CHAR, ch, 1);
    wchar_t typed[64] = {};
    GetWindowTextW(edit, typed, 64);
    ASSERT_STREQ(typed, L"Hall 9");
    // The Edit menu's Undo, as the main window offers it to the workspace.
    EXPECT_TRUE(undoState());
    SendMessageW(m_container->m_hWnd, WM_COMMAND, MAKEWPARAM(ID_EDIT_UNDO, 0), 0);
    wchar_t undone[64] = {};
    GetWindowTextW(edit, undone, 64);
    EXPECT_STREQ(undone, L"Hall 7");
    if (inFolderView)
      Finish(nullptr);
    else
      SendMessageW(Tree(), TVM_ENDEDITLABELNOW, FALSE, 0);
    wintest::Pump(30);
    EXPECT_NE(Find({L"Z4 pool", L"Hall 7"}), nullptr);
  }
  EXPECT_EQ(LogText().find("renamed"), std::string::npos);
}

TEST_F(TreeEdit, ALongNameSelectedLeavesTheTreeWhereItWasSideways) {
  HTREEITEM hall = Find({L"Z4 pool", L"Hall 7"});
  HTREEITEM cell = Find({L"Z4 pool", L"Cell 1"});
  ASSERT_TRUE(hall && cell);
  const std::wstring longName = L"Hall " + std::wstring(150, L'W');
  ASSERT_TRUE(m_container->RenameItem(StoreItem(hall), longName));
  hall = Find({L"Z4 pool", longName});
  ASSERT_NE(hall, nullptr);
  Select(cell);
  wintest::Pump(20);
  ASSERT_EQ(GetScrollPos(Tree(), SB_HORZ), 0);
  // Selected by program, by the mouse and by keyboard: the labels stay put.
  ASSERT_TRUE(m_container->SelectItem(StoreItem(hall)));
  EXPECT_EQ(GetScrollPos(Tree(), SB_HORZ), 0);
  Select(cell);
  RECT label{};
  *reinterpret_cast<HTREEITEM*>(&label) = hall;
  ASSERT_TRUE(SendMessageW(Tree(), TVM_GETITEMRECT, TRUE, (LPARAM)&label));
  const LPARAM at = MAKELPARAM(label.left + 4, (label.top + label.bottom) / 2);
  PostMessageW(Tree(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(Tree(), WM_LBUTTONUP, 0, at);
  for (int i = 0; i < 100 && Next(nullptr, TVGN_CARET) != hall; ++i) wintest::Pump(20);
  EXPECT_EQ(Next(nullptr, TVGN_CARET), hall);
  EXPECT_EQ(GetScrollPos(Tree(), SB_HORZ), 0);
  // The user still scrolls sideways, and the place is kept as the caret moves.
  SendMessageW(Tree(), WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), 0);
  SendMessageW(Tree(), WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), 0);
  const int scrolled = GetScrollPos(Tree(), SB_HORZ);
  EXPECT_GT(scrolled, 0);
  ASSERT_TRUE(m_container->SelectItem(StoreItem(cell)));
  ASSERT_TRUE(m_container->SelectItem(StoreItem(hall)));
  EXPECT_EQ(GetScrollPos(Tree(), SB_HORZ), scrolled);
}

}  // namespace

namespace {

TEST_F(FolderViewRename, DeleteWhileAnEntryIsRenamedDeletesInItsName) {
  Answerer answers;
  Select(Find({L"Z4 pool"}));
  ASSERT_EQ(OpenEntryEditor(EntryIndex(L"Hall 7")), L"Hall 7");
  HWND edit = Editor();
  ASSERT_NE(edit, nullptr);
  SendMessageW(edit, EM_SETSEL, 0, 0);
  // The Edit menu's Delete, as the main window offers it to the workspace:
  // enabled, and it deletes the character after the caret.
  EXPECT_TRUE(Enabled(CWorkspaceContainer::kDeleteCommand));
  SendMessageW(m_container->m_hWnd, WM_COMMAND, CWorkspaceContainer::kDeleteCommand, 0);
  wintest::Pump(30);
  ASSERT_EQ(Editor(), edit) << "the editor stays open";
  wchar_t typed[32] = {};
  GetWindowTextW(edit, typed, 32);
  EXPECT_STREQ(typed, L"all 7");
  EXPECT_TRUE(answers.seen.empty()) << "no question about deleting the folder";
  Finish(nullptr, VK_ESCAPE);
  EXPECT_NE(Find({L"Z4 pool", L"Hall 7"}), nullptr);
  EXPECT_EQ(Find({L"Recycle Bin", L"Hall 7"}), nullptr);
}

// A key pressed in the window that has the focus, as the message loop hands
// it over (Shift held when asked).
void PressKey(WPARAM key, bool shift = false) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(keys);
  HWND focus = GetFocus();
  const UINT scan = MapVirtualKeyW(UINT(key), MAPVK_VK_TO_VSC);
  SendMessageW(focus, WM_KEYDOWN, key, 1 | (scan << 16));
  SendMessageW(focus, WM_KEYUP, key, 1 | (scan << 16) | 0xC0000000);
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  wintest::Pump(20);
}

TEST_F(TreeEdit, TabLeadsFromTheFolderViewAndTheAlarmListBackToTheTree) {
  struct Case {
    std::vector<std::wstring> shown;  // the tree item whose view has a list
    UINT viewId;
  };
  const Case cases[] = {{{L"Z4 pool"}, 59699}, {{L"Z4 pool", L"Cell 1", L"Alarm message(s)"}, 59701}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.viewId);
    Select(Find(c.shown));
    HWND view = GetDlgItem(m_container->m_hWnd, c.viewId);
    ASSERT_NE(view, nullptr);
    HWND list = FindWindowExW(view, nullptr, WC_LISTVIEWW, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_GT(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
    for (bool shift : {false, true}) {
      SCOPED_TRACE(shift);
      SetFocus(Tree());
      PressKey(VK_TAB, shift);
      ASSERT_EQ(GetFocus(), list) << "the tree leads to the view's list";
      PressKey(VK_TAB, shift);
      EXPECT_EQ(GetFocus(), Tree()) << "and the list back to the tree";
    }
  }
}

TEST_F(TreeEdit, TheFolderViewsEntriesShowTheMarksOfTheirItems) {
  HTREEITEM group = Find({L"Z4 pool", L"Cell 1", L"Group0"});
  ASSERT_NE(group, nullptr);
  struct Case {
    std::wstring label;
    int overlay;  // 1 a warning, 2 not current, 3 differs; 0 none
  };
  const Case cases[] = {{L"01: Cell 1 G0P1", 0}, {L"05: Cell 1 G0P5", 3}};
  for (const Case& c : cases) {
    HTREEITEM part = Find({L"Z4 pool", L"Cell 1", L"Group0", c.label});
    ASSERT_NE(part, nullptr);
    m_container->Model().SetOverlay(StoreItem(part), c.overlay);
    m_container->ItemChanged(StoreItem(part));
  }
  Select(group);
  HWND view = GetDlgItem(m_container->m_hWnd, 59699);
  ASSERT_NE(view, nullptr);
  HWND list = FindWindowExW(view, nullptr, WC_LISTVIEWW, nullptr);
  ASSERT_NE(list, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.label));
    LVFINDINFOW find{};
    find.flags = LVFI_STRING;
    find.psz = c.label.c_str();
    const int entry = (int)SendMessageW(list, LVM_FINDITEMW, (WPARAM)-1, (LPARAM)&find);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, entry, LVIS_OVERLAYMASK),
              (LRESULT)INDEXTOOVERLAYMASK(c.overlay));
    LVITEMW it{};
    it.mask = LVIF_IMAGE;
    it.iItem = entry;
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, (LPARAM)&it));
    // The icon with its mark, as the list's images draw them (Wine draws no
    // mark over an image with an alpha channel, Windows does).
    EXPECT_TRUE(EntryShowsImage(list, entry, it.iImage, c.overlay));
  }
}

}  // namespace

namespace {

// The device pool's file damaged: the window keeps it as it is, and every
// change the user makes to that pool is told to stay unsaved.
class KeptPool : public Clipboard {
 protected:
  void SetUp() override {
    Clipboard::SetUp();
    Close();
    m_damaged = Fixture("flipped.bin");
    FileErrorInfo e;
    ASSERT_TRUE(WriteStoreFile(m_paths.devicePool, m_damaged, false, e));
    Open();
    g_statusTexts.clear();
  }
  int Told() {
    const std::wstring kept =
        L"The file of this pool could not be read when Z4Tool started, so it is not written over: this change is "
        L"not saved.";
    const int n = int(std::count(g_statusTexts.begin(), g_statusTexts.end(), kept));
    g_statusTexts.clear();
    return n;
  }
  std::vector<uint8_t> m_damaged;
};

TEST_F(KeptPool, RenamesNewItemsAndDeletesInThePoolAreToldToStayUnsaved) {
  Answerer answers;
  HTREEITEM pool = Find({L"Z4 pool"});
  ASSERT_NE(pool, nullptr);
  // New: told, and the name the editor then takes is a rename, told again.
  Select(pool);
  SetFocus(Tree());
  Command(ID_NEW_Z4);
  EXPECT_EQ(Told(), 1);
  HWND edit = OpenEditor();
  ASSERT_NE(edit, nullptr);
  SetWindowTextW(edit, L"Kept press");
  SendMessageW(Tree(), TVM_ENDEDITLABELNOW, FALSE, 0);
  wintest::Pump(30);
  HTREEITEM press = Find({L"Z4 pool", L"Kept press"});
  ASSERT_NE(press, nullptr);
  EXPECT_EQ(Told(), 1);
  // One edit, one rename (the tree may tell the end of an edit twice).
  const std::string log = LogText();
  const std::string renamed = "has been renamed to <Kept press>";
  ASSERT_NE(log.find(renamed), std::string::npos);
  EXPECT_EQ(log.find(renamed, log.find(renamed) + 1), std::string::npos) << log;
  // The machine deleted into the bin: told.
  Select(press);
  answers.Queue(IDYES);
  PressDelete();
  EXPECT_EQ(Find({L"Z4 pool", L"Kept press"}), nullptr);
  EXPECT_NE(Find({L"Recycle Bin", L"Kept press"}), nullptr);
  EXPECT_EQ(Told(), 1);
  // The part pool loaded: its changes are saved, nothing is told.
  HTREEITEM root = Find({L"Part-Pool", L"Root pass"});
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(EditLabel(root, L"Root run"));
  EXPECT_NE(Find({L"Part-Pool", L"Root run"}), nullptr);
  EXPECT_EQ(Told(), 0);
  // The damaged file is left as it was.
  Close();
  std::vector<uint8_t> after;
  FileErrorInfo e;
  ASSERT_TRUE(ReadWholeFile(m_paths.devicePool, after, false, e, nullptr));
  EXPECT_EQ(after, m_damaged);
}

}  // namespace

namespace {

// The folder view's entries as the user sees them and uses them with the
// mouse.
class FolderViewEntries : public FolderViewRename {
 protected:
  void Focus(int entry) {
    SetFocus(List());
    LVITEMW st{};
    st.stateMask = st.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(List(), LVM_SETITEMSTATE, entry, (LPARAM)&st);
    SendMessageW(List(), LVM_SETSELECTIONMARK, 0, entry);
    wintest::Pump(30);
  }
  RECT Label(int entry) {
    RECT label{};
    label.left = LVIR_LABEL;
    SendMessageW(List(), LVM_GETITEMRECT, entry, (LPARAM)&label);
    return label;
  }
  // A right click on the entry's icon, as the mouse gives it: the items of
  // the menu that opened, which is closed, or left by the key of one item.
  std::vector<std::pair<std::wstring, UINT>> RightClick(int entry, WPARAM chosenKey = 0) {
    RECT icon{};
    icon.left = LVIR_ICON;
    EXPECT_TRUE(SendMessageW(List(), LVM_GETITEMRECT, entry, (LPARAM)&icon));
    POINT at{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2}, screen = at;
    ClientToScreen(List(), &screen);
    SetCursorPos(screen.x, screen.y);
    MenuCatcher catcher(chosenKey);
    PostMessageW(List(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageW(List(), WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    for (int i = 0; i < 100 && !catcher.shown; ++i) wintest::Pump(20);
    wintest::Pump(50);
    EXPECT_EQ(catcher.shown, 1) << "one menu opens";
    return catcher.items;
  }
};

// The lines of a label at the width when it wraps between words, as many
// words on a line as fit.
std::vector<std::wstring> WrappedLines(HDC dc, const std::wstring& text, int width) {
  std::vector<std::wstring> lines;
  std::wstring line;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(L' ', at);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring word = text.substr(at, end - at);
    const std::wstring longer = line.empty() ? word : line + L" " + word;
    SIZE size{};
    GetTextExtentPoint32W(dc, longer.c_str(), int(longer.size()), &size);
    if (!line.empty() && size.cx > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
    at = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The text lines the list draws inside the rectangle, read from its pixels:
// the width of the ink of each band of rows that has some, top to bottom.
// The rectangle's edge (where the focus frame goes) is left out; the ink is
// what differs from the rectangle's most frequent colour.
std::vector<int> InkLines(HWND list, const RECT& inside) {
  RECT client;
  GetClientRect(list, &client);
  Drawing drawn(client.right, client.bottom);
  FillRect(drawn.dc, &client, GetSysColorBrush(COLOR_WINDOW));
  SendMessageW(list, WM_PRINTCLIENT, (WPARAM)drawn.dc, PRF_CLIENT | PRF_ERASEBKGND);
  const RECT r{inside.left + 2, inside.top + 2, inside.right - 2, inside.bottom - 2};
  std::vector<std::pair<COLORREF, int>> counts;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const COLORREF c = GetPixel(drawn.dc, x, y);
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& p) { return p.first == c; });
      if (it == counts.end())
        counts.push_back({c, 1});
      else
        ++it->second;
    }
  if (counts.empty()) return {};
  auto byCount = [](const auto& a, const auto& b) { return a.second < b.second; };
  const COLORREF back = std::max_element(counts.begin(), counts.end(), byCount)->first;
  auto ink = [&](COLORREF c) {
    return abs(GetRValue(c) - GetRValue(back)) + abs(GetGValue(c) - GetGValue(back)) +
               abs(GetBValue(c) - GetBValue(back)) >
           96;
  };
  std::vector<int> lines;
  bool inLine = false;
  int left = 0, right = 0;
  for (int y = r.top; y <= r.bottom; ++y) {
    int first = -1, last = -1;
    for (int x = r.left; y < r.bottom && x < r.right; ++x)
      if (ink(GetPixel(drawn.dc, x, y))) {
        if (first < 0) first = x;
        last = x;
      }
    if (first >= 0) {
      left = inLine ? std::min(left, first) : first;
      right = inLine ? std::max(right, last) : last;
      inLine = true;
    } else if (inLine) {
      lines.push_back(right - left + 1);
      inLine = false;
    }
  }
  return lines;
}

TEST_F(FolderViewEntries, AnEntrysLongNameIsShownWhole) {
  const std::wstring name = L"Hall seven of the northern welding works";
  ASSERT_EQ(name.size(), 40u);
  Select(Find({L"Z4 pool"}));
  ASSERT_EQ(OpenEntryEditor(EntryIndex(L"Hall 7")), L"Hall 7");
  Finish(name.c_str());
  wintest::Pump(700);  // the view lists the renamed folder anew
  const int entry = EntryIndex(name);
  ASSERT_GE(entry, 0);
  ASSERT_EQ(EntryText(entry), name);

  // The selected entry: every word of the name, wrapped at the entry's
  // width, on the list's pixels line by line as wide as the text's extent
  // in the list's font.
  Focus(entry);
  const RECT label = Label(entry);
  const int width = label.right - label.left;
  HDC dc = GetDC(List());
  HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageW(List(), WM_GETFONT, 0, 0));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const std::vector<std::wstring> lines = WrappedLines(dc, name, width);
  std::vector<int> extents;
  for (const std::wstring& line : lines) {
    SIZE size{};
    GetTextExtentPoint32W(dc, line.c_str(), int(line.size()), &size);
    extents.push_back(size.cx);
  }
  SIZE whole{};
  GetTextExtentPoint32W(dc, name.c_str(), int(name.size()), &whole);
  SelectObject(dc, old);
  ReleaseDC(List(), dc);
  ASSERT_GT(whole.cx, width) << "the name is wider than an entry";
  ASSERT_GT(lines.size(), 2u);
  EXPECT_GE(label.bottom - label.top, LONG(lines.size()) * metrics.tmHeight) << "the label holds every line";
  for (int extent : extents) EXPECT_LE(extent, width);
  const std::vector<int> shown = InkLines(List(), label);
  ASSERT_EQ(shown.size(), lines.size()) << testing::PrintToString(shown);
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(testing::PrintToString(lines[i]));
    EXPECT_NEAR(shown[i], extents[i], 3);
  }

  // Another entry selected: the label keeps its width and shows its first
  // line whole.
  Focus(entry == 0 ? 1 : 0);
  const RECT resting = Label(entry);
  EXPECT_EQ(resting.right - resting.left, width);
  const std::vector<int> first = InkLines(List(), resting);
  ASSERT_FALSE(first.empty());
  EXPECT_NEAR(first[0], extents[0], 3);
}

TEST_F(FolderViewEntries, ARightClickOpensTheMenuOfTheEntryClicked) {
  CWorkspaceModel& model = m_container->Model();
  const uint32_t computer = StoreItem(Find({L"Ports"}));
  for (uint8_t com : {41, 42}) {
    PortRecord port{};
    port.com = com;
    port.portType = 2;
    ASSERT_NE(model.Insert(kComPort | kComputers, &port, sizeof(port), computer, kTreeInsertLast,
                           L"COM" + std::to_wstring(com), 2),
              kTreeItemNone);
  }
  m_container->ShowSubtree(computer);
  struct Case {
    std::vector<std::wstring> folder;  // the tree item whose folder view is shown
    std::wstring entry, first;         // the entry clicked, and its menu's first item
    const wchar_t* has;
    const wchar_t* lacks;
  };
  const Case cases[] = {
      // A pool's folder: the items' menu.
      {{L"Z4 pool"}, L"Hall 7", L"S&ave as graphics file\tF12", L"&Delete\tDEL", L"Resc&an com port\tF5"},
      // A computer's port: the port's menu.
      {{L"Ports"}, L"COM42", L"Resc&an com port\tF5", L"&Continuous Measuring\tCtrl+M", L"&Delete\tDEL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.entry));
    Select(Find(c.folder));
    const int entry = EntryIndex(c.entry);
    ASSERT_GE(entry, 0);
    ASSERT_NE(SendMessageW(List(), LVM_GETSELECTIONMARK, 0, 0), entry) << "another entry is selected";
    const auto items = RightClick(entry);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].first, c.first);
    EXPECT_TRUE(HasText(items, L"&Print...\tCtrl+P"));
    EXPECT_TRUE(HasText(items, c.has));
    EXPECT_FALSE(HasText(items, c.lacks));
    EXPECT_EQ(SendMessageW(List(), LVM_GETSELECTIONMARK, 0, 0), entry) << "the entry clicked is selected";
    EXPECT_EQ(GetFocus(), List());
  }
}

TEST_F(FolderViewEntries, TheEntrysMenuDeletesTheEntryClicked) {
  Answerer answers;
  Select(Find({L"Z4 pool"}));
  const int entry = EntryIndex(L"Hall 7");
  ASSERT_GE(entry, 0);
  ASSERT_NE(SendMessageW(List(), LVM_GETSELECTIONMARK, 0, 0), entry);
  const int below = Descendants(Find({L"Z4 pool", L"Hall 7"}));
  // "&Delete" chosen by its letter in the menu; the question answered Yes.
  answers.Queue(IDYES);
  RightClick(entry, 'D');
  wintest::Pump(50);
  ASSERT_EQ(answers.seen.size(), 1u);
  EXPECT_PRED2(Shows, answers.seen[0],
               L"Confirm deletion of multiple elements|Do you want to move these " + std::to_wstring(below) +
                   L" elements to the recycle bin?");
  EXPECT_EQ(Find({L"Z4 pool", L"Hall 7"}), nullptr);
  EXPECT_NE(Find({L"Recycle Bin", L"Hall 7", L"Line B", L"Cell 2"}), nullptr);
  EXPECT_NE(Find({L"Z4 pool", L"Empty"}), nullptr) << "the entry selected before stays";
  EXPECT_NE(Find({L"Z4 pool", L"Cell 1"}), nullptr);
  EXPECT_LT(EntryIndex(L"Hall 7"), 0) << "its entry is gone";
  Close();
  LeaveForPoolReader(
      m_paths.devicePool, "folder_menu_deleted_devices",
      R"([{"machine": "Cell 1", "banks": 1, "parts": [[0, 0, 1, "Cell 1 G0P1"], [0, 0, 5, "Cell 1 G0P5"], )"
      R"([0, 2, 31, "Cell 1 G2P31"]], "alarms": 2, "measures": 0}, )"
      R"({"folder": "Empty", "items": []}])");
}

TEST_F(FolderViewEntries, TheNewFolderPromptGoesWhenTheFolderIsNamed) {
  const std::wstring prompt = L"Please enter a name for the new folder...";
  // The name given later in the folder view's entry editor, or the tree's.
  for (bool inFolderView : {true, false}) {
    SCOPED_TRACE(inFolderView);
    HTREEITEM pool = Find({L"Z4 pool"});
    Select(pool);
    SetFocus(Tree());
    g_infoPane.clear();
    Command(ID_NEW_FOLDER);
    ASSERT_EQ(g_infoPane, std::vector<std::wstring>{prompt});
    ASSERT_NE(OpenEditor(), nullptr);
    // Read Only switched on meanwhile: the name is refused, no editor stays.
    SetReadOnlyMode(TRUE);
    SendMessageW(Tree(), TVM_ENDEDITLABELNOW, FALSE, 0);
    wintest::Pump(50);
    EXPECT_EQ(OpenEditor(), nullptr);
    SetReadOnlyMode(FALSE);
    // Off again, the folder is named.
    Select(Find({L"Z4 pool", L"Cell 1"}));
    Select(pool);
    const std::wstring name = inFolderView ? L"Shelf" : L"Rack";
    if (inFolderView) {
      ASSERT_EQ(OpenEntryEditor(EntryIndex(L"new folder")), L"new folder");
      Finish(name.c_str());
    } else {
      ASSERT_TRUE(EditLabel(Find({L"Z4 pool", L"new folder"}), name.c_str()));
    }
    EXPECT_NE(Find({L"Z4 pool", name}), nullptr);
    ASSERT_FALSE(g_infoPane.empty());
    EXPECT_EQ(g_infoPane.back(), L"") << "the prompt is cleared";
  }
}

}  // namespace
