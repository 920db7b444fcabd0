// The arrow editor and the password eye, as windows under Xvfb.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "tests/welddata/view/ViewFixture.h"

namespace {

// The pixels of a window's client area as the screen shows them.
std::vector<COLORREF> Pixels(HWND h, RECT r) {
  std::vector<COLORREF> out;
  HDC dc = GetDC(h);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) out.push_back(GetPixel(dc, x, y));
  ReleaseDC(h, dc);
  return out;
}

}  // namespace

TEST(DynSpin, TheArrowsSnapTypedValuesToTheirStepThenStepWithinTheRange) {
  struct Case {
    const wchar_t* typed;  // null: the key goes first
    UINT key;
    WORD arrow;
    const wchar_t* shown;
    int stored;
  };
  // Gas preflow: stored value = seconds / 0.02.
  const Case cases[] = {
      {L"0.50", 0, SB_LINEUP, L"0.52", 26},
      {L"0.51", 0, SB_LINEUP, L"0.54", 27},  // snapped up to 0.52, then a step
      {L"0.51", 0, SB_LINEDOWN, L"0.50", 25},
      {L"0.50", 0, SB_LINEDOWN, L"0.48", 24},
      {nullptr, VK_HOME, SB_LINEDOWN, nullptr, -1},  // the lowest stays
      {nullptr, VK_END, SB_LINEUP, nullptr, -1},     // so does the top
  };
  EditFixture f;
  ASSERT_GE(f.cell, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : c.key == VK_HOME ? L"Home" : L"End");
    f.Click();
    CDynCtrl* editor = f.view.Editor();
    ASSERT_TRUE(editor);
    HWND container = editor->Outer(), edit = editor->Window();
    // The container: its own arrows, around the edit that fills it.
    ASSERT_NE(container, edit);
    EXPECT_EQ(WindowText(container), L"CONTAINER");
    EXPECT_TRUE(GetWindowLongW(container, GWL_STYLE) & WS_VSCROLL);
    EXPECT_EQ(GetParent(edit), container);
    EXPECT_EQ(GetDlgCtrlID(edit), 1000);
    EXPECT_EQ(GetFocus(), edit);
    if (c.typed) {
      SendMessageW(edit, EM_SETSEL, 0, -1);
      Type(edit, c.typed);
    } else {
      SendMessageW(edit, WM_KEYDOWN, c.key, 0);
    }
    const std::wstring before = WindowText(edit);
    SendMessageW(container, WM_VSCROLL, c.arrow, 0);
    Pump();
    if (c.shown) {
      EXPECT_EQ(WindowText(edit), c.shown);
      EXPECT_EQ(f.view.Sheet().Record()[120], c.stored);  // the sheet follows at once
    } else {
      EXPECT_EQ(WindowText(edit), before);
    }
    // Enter ends it and takes the container with it; the focus stays in the view.
    SendMessageW(edit, WM_CHAR, VK_RETURN, 0);
    Pump();
    EXPECT_FALSE(IsWindow(container));
    EXPECT_FALSE(f.view.Editor());
    EXPECT_EQ(GetFocus(), f.view.m_hWnd);
    if (c.shown) {
      EXPECT_EQ(f.view.Sheet().Record()[120], c.stored);
    }
  }
}

TEST(DynSpin, APressOnTheUpArrowSteps) {
  EditFixture f;
  SetForegroundWindow(f.frame.hwnd);
  f.Click();
  ASSERT_TRUE(f.view.Editor());
  HWND container = f.view.Editor()->Outer(), edit = f.view.Editor()->Window();
  SendMessageW(edit, EM_SETSEL, 0, -1);
  Type(edit, L"0.50");
  RECT wr{};
  GetWindowRect(container, &wr);
  // The up arrow: the top of the bar at the container's right edge.
  const int x = wr.right - GetSystemMetrics(SM_CXVSCROLL) / 2 - 1, y = wr.top + 2;
  SetCursorPos(x, y);
  INPUT press[2]{};
  press[0].type = press[1].type = INPUT_MOUSE;
  press[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  press[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  // Both at once: the press starts the bar's own tracking loop, which runs
  // until the release.
  SendInput(2, press, sizeof(INPUT));
  for (int i = 0; i < 20 && WindowText(edit) == L"0.50"; ++i) {
    Sleep(20);
    Pump();
  }
  ASSERT_TRUE(IsWindow(edit));
  EXPECT_EQ(WindowText(edit), L"0.52");
  EXPECT_EQ(f.view.EditedCell(), f.cell);  // still editing: the press kept the editor
}

TEST(DynEdit, HoldingTheMouseOnTheEyeShowsThePasswordAndReleasingHidesIt) {
  TestFrame frame;
  EditDescriptor d;
  d.type = kEditText;
  d.windowStyle = WS_CHILD | WS_VISIBLE | ES_PASSWORD;
  d.valueFlags = 0;
  d.maxLength = 20;
  d.text = "secret";
  d.rect = {20, 20, 220, 44};
  CDynCtrl editor;
  ASSERT_TRUE(editor.CreateFromDescriptor(frame.hwnd, 999, &d));
  HWND edit = editor.Window();
  EXPECT_EQ(WindowText(edit), L"secret");
  SendMessageW(edit, EM_SETSEL, 0, 0);  // no selection colours in the pictures
  UpdateWindow(edit);
  Pump();
  RECT client{};
  GetClientRect(edit, &client);
  RECT text{client.left, client.top, client.right - client.bottom, client.bottom};
  const POINT eye{client.right - client.bottom / 2, client.bottom / 2};
  EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), '*');
  const std::vector<COLORREF> hidden = Pixels(edit, text);

  SendMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(eye.x, eye.y));
  Pump();
  EXPECT_EQ(GetCapture(), edit);
  EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), 0);
  EXPECT_NE(Pixels(edit, text), hidden);  // the text itself is on the screen

  SendMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(eye.x, eye.y));
  Pump();
  EXPECT_NE(GetCapture(), edit);
  EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), '*');
  EXPECT_EQ(Pixels(edit, text), hidden);
  // A press beside the eye is an ordinary click.
  SendMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, eye.y));
  SendMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(4, eye.y));
  Pump();
  EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), '*');
  editor.Destroy();
  EXPECT_EQ(d.text, "secret");
}
