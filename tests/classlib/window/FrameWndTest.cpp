// The frame's command rules in-process: the pane is asked first, then the
// frame; a command its update handler disables runs from no menu,
// accelerator or tool bar; tool bar states follow the update handlers; and
// accelerators come from the menu's hints.
#include <gtest/gtest.h>

#include "classlib/window/WindowLib.h"
#include "tests/classlib/window/FrameTestIds.h"

namespace {

// Drives a frame with one pane and a tool bar by sending it the messages that a menu, a key or a
// button would produce. The handlers in pane and frame raise numbers in one Counts object that
// both point to, so the number that moved tells who ran the command. The fixture builds new
// windows for each of its tests, and Press plays the message loop for a single key. The
// accelerator hint test at the end needs no window and checks the parser alone.
struct Counts {
  int guarded = 0, paneShared = 0, frameShared = 0, frameOnly = 0, deletes = 0, undos = 0;
};

class CTestPane : public CWnd {
  DECLARE_MESSAGE_MAP()
 public:
  // SetUp sets this before any window exists; the handlers use it without a null check.
  Counts* counts = nullptr;
  // The tests flip this to make the update handler enable or disable ID_GUARDED.
  bool guardedEnabled = true;
  void OnGuarded() { counts->guarded++; }
  void OnUpdateGuarded(CCmdUI* ui) { ui->Enable(guardedEnabled); }
  // The frame handles the same id, so its own count staying at 0 shows that routing stops at the
  // first handler found.
  void OnShared() { counts->paneShared++; }
};
BEGIN_MESSAGE_MAP(CTestPane, CWnd)
ON_COMMAND(ID_GUARDED, OnGuarded)
ON_UPDATE_COMMAND_UI(ID_GUARDED, OnUpdateGuarded)
ON_COMMAND(ID_SHARED, OnShared)
END_MESSAGE_MAP()

class CTestFrame : public CFrameWnd {
  DECLARE_MESSAGE_MAP()
 public:
  Counts* counts = nullptr;
  void OnShared() { counts->frameShared++; }
  void OnFrameOnly() { counts->frameOnly++; }
  void OnDeleteItem() { counts->deletes++; }
  void OnUndoItem() { counts->undos++; }
};
// ID_UNHANDLED is in neither this map nor the pane's, and the tool bar test relies on that for its
// grey button.
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_COMMAND(ID_SHARED, OnShared)
ON_COMMAND(ID_FRAME_ONLY, OnFrameOnly)
ON_COMMAND(ID_DELETE_ITEM, OnDeleteItem)
ON_COMMAND(ID_UNDO_ITEM, OnUndoItem)
END_MESSAGE_MAP()

class FrameWnd : public ::testing::Test {
 protected:
  void SetUp() override {
    frame.counts = &counts;
    pane.counts = &counts;
    // The frame comes first because the pane and the tool bar need its window as their parent.
    ASSERT_TRUE(frame.LoadFrame(IDR_TEST_FRAME));
    RECT r{0, 0, 0, 0};
    // The empty rectangle is enough, because the frame's layout gives the pane its size and place.
    ASSERT_TRUE(pane.CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE, r, &frame, CFrameWnd::kPaneId));
    ASSERT_TRUE(bar.CreateEx(&frame));
    const CToolBar::Button buttons[] = {{ID_GUARDED, 0, BTNS_BUTTON, L"Guarded"},
                                        {0, 0, BTNS_SEP, nullptr},
                                        {ID_UNHANDLED, 1, BTNS_BUTTON, L"Unhandled"}};
    // The count of 3 includes the separator.
    ASSERT_TRUE(bar.SetButtons(buttons, 3));
    frame.SetWindowPos(nullptr, 0, 0, 500, 300, SWP_NOZORDER | SWP_SHOWWINDOW);
  }
  void TearDown() override {
    // The key table belongs to the thread and outlives the fixture, so a key left down would reach
    // the next test.
    SetKeys({});
    // The handle is null when LoadFrame failed, as TearDown runs even after a failed SetUp.
    // Destroying the frame also destroys its child windows.
    if (frame.m_hWnd) frame.DestroyWindow();
  }
  static void SetKeys(std::initializer_list<BYTE> down) {
    BYTE keys[256] = {};
    // The high bit of an entry means that the key is down. Keys not listed stay 0, so each call
    // replaces the whole state instead of adding to it.
    for (BYTE k : down) keys[k] = 0x80;
    SetKeyboardState(keys);
  }
  // A key press as the message loop hands it to the frame.
  bool Press(std::initializer_list<BYTE> modifiers, WORD key, HWND to = nullptr) {
    SetKeys(modifiers);
    MSG msg{to ? to : frame.m_hWnd, WM_KEYDOWN, key, 1, 0, {}};
    bool taken = wndlib::PreTranslateForThread(&msg, &frame) != FALSE;
    // What the frame leaves goes to the window, as the message loop does.
    if (!taken) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    SetKeys({});
    return taken;
  }
  Counts counts;
  CTestFrame frame;
  CTestPane pane;
  CToolBar bar;
};

TEST_F(FrameWnd, DisabledCommandRunsFromNoSource) {
  enum Source { kMenu, kAccelerator, kToolBar };
  struct Case {
    Source source;
    bool enabled;
    int runs;
  } cases[] = {
      {kMenu, true, 1},  {kAccelerator, true, 1},  {kToolBar, true, 1},
      {kMenu, false, 0}, {kAccelerator, false, 0}, {kToolBar, false, 0},
  };
  for (const Case& c : cases) {
    // The values are reset in place, since frame and pane hold pointers to this same object.
    counts = {};
    pane.guardedEnabled = c.enabled;
    switch (c.source) {
      case kMenu:
        // A menu command has 0 in the high word and no window in lParam.
        frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_GUARDED, 0), 0);
        break;
      case kAccelerator:
        Press({VK_CONTROL}, 'G');
        break;
      case kToolBar:
        // BN_CLICKED is 0 as well, so the tool bar's handle in lParam is what sets this message
        // apart from the menu's.
        frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_GUARDED, BN_CLICKED), (LPARAM)bar.m_hWnd);
        break;
    }
    EXPECT_EQ(counts.guarded, c.runs) << "source " << c.source << " enabled " << c.enabled;
  }
}

TEST_F(FrameWnd, PaneIsAskedBeforeTheFrame) {
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_SHARED, 0), 0);
  EXPECT_EQ(counts.paneShared, 1);
  EXPECT_EQ(counts.frameShared, 0);
  // The pane has no handler for ID_FRAME_ONLY, so the command passes it by and reaches the frame.
  EXPECT_TRUE(Press({VK_SHIFT}, VK_F7));
  EXPECT_EQ(counts.frameOnly, 1);
  EXPECT_FALSE(Press({}, 'G'));  // Ctrl+G without Ctrl is no accelerator
  EXPECT_EQ(counts.guarded, 0);
}

TEST_F(FrameWnd, EditorKeysStayInTheFocusedEditor) {
  HWND edit = CreateWindowExW(0, L"EDIT", L"Spare", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 100, 20,
                              pane.m_hWnd, nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  SetFocus(edit);
  // The rest means nothing unless the editor has the focus, so the test stops here if it was not
  // given.
  ASSERT_EQ(GetFocus(), edit);
  auto text = [&] {
    wchar_t t[32] = {};
    GetWindowTextW(edit, t, 32);
    return std::wstring(t);
  };
  // Delete removes the character after the caret, not the frame's item.
  SendMessageW(edit, EM_SETSEL, 0, 0);
  SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
  // FALSE means that the frame declined the key; Press then dispatched it, and the edit control
  // did the deleting.
  EXPECT_FALSE(Press({}, VK_DELETE, edit));
  EXPECT_EQ(text(), L"pare");
  EXPECT_EQ(counts.deletes, 0);
  // Ctrl+Z is left to the editor (which undoes by its own rules).
  EXPECT_FALSE(Press({VK_CONTROL}, 'Z', edit));
  EXPECT_EQ(counts.undos, 0);
  // Other accelerators still reach the frame from the editor.
  EXPECT_TRUE(Press({VK_SHIFT}, VK_F7, edit));
  EXPECT_EQ(counts.frameOnly, 1);
  // Outside an editor the keys are the frame's commands.
  SetFocus(pane.m_hWnd);
  // The same two keys now count as taken, because the focus and the message's window are the pane
  // and no longer an editor.
  EXPECT_TRUE(Press({}, VK_DELETE, pane.m_hWnd));
  EXPECT_TRUE(Press({VK_CONTROL}, 'Z', pane.m_hWnd));
  EXPECT_EQ(counts.deletes, 1);
  EXPECT_EQ(counts.undos, 1);
  DestroyWindow(edit);
}

TEST_F(FrameWnd, ToolBarStatesFollowTheUpdateHandlers) {
  // Going from disabled to enabled makes the second round fail if the button merely keeps its
  // earlier state.
  for (bool enabled : {false, true}) {
    pane.guardedEnabled = enabled;
    // No idle loop runs here, so the update message is sent by hand. TRUE in wParam asks for
    // commands without a handler to be disabled.
    bar.SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_EQ((bar.SendMessage(TB_GETSTATE, ID_GUARDED) & TBSTATE_ENABLED) != 0, enabled);
    // A button whose command nobody handles is greyed.
    EXPECT_EQ(bar.SendMessage(TB_GETSTATE, ID_UNHANDLED) & TBSTATE_ENABLED, 0);
  }
}

TEST_F(FrameWnd, BarsAtTheEdgesAndThePaneBetween) {
  CWnd status;
  RECT r{0, 0, 0, 0};
  ASSERT_TRUE(
      status.CreateEx(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, r, &frame, CFrameWnd::kStatusBarId));
  frame.RecalcLayout();
  RECT client, tool, pan, stat;
  frame.GetClientRect(&client);
  // Window rectangles come in screen coordinates; converting them to the frame's client area lets
  // them be compared with each other and with the client rectangle.
  auto inFrame = [&](CWnd& w, RECT& out) {
    w.GetWindowRect(&out);
    frame.ScreenToClient(&out);
  };
  inFrame(bar, tool);
  inFrame(pane, pan);
  inFrame(status, stat);
  EXPECT_EQ(tool.top, 0);
  // Equal edges mean neither gap nor overlap: tool bar, pane and status bar together fill the
  // client height.
  EXPECT_EQ(pan.top, tool.bottom);
  EXPECT_EQ(pan.bottom, stat.top);
  EXPECT_EQ(stat.bottom, client.bottom);
  EXPECT_EQ(pan.right - pan.left, client.right);
  // No RecalcLayout follows, so ShowControlBar itself must lay the frame out again for the pane to
  // move up to 0.
  frame.ShowControlBar(&bar, FALSE);
  inFrame(pane, pan);
  EXPECT_EQ(pan.top, 0);
}

// One hint can give several accelerators: in "Ctrl++" the last plus is the key, found both on the
// main keys and on the number pad. A hint without a key, with an unknown modifier or with a
// function key past F24 gives an empty list.
TEST(MenuAccelerators, HintsGiveKeys) {
  struct Case {
    const wchar_t* hint;
    BYTE mods;
    std::vector<WORD> keys;
  } cases[] = {
      {L"Ctrl+R", FCONTROL, {'R'}},
      {L"Ctrl+Alt+C", FCONTROL | FALT, {'C'}},
      {L"Shift+F5", FSHIFT, {VK_F5}},
      {L"F12", 0, {VK_F12}},
      {L"Del", 0, {VK_DELETE}},
      {L"Ins", 0, {VK_INSERT}},
      {L"Alt+0", FALT, {'0'}},
      {L"Ctrl++", FCONTROL, {VK_OEM_PLUS, VK_ADD}},
      {L"Ctrl+-", FCONTROL, {VK_OEM_MINUS, VK_SUBTRACT}},
      {L"Ctrl+", FCONTROL, {}},
      {L"F25", 0, {}},
      {L"Hyper+Q", 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<ACCEL> got = wndlib::ParseAcceleratorHint(c.hint, 7);
    // The sizes must match before the loop, which indexes the expected keys by the number of
    // results.
    ASSERT_EQ(got.size(), c.keys.size()) << testing::PrintToString(std::wstring(c.hint));
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].key, c.keys[i]);
      // FVIRTKEY is expected even for letters, whose virtual key codes equal their capital
      // characters; without it Windows would match typed characters instead.
      EXPECT_EQ(got[i].fVirt, BYTE(FVIRTKEY | c.mods));
      EXPECT_EQ(got[i].cmd, 7);
    }
  }
}

}  // namespace
