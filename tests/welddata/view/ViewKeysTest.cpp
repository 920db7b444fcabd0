// The view's help and font-size keys, the settings message, the highlight
// under the mouse, scrolling a cell into view before its editor opens, Tab
// out of the view through its ancestors and where Zoom begins.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/lists/ListHost.h"
#include "foundation/ui/ControlSubclasses.h"
#include "foundation/ui/DrawHelpers.h"
#include "tests/welddata/view/ViewFixture.h"
#include "welddata/object/WeldSettings.h"

namespace {

// The application's side: the font size it keeps and tells every window of.
struct FakeApp {
  static inline int size = 100;
  static inline HWND view = nullptr;
  static inline std::wstring topic;
  static inline int lastDelta = 0;
  static int FontSize() { return size; }
  // A large step, so that Wine's substituted fonts change size visibly.
  static void Change(int delta) {
    lastDelta = delta;
    size += delta * 4;
    SendMessageW(view, RegisterWindowMessageW(L"WM_Z4TOOLSETINGCHANGE"), 0, 0);
  }
  static void Help(LPCWSTR t) { topic = t; }
  FakeApp() {
    lists::Host host;
    host.fontSize = FontSize;
    host.changeFontSize = Change;
    host.openHelpTopic = Help;
    lists::SetHost(host);
    SetKitFontSizeProvider(FontSize);
  }
  ~FakeApp() {
    lists::SetHost(lists::Host{});
    SetKitFontSizeProvider(nullptr);
  }
};

std::vector<COLORREF> ClientPixels(HWND h) {
  RECT c{};
  GetClientRect(h, &c);
  std::vector<COLORREF> out;
  HDC dc = GetDC(h);
  for (int y = 0; y < c.bottom; y += 3)
    for (int x = 0; x < c.right; x += 3) out.push_back(GetPixel(dc, x, y));
  ReleaseDC(h, dc);
  return out;
}

void Repaint(HWND h) {
  Pump();
  InvalidateRect(h, nullptr, FALSE);
  UpdateWindow(h);
}

}  // namespace

TEST(SchweissViewKeys, FontSizeKeysReLayOutHelpOpensItsTopicAndUnitsFollowTheSettingsMessage) {
  FakeApp app;
  EditFixture f;
  FakeApp::view = f.view.m_hWnd;
  Repaint(f.view.m_hWnd);
  const SIZE start = f.view.SheetSize();
  struct Case {
    UINT key;
    int delta;
    bool grows;
  };
  for (const Case& c : {Case{VK_ADD, 10, true}, Case{VK_SUBTRACT, -10, false}}) {
    const SIZE before = f.view.SheetSize();
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(f.view.m_hWnd, WM_KEYDOWN, c.key, 0);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    Repaint(f.view.m_hWnd);
    EXPECT_EQ(FakeApp::lastDelta, c.delta);
    const SIZE after = f.view.SheetSize();
    EXPECT_EQ(after.cx + after.cy > before.cx + before.cy, c.grows) << after.cx << "x" << after.cy;
    EXPECT_FALSE(f.view.Editor());  // the key opened no editor
  }
  EXPECT_EQ(f.view.SheetSize().cy, start.cy);

  SendMessageW(f.view.m_hWnd, WM_COMMAND, 57670, 0);
  EXPECT_EQ(FakeApp::topic, L"3.7");

  // English units: the settings message redraws the sheet in them, and back.
  const std::vector<COLORREF> metric = ClientPixels(f.view.m_hWnd);
  DefaultWeldSettings english;
  english.metric = false;
  SetWeldSettings(&english);
  const UINT settings = RegisterWindowMessageW(L"WM_Z4TOOLSETINGCHANGE");
  SendMessageW(f.view.m_hWnd, settings, 0, 0);
  Repaint(f.view.m_hWnd);
  EXPECT_NE(ClientPixels(f.view.m_hWnd), metric);
  SetWeldSettings(nullptr);
  SendMessageW(f.view.m_hWnd, settings, 0, 0);
  Repaint(f.view.m_hWnd);
  EXPECT_EQ(ClientPixels(f.view.m_hWnd), metric);
}

TEST(SchweissViewKeys, TheCellUnderTheMouseIsHighlightedWhileTheFocusIsInTheView) {
  EditFixture f;
  SetFocus(f.view.m_hWnd);
  SendMessageW(f.view.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(f.centre.x, f.centre.y));
  EXPECT_EQ(f.view.HighlightedCell(), f.cell);
  EXPECT_EQ(f.view.Sheet().Selection(), f.cell);
  Repaint(f.view.m_hWnd);
  const COLORREF lit = ScreenPixel(f.view.m_hWnd, f.centre.x, f.centre.y - 2);
  SendMessageW(f.view.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));  // the margin: no cell
  EXPECT_EQ(f.view.HighlightedCell(), -1);
  Repaint(f.view.m_hWnd);
  EXPECT_NE(ScreenPixel(f.view.m_hWnd, f.centre.x, f.centre.y - 2), lit);
  // Tab edits the highlighted cell.
  SendMessageW(f.view.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(f.centre.x, f.centre.y));
  SendMessageW(f.view.m_hWnd, WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(f.view.EditedCell(), f.cell);
  EXPECT_EQ(f.view.HighlightedCell(), -1);
}

TEST(SchweissViewKeys, ACellOutsideTheWindowIsScrolledIntoViewBeforeItsEditorOpens) {
  EditFixture f;
  SetWindowPos(f.view.m_hWnd, nullptr, 0, 0, 260, 180, SWP_NOZORDER | SWP_NOMOVE);
  Repaint(f.view.m_hWnd);
  RECT client{};
  GetClientRect(f.view.m_hWnd, &client);
  // The last editable cell lies beyond the small window.
  int last = -1;
  for (int i = 0; i < int(f.view.Sheet().Cells().size()); ++i)
    if (f.view.Sheet().Cells()[size_t(i)].state & State::Editable) last = i;
  ASSERT_GE(last, 0);
  RECT r{};
  f.view.Painter().GetCellRect(last, &r);
  ASSERT_TRUE(r.bottom > client.bottom || r.right > client.right);
  ASSERT_TRUE(f.view.BeginEdit(last, false));
  ASSERT_TRUE(f.view.Editor());
  RECT er{};
  GetWindowRect(f.view.Editor()->Outer(), &er);
  MapWindowPoints(nullptr, f.view.m_hWnd, reinterpret_cast<POINT*>(&er), 2);
  EXPECT_GE(er.top, -3);
  EXPECT_LE(er.bottom, client.bottom + 3);
  EXPECT_LE(er.right, client.right + 3 + GetSystemMetrics(SM_CXHTHUMB));
  EXPECT_GT(GetScrollPos(f.view.m_hWnd, SB_VERT), 0);
}

namespace {

// A top-level window with two tab stops around a panel that holds the view
// alone: [first edit] [panel: view] [last edit].
struct NestedFrame {
  HWND top = nullptr, first = nullptr, panel = nullptr, last = nullptr;
  CWnd panelWnd;
  CSchweissView view;
  int firstCell = -1, lastCell = -1;
  explicit NestedFrame(bool withLast = true) {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"WeldViewNestedFrame";
    wc.hInstance = inst;
    RegisterClassW(&wc);
    top = CreateWindowExW(0, wc.lpszClassName, L"nested", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 900,
                          nullptr, nullptr, inst, nullptr);
    first = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 100, 20, top, nullptr,
                            inst, nullptr);
    panel = CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 30, 1180, 800, top, nullptr,
                            inst, nullptr);
    if (withLast)
      last = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 840, 100, 20, top,
                             nullptr, inst, nullptr);
    panelWnd.Attach(panel);
    view.CreateView(&panelWnd, RECT{0, 0, 1180, 800}, 100);
    Rec r = PlausiblePart(0);
    view.SetData(r.b);
    Pump();
    const auto& cells = view.Sheet().Cells();
    for (int i = 0; i < int(cells.size()); ++i)
      if (cells[size_t(i)].state & State::Editable) {
        if (firstCell < 0) firstCell = i;
        lastCell = i;
      }
  }
  ~NestedFrame() {
    view.DestroyWindow();
    panelWnd.Detach();
    DestroyWindow(top);
  }
  void Tab(bool shift) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    SendMessageW(view.m_hWnd, WM_KEYDOWN, VK_TAB, 0);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    Pump();
  }
};

}  // namespace

// Tab past the last editable cell leaves the view through its ancestors
// (their tab stops): the panel holds nothing else, so the next tab stop of the
// top-level window takes the focus; Shift+Tab before the first cell the one
// before it. The editor accepts its value, the highlight is cleared.
TEST(SchweissViewKeys, TabPastTheLastCellLeavesThroughTheAncestors) {
  NestedFrame f;
  ASSERT_GE(f.lastCell, 0);
  SetForegroundWindow(f.top);
  SetFocus(f.view.m_hWnd);
  ASSERT_TRUE(f.view.BeginEdit(f.lastCell, false));
  ASSERT_TRUE(f.view.Editor());
  f.Tab(false);
  EXPECT_EQ(GetFocus(), f.last);
  EXPECT_FALSE(f.view.Editor());
  EXPECT_EQ(f.view.HighlightedCell(), -1);
  ASSERT_TRUE(f.view.BeginEdit(f.firstCell, false));
  ASSERT_TRUE(f.view.Editor());
  f.Tab(true);
  EXPECT_EQ(GetFocus(), f.first);
  EXPECT_FALSE(f.view.Editor());
}

// Without a tab stop after the view the walk does not wrap round to the
// first one: the top-level window takes the focus (its style has the tab
// stop bit, which for a top-level window is its maximize box), and the
// editor accepts its value as it loses the focus.
TEST(SchweissViewKeys, TabPastTheLastCellDoesNotWrapRoundTheTabOrder) {
  NestedFrame f(false);
  SetForegroundWindow(f.top);
  SetFocus(f.view.m_hWnd);
  ASSERT_TRUE(f.view.BeginEdit(f.lastCell, false));
  ASSERT_TRUE(f.view.Editor());
  f.Tab(false);
  EXPECT_NE(GetFocus(), f.first);
  EXPECT_EQ(GetFocus(), f.top);
  EXPECT_FALSE(f.view.Editor());
}

// Ctrl and the wheel outside the sheet neither zoom nor end the editor;
// inside the sheet they do both.
TEST(SchweissViewKeys, ZoomBeginsOnlyInsideTheSheet) {
  EditFixture f;
  // Larger than the sheet: it is centred with a margin all round.
  SetWindowPos(f.view.m_hWnd, nullptr, 0, 0, 3000, 3000, SWP_NOZORDER | SWP_NOMOVE);
  InvalidateRect(f.view.m_hWnd, nullptr, FALSE);
  UpdateWindow(f.view.m_hWnd);
  const double scale = GetUiScale();
  const POINT origin = f.view.SheetOrigin();
  const SIZE size = f.view.SheetSize();
  RECT client{};
  GetClientRect(f.view.m_hWnd, &client);
  // A point of the client area beside the sheet.
  POINT outside{origin.x + size.cx + 4, origin.y + 4};
  if (outside.x >= client.right) outside = {origin.x + 4, origin.y + size.cy + 4};
  ASSERT_TRUE(outside.x < client.right && outside.y < client.bottom) << "the sheet fills the window";
  RECT cr{};
  ASSERT_TRUE(f.view.Painter().GetCellRect(f.cell, &cr));
  f.centre = {(cr.left + cr.right) / 2, (cr.top + cr.bottom) / 2};
  f.Click();
  ASSERT_TRUE(f.view.Editor());
  POINT screen = outside;
  ClientToScreen(f.view.m_hWnd, &screen);
  SendMessageW(f.view.m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WHEEL_DELTA),
               MAKELPARAM(screen.x, screen.y));
  Pump();
  EXPECT_TRUE(f.view.Editor()) << "outside the sheet the editor stays";
  EXPECT_EQ(GetUiScale(), scale);
  POINT inside{origin.x + 10, origin.y + 10};
  ClientToScreen(f.view.m_hWnd, &inside);
  SendMessageW(f.view.m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WHEEL_DELTA),
               MAKELPARAM(inside.x, inside.y));
  Pump();
  EXPECT_FALSE(f.view.Editor());
  EXPECT_GT(GetUiScale(), scale);
  SetUiScale(scale);
}
