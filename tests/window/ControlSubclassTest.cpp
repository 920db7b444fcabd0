// The combo box, list and tab subclasses in real windows: Tab and Shift+Tab
// out of a page, Escape to the parent, Delete as the main window's Delete
// command, fonts that follow the font size setting.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/ui/ControlSubclasses.h"
#include "tests/window/WindowHarness.h"

namespace {

// Records the keys, sizes and commands that reach a window.
class Recorder : public CWnd {
  DECLARE_MESSAGE_MAP()
 public:
  struct Key { UINT key; LPARAM lParam; };
  std::vector<Key> keys;
  int sizes = 0, zeroSizes = 0;
  std::vector<std::pair<WPARAM, LPARAM>> commands;
  LRESULT OnKey(WPARAM w, LPARAM l) { keys.push_back({(UINT)w, l}); return 0; }
  LRESULT OnSizeMsg(WPARAM w, LPARAM l) {
    ++sizes;
    if (w == 0 && l == 0) ++zeroSizes;
    return Default();
  }
  BOOL OnCommand(WPARAM w, LPARAM l) override {
    commands.push_back({w, l});
    return TRUE;
  }
  void Clear() { keys.clear(); sizes = zeroSizes = 0; commands.clear(); }
};
BEGIN_MESSAGE_MAP(Recorder, CWnd)
  ON_MESSAGE(WM_KEYDOWN, OnKey)
  ON_MESSAGE(WM_SIZE, OnSizeMsg)
END_MESSAGE_MAP()

int FontSize160() { return 160; }

// Holds Shift down in this thread's key state while it lives.
struct ShiftHeld {
  BYTE saved[256]{};
  explicit ShiftHeld(bool on) {
    ::GetKeyboardState(saved);
    BYTE state[256];
    memcpy(state, saved, sizeof state);
    state[VK_SHIFT] = on ? 0x80 : 0;
    ::SetKeyboardState(state);
  }
  ~ShiftHeld() { ::SetKeyboardState(saved); }
};

LOGFONTW FontOf(HFONT f) {
  LOGFONTW lf{};
  ::GetObjectW(f, sizeof lf, &lf);
  return lf;
}

// The surrounding window: a button, the page, a button. The page holds a
// combo box (its first tab stop), an edit, a tab control with two edits of
// its own, a list, and a second combo box (its last tab stop).
struct Controls : ::testing::Test {
  Recorder outer, page;
  CButton before, after;
  CMyComboBox first, last;
  CEdit edit, tabEditA, tabEditB;
  CMyTabCtrl tab;
  CMyListCtrl list;

  void SetUp() override {
    ASSERT_TRUE(outer.CreateEx(0, AfxRegisterWndClass(0), L"controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400, nullptr, nullptr));
    const DWORD child = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    ASSERT_TRUE(before.Create(L"before", child | BS_PUSHBUTTON, CRect(5, 5, 80, 25), &outer, 10));
    ASSERT_TRUE(page.CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, CRect(5, 30, 480, 330), &outer, 11));
    ASSERT_TRUE(after.Create(L"after", child | BS_PUSHBUTTON, CRect(5, 335, 80, 355), &outer, 12));
    ASSERT_TRUE(first.Create(child | CBS_DROPDOWNLIST, CRect(5, 5, 150, 200), &page, 20));
    ASSERT_TRUE(edit.Create(child | ES_AUTOHSCROLL, CRect(160, 5, 300, 25), &page, 21));
    ASSERT_TRUE(tab.Create(child, CRect(5, 40, 300, 140), &page, 22));
    ASSERT_TRUE(tabEditA.Create(child, CRect(10, 30, 100, 50), &tab, 30));
    ASSERT_TRUE(tabEditB.Create(child, CRect(110, 30, 200, 50), &tab, 31));
    ASSERT_TRUE(list.Create(child | LVS_REPORT, CRect(5, 150, 300, 250), &page, 23));
    ASSERT_TRUE(last.Create(child | CBS_DROPDOWNLIST, CRect(5, 260, 150, 400), &page, 24));
    for (const wchar_t* s : {L"one", L"two", L"three"}) first.AddString(s);
    first.SetCurSel(0);
    tab.InsertItem(0, L"Page");
    wndlib::SetMainWnd(&outer);
    ::SetForegroundWindow(outer.m_hWnd);
    wintest::Pump();
    outer.Clear();
    page.Clear();
  }
  void TearDown() override {
    wndlib::SetMainWnd(nullptr);
    SetKitFontSizeProvider(nullptr);
    outer.DestroyWindow();
  }
  // A key pressed on a control that has the focus.
  static void Press(CWnd& ctl, UINT key, bool shift = false) {
    ShiftHeld held(shift);
    ::SetFocus(ctl.m_hWnd);
    ctl.SendMessage(WM_KEYDOWN, key, 1);
  }
};

TEST_F(Controls, TabAndShiftTabLeaveThePageAtItsEnds) {
  struct Case { CWnd* from; bool shift; CWnd* expected; const char* what; } cases[] = {
      {&first, false, &edit, "the next stop of the page"},
      {&first, true, &before, "before the page, not the page's last stop"},
      {&last, true, &list, "the previous stop of the page"},
      {&last, false, &after, "after the page, not the page's first stop"},
  };
  for (const Case& c : cases) {
    Press(*c.from, VK_TAB, c.shift);
    EXPECT_EQ(::GetFocus(), c.expected->m_hWnd) << c.what;
  }
  EXPECT_TRUE(page.keys.empty()) << "Tab is not passed on";
}

TEST_F(Controls, TabControlMovesAmongItsOwnChildrenFirst) {
  ::SetFocus(tabEditA.m_hWnd);
  tab.SendMessage(WM_KEYDOWN, VK_TAB, 1);
  EXPECT_EQ(::GetFocus(), tabEditB.m_hWnd);
  {
    ShiftHeld held(true);
    tab.SendMessage(WM_KEYDOWN, VK_TAB, 1);
  }
  EXPECT_EQ(::GetFocus(), tabEditA.m_hWnd);
  // With its children hidden, the search runs among the page's controls.
  tabEditA.ShowWindow(SW_HIDE);
  tabEditB.ShowWindow(SW_HIDE);
  ::SetFocus(tab.m_hWnd);
  tab.SendMessage(WM_KEYDOWN, VK_TAB, 1);
  EXPECT_EQ(::GetFocus(), ::GetNextDlgTabItem(page.m_hWnd, tab.m_hWnd, FALSE));
  EXPECT_NE(::GetFocus(), tab.m_hWnd);
}

TEST_F(Controls, EscapeGoesToTheParentDeleteToTheMainWindow) {
  CWnd* controls[] = {&first, &tab};
  for (CWnd* ctl : controls) {
    page.Clear();
    outer.Clear();
    Press(*ctl, VK_ESCAPE);
    Press(*ctl, VK_DELETE);
    wintest::Pump();
    ASSERT_EQ(page.keys.size(), 1u);
    EXPECT_EQ(page.keys[0].key, (UINT)VK_ESCAPE);
    EXPECT_EQ(page.keys[0].lParam, 0);
    ASSERT_EQ(outer.commands.size(), 1u);
    EXPECT_EQ(outer.commands[0].first, (WPARAM)kDeleteCommandId);
    EXPECT_EQ(outer.commands[0].second, 0);
  }
  // Other keys keep their own meaning: Down selects the next entry.
  Press(first, VK_DOWN);
  EXPECT_EQ(first.GetCurSel(), 1);
}

TEST_F(Controls, ListWantsTabAndHandsItsKeysToTheParent) {
  EXPECT_TRUE(list.SendMessage(WM_GETDLGCODE) & DLGC_WANTTAB);
  Press(list, VK_DELETE);
  Press(list, 'A');
  wintest::Pump();
  ASSERT_EQ(page.keys.size(), 2u);
  EXPECT_EQ(page.keys[0].key, (UINT)VK_DELETE);
  EXPECT_EQ(page.keys[1].key, (UINT)'A');
}

TEST_F(Controls, ComboFontsFollowTheFontSizeSetting) {
  CMyComboBox unmade;  // fonts exist before any window
  EXPECT_NE(unmade.m_listFont.m_hObject, nullptr);
  EXPECT_NE(unmade.m_controlFont.m_hObject, nullptr);

  LOGFONTW control = FontOf((HFONT)first.m_controlFont.m_hObject), listFont = FontOf((HFONT)first.m_listFont.m_hObject);
  EXPECT_EQ(control.lfHeight, 12);
  EXPECT_STREQ(control.lfFaceName, L"Lucida Sans Typewriter");
  EXPECT_EQ(listFont.lfHeight, 12);
  EXPECT_STREQ(listFont.lfFaceName, L"Verdana");
  EXPECT_EQ((HFONT)first.SendMessage(WM_GETFONT), (HFONT)first.m_controlFont.m_hObject);

  SetKitFontSizeProvider(FontSize160);
  EXPECT_EQ(first.SendMessage(SettingsChangeMessage()), 1);
  EXPECT_EQ(FontOf((HFONT)first.m_controlFont.m_hObject).lfHeight, 16);
  EXPECT_EQ(FontOf((HFONT)first.m_listFont.m_hObject).lfHeight, 16);
  EXPECT_EQ((HFONT)first.SendMessage(WM_GETFONT), (HFONT)first.m_controlFont.m_hObject);
  wintest::Pump();
  EXPECT_EQ(page.zeroSizes, 1) << "the parent lays out again";
}

}  // namespace
