// The custom-drawn dialog and buttons: colours on real pixels, click cycles,
// radio groups and the template font.
#include <gtest/gtest.h>

#include "foundation/ui/DrawHelpers.h"
#include "foundation/ui/Z4xDialog.h"
#include "tests/support/TestPaths.h"
#include "tests/window/TestResources.h"
#include "tests/window/WindowHarness.h"

namespace {

// Checks the pure colour, rounding and font helpers without a window, so the numbers here pin down
// how each one rounds and clamps.
TEST(DialogKit, ColourHelpers) {
  EXPECT_EQ(ScaleColorPercent(RGB(192, 192, 192), 110), RGB(211, 211, 211));
  // Each channel is clamped on its own: 250 doubled would be 500 and stops at 255, while 10 and
  // 100 become 20 and 200.
  EXPECT_EQ(ScaleColorPercent(RGB(250, 10, 100), 200), RGB(255, 20, 200));
  // Products are cut, not rounded: 192 * 0.66 = 126.72 gives 126 and 192 * 0.88 = 168.96 gives
  // 168. Rounding here would shift the focus colours expected further down.
  EXPECT_EQ(ScaleColorChannels(RGB(192, 192, 192), 0.66, 0.88, 1.1), RGB(126, 168, 211));
  EXPECT_EQ(ScaleColorChannels(RGB(250, 250, 250), 1.5, 0.0, 1.02), RGB(255, 0, 255));
  // Both dimming results lie halfway between the channel and 128: (0 + 128) / 2 = 64 and (192 +
  // 128) / 2 = 160.
  EXPECT_EQ(DimColor(RGB(0, 0, 0)), RGB(64, 64, 64));
  EXPECT_EQ(DimColor(RGB(192, 192, 192)), RGB(160, 160, 160));
  EXPECT_EQ(SwapRedBlue(RGB(1, 2, 3)), RGB(3, 2, 1));
  // A COLORREF keeps red in its lowest byte, so the HTML value needs red moved to the top.
  EXPECT_EQ(ColorToHtml(RGB(0x12, 0x34, 0x56)), 0x123456u);
  EXPECT_EQ(RoundHalfAway(2.5), 3);
  // Adding 0.5 and taking the floor would give -2 here; halves have to go away from zero on both
  // sides.
  EXPECT_EQ(RoundHalfAway(-2.5), -3);
  EXPECT_EQ(ScaledTemplatePointSize(8, 1.0), 8);
  EXPECT_EQ(ScaledTemplatePointSize(9, 1.5), 14);  // 13.5 rounds away from zero
  CFont f;
  // The size is in tenths, so 125 gives a height of 12. The face name must be cut because LOGFONTW
  // holds 32 characters with the terminating null.
  ASSERT_TRUE(CreateSizedFont(f, 125, L"A face name that is longer than thirty-one characters", TRUE));
  LOGFONTW lf{};
  f.GetLogFont(&lf);
  EXPECT_EQ(lf.lfHeight, 12);
  EXPECT_EQ(lf.lfWeight, 600);
  EXPECT_EQ(wcslen(lf.lfFaceName), 31u);
}

TEST(DialogKit, PushButtonColoursByState) {
  // Button 1002 keeps its own face even when it is focused, pressed and disabled at once. With
  // focus and default together, the focus factors apply first: 192 becomes (126, 168, 211), then
  // 0.9, 0.95 and 1.05 give (113, 159, 221). The other order would cut green to 160 instead of
  // 159.
  struct Case { UINT id; bool def, focus, sel, dis; COLORREF face, text; } cases[] = {
      {1002, false, true, true, true, RGB(120, 160, 200), RGB(48, 48, 48)},
      {5, false, false, false, false, RGB(192, 192, 192), RGB(0, 0, 0)},
      {5, false, false, false, true, RGB(160, 160, 160), RGB(64, 64, 64)},
      {5, false, false, true, false, RGB(211, 211, 211), RGB(0, 0, 0)},
      {5, false, true, false, false, RGB(126, 168, 211), RGB(0, 0, 0)},
      {5, true, true, false, false, RGB(113, 159, 221), RGB(0, 0, 0)},
      {5, true, false, false, false, RGB(172, 182, 201), RGB(0, 0, 0)},
  };
  for (const Case& c : cases) {
    COLORREF face, text;
    CZ4xBtn::PushColors(c.id, c.def, c.focus, c.sel, c.dis, &face, &text);
    EXPECT_EQ(face, c.face) << c.id << c.def << c.focus << c.sel << c.dis;
    EXPECT_EQ(text, c.text);
  }
  // DT_VCENTER takes effect only together with DT_SINGLELINE, so wrapped text goes to the top
  // instead.
  EXPECT_EQ(CZ4xBtn::TextFormat(BS_PUSHBUTTON), UINT(DT_NOCLIP | DT_CENTER | DT_VCENTER | DT_SINGLELINE));
  EXPECT_EQ(CZ4xBtn::TextFormat(BS_AUTOCHECKBOX | BS_MULTILINE), UINT(DT_NOCLIP | DT_LEFT | DT_TOP | DT_WORDBREAK));
  EXPECT_EQ(CZ4xBtn::TextFormat(BS_PUSHBUTTON | BS_RIGHT | BS_BOTTOM), UINT(DT_NOCLIP | DT_RIGHT | DT_BOTTOM | DT_SINGLELINE));
}

// The kit dialog, modeless, with every button of the kit's kinds.
class KitDialog : public CZ4xDialog {
 public:
  KitDialog() : CZ4xDialog(IDD_TEST_KIT) {}
  // Owns the wrappers made in OnInitDialog. The wrapper for the title button is not among them;
  // the base class keeps that one.
  std::vector<std::unique_ptr<CZ4xBtn>> extra;
  BOOL OnInitDialog() override {
    CZ4xDialog::OnInitDialog();
    for (int id : {IDC_T_PUSH, IDC_T_DEFPUSH, IDC_T_DISABLED, IDC_T_AUTOCHECK, IDC_T_AUTO3, IDC_T_RADIO_A1,
                   IDC_T_RADIO_A2, IDC_T_RADIO_A3, IDC_T_RADIO_B1}) {
      HWND h = ::GetDlgItem(m_hWnd, id);
      // The wrapper is built while the control still has its real type. The next statement
      // overwrites the low four style bits with BS_OWNERDRAW, after which the window no longer
      // tells a check box from a radio button.
      extra.push_back(std::make_unique<CZ4xBtn>(h));
      ::SetWindowLongPtrW(h, GWL_STYLE, (::GetWindowLongPtrW(h, GWL_STYLE) & ~0x0F) | BS_OWNERDRAW);
    }
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_T_DISABLED), FALSE);
    return TRUE;
  }
  // The cast is unchecked, so the id must belong to a control that already has a CZ4xBtn attached.
  CZ4xBtn* Btn(int id) { return static_cast<CZ4xBtn*>(CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, id))); }
  // Sends the notification a real click would cause, without mouse input. Because it is sent and
  // not posted, the new check state can be read as soon as this returns.
  void Click(int id) { SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(m_hWnd, id)); }
  void OnDestroyForTest() { extra.clear(); }
};

struct KitFixture : ::testing::Test {
  KitDialog dlg;
  void SetUp() override {
    ASSERT_TRUE(dlg.Create(IDD_TEST_KIT, nullptr));
    dlg.SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dlg.ShowWindow(SW_SHOW);
    dlg.UpdateWindow();
    wintest::Pump(100);
  }
  // The wrappers let go of their windows before they are freed, and the windows are destroyed
  // last, so that no message reaches a deleted object.
  void TearDown() override {
    for (auto& b : dlg.extra) b->UnsubclassWindow();
    dlg.extra.clear();
    dlg.DestroyWindow();
  }
  // Dark pixels in the glyph box (the left square of the button).
  int DarkInGlyphBox(int id) {
    HWND h = ::GetDlgItem(dlg.m_hWnd, id);
    ::RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    wintest::Pump(20);
    wintest::Pixels p = wintest::CaptureClient(h);
    int box = dlg.Btn(id)->GlyphSize();
    // A zero box would make the count 0 for the wrong reason, which matters to the test that
    // expects no glyph.
    EXPECT_GT(box, 8);
    int dark = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < box && x < p.width; ++x)
        if (GetGValue(p.At(x, y)) < 128) ++dark;
    return dark;
  }
  // Samples one pixel in from the left and bottom edges, away from the centred caption, to read
  // the face colour.
  COLORREF Corner(int id) {
    HWND h = ::GetDlgItem(dlg.m_hWnd, id);
    ::RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    wintest::Pump(20);
    wintest::Pixels p = wintest::CaptureClient(h);
    return p.At(1, p.height - 2);
  }
};

TEST_F(KitFixture, ButtonsAreDrawnWithTheKitColours) {
  // The base class wraps the title button alone; the other buttons come from the test dialog.
  EXPECT_EQ(dlg.Buttons().size(), 1u);
  EXPECT_EQ(Corner(1002), RGB(120, 160, 200));
  EXPECT_EQ(Corner(IDC_T_DISABLED), RGB(160, 160, 160));
  // A control of an inactive window does not take the focus.
  ::SetForegroundWindow(dlg.m_hWnd);
  ::SetFocus(::GetDlgItem(dlg.m_hWnd, IDC_T_PUSH));
  EXPECT_EQ(Corner(IDC_T_PUSH), RGB(126, 168, 211));
  ::SendDlgItemMessageW(dlg.m_hWnd, IDC_T_PUSH, BM_SETSTATE, TRUE, 0);
  // The button still has the focus here, so this also shows that the pressed colour wins over the
  // focus tint.
  EXPECT_EQ(Corner(IDC_T_PUSH), RGB(211, 211, 211));
  ::SendDlgItemMessageW(dlg.m_hWnd, IDC_T_PUSH, BM_SETSTATE, FALSE, 0);
  ::SetFocus(::GetDlgItem(dlg.m_hWnd, IDC_T_AUTOCHECK));
  EXPECT_EQ(Corner(IDC_T_PUSH), RGB(192, 192, 192));
  // Not focused, so only the default-button factors apply, giving (172, 182, 201).
  EXPECT_EQ(Corner(IDC_T_DEFPUSH), ScaleColorChannels(RGB(192, 192, 192), 0.9, 0.95, 1.05));
  // Check boxes: the face right of the glyph box, the glyph inside it.
  HWND check = ::GetDlgItem(dlg.m_hWnd, IDC_T_AUTO3);
  ::RedrawWindow(check, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  wintest::Pump(20);
  wintest::Pixels p = wintest::CaptureClient(check);
  EXPECT_EQ(p.At(p.width - 2, p.height - 2), RGB(232, 232, 232));
  EXPECT_GT(DarkInGlyphBox(IDC_T_AUTO3), 0);  // the program's glyph
  // The dialog's own font for the title button: Verdana, semi-bold, in pixels.
  LOGFONTW lf{};
  dlg.DialogFont().GetLogFont(&lf);
  EXPECT_STREQ(lf.lfFaceName, L"Verdana");
  EXPECT_EQ(lf.lfWeight, 600);
  HDC dc = ::GetDC(dlg.m_hWnd);
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  ::ReleaseDC(dlg.m_hWnd, dc);
  EXPECT_EQ(lf.lfHeight, KitDialogFontHeight(tm.tmHeight, 1.0));
  EXPECT_GT(lf.lfHeight, 10);  // a readable size, not a tenth of it
}

// The glyphs from the program's SVG resources, drawn at the text height.
TEST_F(KitFixture, GlyphsShowEachCheckState) {
  // A state of -1 ends a row early. The three-state row runs 0, 2, 1 because that is the order of
  // growing ink.
  struct Case { int id; int states[3]; } cases[] = {
      {IDC_T_AUTOCHECK, {0, 1, -1}},   // blank box, checked box
      {IDC_T_AUTO3, {0, 2, 1}},        // blank box, indeterminate, checked
      {IDC_T_RADIO_A1, {0, 1, -1}},    // ring, marked ring
  };
  for (const Case& c : cases) {
    // Starting from 0 makes even the unchecked state prove that its outline was drawn.
    int previous = 0;
    for (int state : c.states) {
      if (state < 0) break;
      dlg.Btn(c.id)->SetCheckState(state);
      int dark = DarkInGlyphBox(c.id);
      EXPECT_GT(dark, previous) << c.id << " state " << state << ": each state adds ink to the glyph";
      previous = dark;
    }
  }
  // A radio button in any other state draws no glyph at all.
  dlg.Btn(IDC_T_RADIO_A2)->SetCheckState(5);
  EXPECT_EQ(DarkInGlyphBox(IDC_T_RADIO_A2), 0);
  // For the screenshot: one of each kind set.
  dlg.Btn(IDC_T_RADIO_A2)->SetCheckState(0);
  dlg.Btn(IDC_T_AUTOCHECK)->SetCheckState(1);
  dlg.Btn(IDC_T_AUTO3)->SetCheckState(2);
  dlg.Btn(IDC_T_RADIO_A1)->SetCheckState(1);
  dlg.Btn(IDC_T_RADIO_B1)->SetCheckState(1);
  dlg.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
  wintest::Pump(50);
  wintest::SavePng(wintest::CaptureWindow(dlg.m_hWnd), z4test::BinaryPath("test-results/kit-dialog.png"));
}

TEST_F(KitFixture, ClickCyclesByButtonType) {
  // The check box starts at 2, a state outside its two-state cycle, and the first click takes it
  // to 1. The three-state box runs 0, 2, 1, 0, and a push button follows the same cycle.
  struct Case { int id; int start; int expect[3]; } cases[] = {
      {IDC_T_AUTOCHECK, 2, {1, 0, 1}},
      {IDC_T_AUTO3, 0, {2, 1, 0}},
      {IDC_T_PUSH, 0, {2, 1, 0}},
  };
  for (const Case& c : cases) {
    dlg.Btn(c.id)->SetCheckState(c.start);
    for (int i = 0; i < 3; ++i) {
      dlg.Click(c.id);
      EXPECT_EQ(dlg.Btn(c.id)->GetCheckState(), c.expect[i]) << c.id << " click " << i;
    }
  }
}

TEST_F(KitFixture, RadioClickClearsItsGroupOnly) {
  // A1 and A3 are both set, which clicks alone would not produce, so the click on A2 must clear
  // the buttons before and after it.
  dlg.Btn(IDC_T_RADIO_A1)->SetCheckState(1);
  dlg.Btn(IDC_T_RADIO_A3)->SetCheckState(1);
  dlg.Btn(IDC_T_RADIO_B1)->SetCheckState(1);
  dlg.Click(IDC_T_RADIO_A2);
  EXPECT_EQ(dlg.Btn(IDC_T_RADIO_A1)->GetCheckState(), 0);
  EXPECT_EQ(dlg.Btn(IDC_T_RADIO_A2)->GetCheckState(), 1);
  EXPECT_EQ(dlg.Btn(IDC_T_RADIO_A3)->GetCheckState(), 0);
  EXPECT_EQ(dlg.Btn(IDC_T_RADIO_B1)->GetCheckState(), 1) << "the next group keeps its button";
  // The first of a group does not clear the group before it.
  dlg.Click(IDC_T_RADIO_B1);
  // A second click must leave a radio button set instead of toggling it off.
  dlg.Click(IDC_T_RADIO_B1);
  EXPECT_EQ(dlg.Btn(IDC_T_RADIO_B1)->GetCheckState(), 1);
  EXPECT_EQ(dlg.Btn(IDC_T_RADIO_A2)->GetCheckState(), 1);
  dlg.Click(IDC_T_RADIO_A1);
  EXPECT_EQ(dlg.Btn(IDC_T_RADIO_A2)->GetCheckState(), 0);
  EXPECT_EQ(dlg.Btn(IDC_T_RADIO_B1)->GetCheckState(), 1);
}

// DoModal through the kit: reads the fonts back, then closes.
class FontProbe : public CZ4xDialog {
 public:
  explicit FontProbe(UINT id) : CZ4xDialog(id) {}
  // Copied while the dialog is open, since its window is gone once DoModal returns.
  LOGFONTW font{};
  size_t buttons = 0;
  BOOL OnInitDialog() override {
    CZ4xDialog::OnInitDialog();
    ::GetObjectW((HFONT)SendMessage(WM_GETFONT), sizeof(font), &font);
    buttons = Buttons().size();
    // Posted, not sent, so that OnInitDialog finishes first and the modal loop then handles the
    // cancel.
    PostMessage(WM_COMMAND, IDCANCEL);
    return TRUE;
  }
};

// Uses the screen's own resolution, as the expected height depends on it: 8 points at 96 dpi are
// 10.67, which MulDiv rounds to 11.
int PointsToPixels(int pt) {
  HDC dc = ::GetDC(nullptr);
  int px = ::MulDiv(pt, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
  ::ReleaseDC(nullptr, dc);
  return px;
}

TEST(DialogKit, ModalTemplateFontIsShellDlgAtTheScaledSize) {
  for (double scale : {1.0, 1.5}) {
    // The scale has to be set before the dialog is created, because the template font size is
    // derived from it. At 1.5, 8 points become 12.
    SetUiScale(scale);
    FontProbe dlg(IDD_TEST_KIT);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_STREQ(dlg.font.lfFaceName, L"MS Shell Dlg");
    // A negative lfHeight means character height without internal leading, which is the measure
    // that point sizes use.
    EXPECT_EQ(-dlg.font.lfHeight, PointsToPixels(ScaledTemplatePointSize(8, scale)));
  }
  // The scale is global, so it goes back to 1.0 for whatever runs next.
  SetUiScale(1.0);
  FontProbe two(IDD_TEST_TWOTITLES);
  EXPECT_EQ(two.DoModal(), IDCANCEL);
  EXPECT_EQ(two.buttons, 1u) << "only the first title button becomes a kit button";
  FontProbe none(IDD_TEST_NOFONT);
  EXPECT_EQ(none.DoModal(), IDCANCEL);
  // A template id that does not exist must be reported as -1 instead of opening anything.
  EXPECT_EQ(CZ4xDialog(99999).DoModal(), -1);
}

}  // namespace
