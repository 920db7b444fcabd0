// The window layer: message maps, command routing, reflection, the handle
// map, menus updated through the routing and dialogs from templates.
#include <gtest/gtest.h>

#include <string>

#include "classlib/window/WindowLib.h"
#include "foundation/ui/FileOpDlg.h"
#include "resources/ids/windowkit.h"
#include "tests/window/TestResources.h"
#include "tests/window/WindowHarness.h"

namespace {

// A reflected click and the parent's own handlers.
class ClickButton : public CButton {
  DECLARE_MESSAGE_MAP()
 public:
  // Counts the clicks the button handles itself. A test compares it with the parent's parentClicks
  // to see which side took a notification.
  int reflected = 0;
  void OnClicked() { ++reflected; }
};
BEGIN_MESSAGE_MAP(ClickButton, CButton)
  ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

class TestWnd : public CWnd {
  DECLARE_MESSAGE_MAP()
 public:
  // Tallies the handlers below leave for the tests. The int fields either count calls or, as
  // lastRange and custom do, keep the last value, so a test that reuses one resets it or expects
  // running totals.
  int created = 0, sized = 0, onCmd = 0, offCmd = 0, lastRange = 0, parentClicks = 0, notified = 0, custom = 0;
  int destroyed = 0;
  // Read by OnUpdateOn at each update, so a test can flip it between two messages and see the same
  // command go from refused to routed.
  bool onEnabled = true;
  UINT lastNotifyCode = 0;
  int OnCreate(LPCREATESTRUCTW cs) {
    // The base result is passed on because WM_CREATE decides whether the window survives: -1 would
    // end the creation.
    ++created;
    return CWnd::OnCreate(cs);
  }
  void OnSize(UINT, int, int) { ++sized; }
  void OnDestroy() { ++destroyed; CWnd::OnDestroy(); }
  void OnOn() { ++onCmd; }
  void OnOff() { ++offCmd; }
  void OnUpdateOn(CCmdUI* ui) { ui->Enable(onEnabled); }
  void OnUpdateOff(CCmdUI* ui) { ui->Enable(FALSE); }
  void OnRange(UINT id) { lastRange = (int)id; }
  void OnUpdateSub(CCmdUI* ui) { ui->Enable(FALSE); }
  void OnChildClick() { ++parentClicks; }
  // The value put in *r becomes what SendMessage(WM_NOTIFY) returns to the sender.
  void OnChildNotifyCode(NMHDR* h, LRESULT* r) { ++notified; lastNotifyCode = h->code; *r = 42; }
  // Sum and return value differ on purpose for the test: 2 and 3 give custom 5 and the result 7,
  // so arguments and result are checked apart.
  LRESULT OnCustom(WPARAM w, LPARAM l) { custom = (int)(w + l); return 7; }
};
// Messages without an entry here go on to the map of CWnd. Id 7001 is listed although its button
// reflects the click: only then does a parentClicks of 0 prove that the button took it.
BEGIN_MESSAGE_MAP(TestWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_DESTROY()
  ON_COMMAND(ID_T_CMD_ON, OnOn)
  ON_COMMAND(ID_T_CMD_OFF, OnOff)
  ON_UPDATE_COMMAND_UI(ID_T_CMD_ON, OnUpdateOn)
  ON_UPDATE_COMMAND_UI(ID_T_CMD_OFF, OnUpdateOff)
  ON_COMMAND_RANGE(ID_T_RANGE_FIRST, ID_T_RANGE_LAST, OnRange)
  ON_UPDATE_COMMAND_UI(ID_T_SUB_FIRST, OnUpdateSub)
  ON_BN_CLICKED(7001, OnChildClick)
  ON_BN_CLICKED(7002, OnChildClick)
  ON_NOTIFY(NM_CLICK, 7003, OnChildNotifyCode)
  ON_MESSAGE(WM_APP + 5, OnCustom)
END_MESSAGE_MAP()

TEST(WindowLayer, MessageMapReachesHandlersAndDefault) {
  TestWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, L"t", WS_OVERLAPPEDWINDOW, 10, 10, 200, 150, nullptr, nullptr));
  EXPECT_EQ(w.created, 1);  // WM_CREATE came to the object during creation
  EXPECT_EQ(CWnd::FromHandlePermanent(w.m_hWnd), &w);
  w.SetWindowPos(nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  // A lower bound, since creating the window may bring a WM_SIZE of its own besides the one from
  // the new size.
  EXPECT_GE(w.sized, 1);
  EXPECT_EQ(w.SendMessage(WM_APP + 5, 2, 3), 7);
  EXPECT_EQ(w.custom, 5);
  // Unhandled messages reach the default procedure.
  w.SetWindowText(L"title");
  EXPECT_EQ(CWnd::WindowText(w.m_hWnd), L"title");
  // Kept aside because DestroyWindow clears m_hWnd, and the last check still needs the old handle.
  HWND h = w.m_hWnd;
  w.DestroyWindow();
  EXPECT_EQ(w.destroyed, 1);
  EXPECT_EQ(w.m_hWnd, nullptr);
  EXPECT_FALSE(::IsWindow(h));
}

TEST(WindowLayer, DisabledCommandIsNotRoutedAndRangesDispatch) {
  TestWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, L"t", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr));
  // Menu commands (code 0) and accelerators (code 1) test the update first.
  struct Case { UINT id; WORD code; bool enabled; int on, off; } cases[] = {
      {ID_T_CMD_ON, 0, true, 1, 0}, {ID_T_CMD_ON, 1, true, 2, 0}, {ID_T_CMD_ON, 0, false, 2, 0},
      {ID_T_CMD_OFF, 0, true, 2, 0}, {ID_T_CMD_OFF, 1, true, 2, 0}};
  // on and off are running totals over the rows, so their order matters. onCmd goes 1, 2, then
  // stays 2 when the third row disables the command. The ID_T_CMD_OFF rows stay at 0 whatever
  // enabled says, since OnUpdateOff does not look at it.
  for (const Case& c : cases) {
    w.onEnabled = c.enabled;
    w.SendMessage(WM_COMMAND, MAKEWPARAM(c.id, c.code), 0);
    EXPECT_EQ(w.onCmd, c.on) << c.id;
    EXPECT_EQ(w.offCmd, c.off) << c.id;
  }
  // Both ends and one id between them: the range includes its first and its last id.
  for (UINT id : {ID_T_RANGE_FIRST, ID_T_RANGE_FIRST + 4, ID_T_RANGE_LAST}) {
    w.SendMessage(WM_COMMAND, id, 0);
    EXPECT_EQ(w.lastRange, (int)id);
  }
  // The loop left ID_T_RANGE_LAST here. Cleared, a 0 after the next message shows that the id one
  // past the end reached no handler.
  w.lastRange = 0;
  w.SendMessage(WM_COMMAND, ID_T_RANGE_LAST + 1, 0);
  EXPECT_EQ(w.lastRange, 0);
  // A handler lookup without a call.
  AFX_CMDHANDLERINFO info{};
  EXPECT_TRUE(w.OnCmdMsg(ID_T_CMD_ON, CN_COMMAND, nullptr, &info));
  EXPECT_EQ(info.pTarget, &w);
  // Only the return value counts here, as info still holds the target from the lookup before.
  EXPECT_FALSE(w.OnCmdMsg(ID_T_CMD_NOHANDLER, CN_COMMAND, nullptr, &info));
}

TEST(WindowLayer, ControlNotificationsAreReflectedFirst) {
  TestWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, L"t", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
  ClickButton reflecting;
  ASSERT_TRUE(reflecting.Create(L"r", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 50, 20), &w, 7001));
  CButton plain;
  ASSERT_TRUE(plain.Create(L"p", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(60, 0, 110, 20), &w, 7002));
  reflecting.SendMessage(BM_CLICK);
  EXPECT_EQ(reflecting.reflected, 1);
  EXPECT_EQ(w.parentClicks, 0);  // the control took its own notification
  plain.SendMessage(BM_CLICK);
  EXPECT_EQ(w.parentClicks, 1);
  // WM_NOTIFY reaches the parent's map with the result it set.
  NMHDR hdr{plain.m_hWnd, 7003, (UINT)NM_CLICK};
  // The button named in the header has the id 7002, yet the entry for 7003 must be found: the id
  // carried by the message decides, not the one of the window.
  EXPECT_EQ(w.SendMessage(WM_NOTIFY, 7003, (LPARAM)&hdr), 42);
  EXPECT_EQ(w.notified, 1);
}

TEST(WindowLayer, HandleMapTemporaryAttachAndSubclass) {
  // Made directly through the system, so no library object knows this handle and the permanent map
  // has nothing for it.
  HWND raw = ::CreateWindowExW(0, L"BUTTON", L"raw", WS_OVERLAPPED, 0, 0, 50, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(raw);
  EXPECT_EQ(CWnd::FromHandlePermanent(raw), nullptr);
  CWnd* temp = CWnd::FromHandle(raw);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp, CWnd::FromHandle(raw));  // one per handle until idle
  // The pointer in temp must not be used after this call; only the window itself lives on.
  wndlib::DeleteTempMaps();
  EXPECT_TRUE(::IsWindow(raw));            // dropping a temporary keeps the window

  CWnd attached;
  EXPECT_TRUE(attached.Attach(raw));
  EXPECT_EQ(CWnd::FromHandlePermanent(raw), &attached);
  CWnd other;
  EXPECT_FALSE(other.Attach(raw));  // one object per window
  // Detach gives the window up without destroying it. It has to come before SubclassWindow below,
  // since a handle may belong to one object at a time.
  EXPECT_EQ(attached.Detach(), raw);
  EXPECT_EQ(CWnd::FromHandlePermanent(raw), nullptr);

  ClickButton sub;
  // Read before subclassing, so that the procedure found after UnsubclassWindow can be compared
  // with the original one.
  WNDPROC before = (WNDPROC)::GetWindowLongPtrW(raw, GWLP_WNDPROC);
  ASSERT_TRUE(sub.SubclassWindow(raw));
  EXPECT_NE((WNDPROC)::GetWindowLongPtrW(raw, GWLP_WNDPROC), before);
  EXPECT_EQ(sub.UnsubclassWindow(), raw);
  EXPECT_EQ((WNDPROC)::GetWindowLongPtrW(raw, GWLP_WNDPROC), before);
  ::DestroyWindow(raw);
}

TEST(WindowLayer, PopupMenuItemsFollowTheirUpdateHandlers) {
  TestWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, L"t", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr));
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(IDM_TEST_POPUP));
  CMenu* popup = menu.GetSubMenu(0);
  w.onEnabled = false;
  // Sent by hand, so the items are updated without a menu opening on the screen. The 0 means
  // position 0 and not the window menu.
  w.SendMessage(WM_INITMENUPOPUP, (WPARAM)popup->m_hMenu, 0);
  // The mask is needed because the state holds other flags too, and for an item that opens a
  // submenu also its number of items.
  auto grayed = [&](UINT pos) { return (popup->GetMenuState(pos, MF_BYPOSITION) & MF_GRAYED) != 0; };
  EXPECT_TRUE(grayed(0));   // On: its handler disabled it
  EXPECT_TRUE(grayed(1));   // Off
  EXPECT_TRUE(grayed(2));   // no handler at all
  // TestWnd has no update entry for this id; having a command handler is enough to enable the
  // item, while the item at 2 lacks that as well.
  EXPECT_FALSE(grayed(4));  // the range handler enables it
  // That first item is ID_T_SUB_FIRST, which OnUpdateSub disables regardless of onEnabled.
  EXPECT_TRUE(grayed(5));   // a popup follows its first item
  w.onEnabled = true;
  w.SendMessage(WM_INITMENUPOPUP, (WPARAM)popup->m_hMenu, 0);
  EXPECT_FALSE(grayed(0));
}

TEST(WindowLayer, TemplateFontIsRewrittenKeepingTheItems) {
  DWORD size = 0;
  const DLGTEMPLATE* tpl = wndlib::LoadDialogTemplate(wndlib::ResourceHandle(), MAKEINTRESOURCEW(IDD_TEST_KIT), &size);
  ASSERT_NE(tpl, nullptr);
  wndlib::DialogTemplateFont f = wndlib::GetDialogTemplateFont(tpl, size);
  EXPECT_TRUE(f.present);
  EXPECT_EQ(f.pointSize, 8);
  EXPECT_EQ(f.face, L"MS Sans Serif");
  // The face name has no fixed length and the items after it start on 4-byte boundaries, so a new
  // name can move them. With its end mark the old name takes 28 bytes and the new one 26. The
  // result is therefore a new buffer, and tpl stays as it was.
  std::vector<BYTE> copy = wndlib::SetDialogTemplateFont(tpl, size, L"MS Shell Dlg", 11);
  ASSERT_FALSE(copy.empty());
  wndlib::DialogTemplateFont g = wndlib::GetDialogTemplateFont(copy.data(), copy.size());
  EXPECT_EQ(g.pointSize, 11);
  EXPECT_EQ(g.face, L"MS Shell Dlg");
  // The copy still makes the same dialog.
  CDialog dlg;
  // Creating a real dialog proves that the items were laid out correctly, which reading the font
  // back cannot show.
  ASSERT_TRUE(dlg.CreateIndirect(copy.data(), nullptr));
  EXPECT_NE(::GetDlgItem(dlg.m_hWnd, IDC_T_RADIO_B1), nullptr);
  EXPECT_EQ(CWnd::WindowText(::GetDlgItem(dlg.m_hWnd, IDC_T_AUTO3)), L"Three state");
  dlg.DestroyWindow();

  // size now belongs to this second template and no longer fits tpl.
  const DLGTEMPLATE* plain = wndlib::LoadDialogTemplate(wndlib::ResourceHandle(), MAKEINTRESOURCEW(IDD_TEST_NOFONT), &size);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(wndlib::GetDialogTemplateFont(plain, size).present);
  // Without a font entry there is nothing to rewrite, and an empty vector reports that.
  EXPECT_TRUE(wndlib::SetDialogTemplateFont(plain, size, L"MS Shell Dlg", 8).empty());
  // Cut templates are refused, not read past their end.
  EXPECT_FALSE(wndlib::GetDialogTemplateFont(tpl, 20).present);
}

TEST(WindowLayer, ModalDialogDataExchangeAndLimit) {
  wintest::ModalResponder answer;
  // Queued ahead because DoModal does not return until the dialog has been answered.
  answer.Queue(IDOK);
  CPresetNameDlg dlg(nullptr);
  dlg.m_name = L"first";
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_name, L"first");  // shown, then read back
  // Shown once. The responder sees every dialog of the thread that becomes
  // active, so one that another window's end activates is not counted.
  int shown = 0;
  std::string seen;
  for (const std::wstring& c : answer.seen) {
    // rfind with position 0 matches only at the start of the caption, and the comparison adds 1 or
    // 0.
    shown += c.rfind(L"Save preset as...", 0) == 0;
    seen += std::string(c.begin(), c.end()) + "; ";
  }
  EXPECT_EQ(shown, 1) << seen;
  // The edit takes at most 100 characters.
  CPresetNameDlg limited(nullptr);
  ASSERT_TRUE(limited.Create(IDD_PRESETNAMEDLG, nullptr));
  HWND edit = ::GetDlgItem(limited.m_hWnd, 1214);
  EXPECT_EQ(::SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 100);
  std::wstring longName(150, L'x');
  ::SetWindowTextW(edit, longName.c_str());
  // The edit's limit holds for typing, not for text set by a program, so all 150 characters may be
  // in it. If they are, the exchange has to refuse them.
  if (CWnd::WindowText(edit).size() > 100) {
    EXPECT_FALSE(limited.UpdateData(TRUE));
  }
  std::wstring tooLong(101, L'y');
  // TRUE is the direction from the controls to the members, the one in which lengths are
  // validated. Called directly, the check lets its exception out, whereas UpdateData answers
  // FALSE. 101 is the shortest length over the limit.
  CDataExchange dx(&limited, TRUE);
  EXPECT_ANY_THROW(DDV_MaxChars(&dx, tooLong, 100)) << "a too long name fails the exchange";
  ::SetWindowTextW(edit, L"ok");
  EXPECT_TRUE(limited.UpdateData(TRUE));
  EXPECT_EQ(limited.m_name, L"ok");
  limited.DestroyWindow();
  EXPECT_EQ(CDialog(99999).DoModal(), -1);
}

// Run-time classes: what IsKindOf answers for windows, dialogs and controls,
// including a class of the program's own.
class KindDialog : public CDialog {
  DECLARE_DYNAMIC(KindDialog)
};
// Links the class to CDialog at run time. Without the pair of macros the object would report its
// base class, and the checks for KindDialog would fail.
IMPLEMENT_DYNAMIC(KindDialog, CDialog)

TEST(WindowLayer, RunTimeClassesOfWindowsDialogsAndControls) {
  CComboBox combo;
  KindDialog dialog;
  CPropertyPage page(IDD_TEST_PAGE1);
  CPropertySheet sheet(L"kinds");
  CFormView view(IDD_TEST_GEOMETRY);
  // None of the objects declared above gets a window: the answer comes from the chain of run-time
  // classes. The false rows name classes outside that chain, such as CDialog for a property sheet.
  struct Case { const CObject* object; const CRuntimeClass* cls; bool kind; } cases[] = {
      {&combo, RUNTIME_CLASS(CComboBox), true},
      {&combo, RUNTIME_CLASS(CWnd), true},
      {&combo, RUNTIME_CLASS(CCmdTarget), true},
      {&combo, RUNTIME_CLASS(CListCtrl), false},
      {&combo, RUNTIME_CLASS(CDialog), false},
      {&dialog, RUNTIME_CLASS(KindDialog), true},
      {&dialog, RUNTIME_CLASS(CDialog), true},
      {&dialog, RUNTIME_CLASS(CWnd), true},
      {&dialog, RUNTIME_CLASS(CButton), false},
      {&page, RUNTIME_CLASS(CPropertyPage), true},
      {&page, RUNTIME_CLASS(CDialog), true},
      {&page, RUNTIME_CLASS(CFormView), false},
      {&sheet, RUNTIME_CLASS(CPropertySheet), true},
      {&sheet, RUNTIME_CLASS(CDialog), false},
      {&view, RUNTIME_CLASS(CFormView), true},
      {&view, RUNTIME_CLASS(CPropertyPage), false},
      {CWnd::FromHandle(::GetDesktopWindow()), RUNTIME_CLASS(CWnd), true},
      {CWnd::FromHandle(::GetDesktopWindow()), RUNTIME_CLASS(CDialog), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.object->IsKindOf(c.cls) != FALSE, c.kind) << c.cls->m_lpszClassName;
  EXPECT_STREQ(dialog.GetRuntimeClass()->m_lpszClassName, "KindDialog");
  EXPECT_STREQ(combo.GetRuntimeClass()->m_lpszClassName, "CComboBox");
}

// PreCreateWindow sees the creation parameters first: what it changes is
// what gets made, and a refusal makes no window and ends the object's life.
class ShapedWnd : public CWnd {
 public:
  bool refuse = false;
  int ended = 0;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override {
    if (refuse) return FALSE;
    // Flags are added with |= so that the style the caller asked for, such as WS_POPUP, stays in
    // force.
    cs.style |= WS_VSCROLL;
    cs.dwExStyle |= WS_EX_TOOLWINDOW;
    cs.lpszName = L"shaped";
    return CWnd::PreCreateWindow(cs);  // the library's class when none is named
  }
  // Only counts, as the objects in the test live on the stack and must not be deleted here.
  void PostNcDestroy() override { ++ended; }
};

TEST(WindowLayer, PreCreateWindowShapesOrRefusesTheWindow) {
  ShapedWnd shaped;
  ASSERT_TRUE(shaped.CreateEx(0, nullptr, L"plain", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
  EXPECT_TRUE(shaped.GetStyle() & WS_VSCROLL);
  EXPECT_TRUE(shaped.GetExStyle() & WS_EX_TOOLWINDOW);
  EXPECT_EQ(CWnd::WindowText(shaped.m_hWnd), L"shaped");
  wchar_t cls[64] = {};
  ::GetClassNameW(shaped.m_hWnd, cls, 64);
  EXPECT_EQ(std::wstring(cls).rfind(L"Z4Wnd:", 0), 0u) << cls;
  shaped.DestroyWindow();
  EXPECT_EQ(shaped.ended, 1);

  ShapedWnd refused;
  refused.refuse = true;
  EXPECT_FALSE(refused.CreateEx(0, nullptr, L"never", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
  EXPECT_EQ(refused.m_hWnd, nullptr);
  EXPECT_EQ(refused.ended, 1);
  // The search uses the caller's title because a refusal returns before PreCreateWindow would
  // change it to "shaped".
  EXPECT_EQ(::FindWindowW(nullptr, L"never"), nullptr);
}

// While any wait cursor lives, library windows keep the hourglass on
// WM_SETCURSOR; after the last one they choose their own cursor again.
TEST(WindowLayer, WaitCursorHoldsWhileAnyLives) {
  CWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"cursor", WS_POPUP, 0, 0, 80, 80, nullptr, nullptr));
  // System cursors are shared: loading one again gives the same handle, so comparing handles is
  // enough and neither is destroyed.
  const HCURSOR wait = ::LoadCursorW(nullptr, IDC_WAIT), arrow = ::LoadCursorW(nullptr, IDC_ARROW);
  // Starts from the arrow, so an hourglass afterwards can only come from the window's answer to
  // WM_SETCURSOR. Returns that answer together with the cursor now set.
  auto setCursor = [&] {
    ::SetCursor(arrow);
    LRESULT r = wnd.SendMessage(WM_SETCURSOR, (WPARAM)wnd.m_hWnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return std::pair{r, ::GetCursor()};
  };
  EXPECT_FALSE(CWaitCursor::IsActive());
  {
    CWaitCursor outer;
    EXPECT_EQ(::GetCursor(), wait);
    {
      CWaitCursor inner;
      EXPECT_TRUE(CWaitCursor::IsActive());
    }
    // The inner one ended; the outer one still holds.
    EXPECT_TRUE(CWaitCursor::IsActive());
    auto [handled, cursor] = setCursor();
    // TRUE tells the system that the cursor is settled and nothing further should choose one.
    EXPECT_EQ(handled, TRUE);
    EXPECT_EQ(cursor, wait);
    ::SetCursor(arrow);
    // Something else may change the cursor during the wait; Restore puts the hourglass back
    // without a new CWaitCursor.
    outer.Restore();
    EXPECT_EQ(::GetCursor(), wait);
  }
  EXPECT_FALSE(CWaitCursor::IsActive());
  auto [handled, cursor] = setCursor();
  EXPECT_EQ(cursor, arrow);  // the class cursor again
  (void)handled;
  wnd.DestroyWindow();
}

}  // namespace
