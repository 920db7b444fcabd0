// The measurement diagram: its output bitmap and screen bitmap against
// positions computed from its layout, and its mouse and keyboard input.
#include <windows.h>

#include <gtest/gtest.h>
#include <objidl.h>
#include <gdiplus.h>

#include "tests/workspace/views/win/MeasureFixtures.h"
#include "workspace/views/measure/MeasureChannels.h"
#include "workspace/views/win/MessView.h"
#include "workspace/views/win/MeasureWnd.h"

using namespace measure;

namespace {
using GdiPlus = GdiPlusSession;

void SetKey(int vk, bool down) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[vk] = down ? 0x80 : 0;
  SetKeyboardState(keys);
}
}  // namespace

class MessViewTest : public testing::Test {
 protected:
  GdiPlus gdiplus;
};

TEST_F(MessViewTest, OutputBitmapAtTheLayoutsPositions) {
  CMessView view;
  auto rec = SeamRecord();
  ASSERT_TRUE(view.SetRecord(rec.data(), rec.size()));
  HBITMAP bmp = view.RenderBitmap(120);
  ASSERT_NE(bmp, nullptr);
  wintest::Pixels p = BitmapPixels(bmp);
  DeleteObject(bmp);
  const Geometry& g = view.OutputLayout();
  EXPECT_GE(p.width, 1024);
  EXPECT_GE(p.height, 768);
  EXPECT_EQ(p.width, g.totalWidth);
  EXPECT_EQ(p.height, g.totalHeight);
  // Output background and plot black.
  EXPECT_EQ(p.At(1, 1), RGB(0, 0, 0));
  EXPECT_EQ(p.At(g.plot.right - 2, g.plot.top + 2), RGB(0, 0, 0));
  // Phase bars and event bars at x origin + i x scale, in their colours.
  for (uint32_t i : {0u, 9u, 10u, 29u, 30u, 39u}) {
    int phase = i < 10 ? 0 : i < 30 ? 1 : 2;
    int x = g.xOrigin + int(i) * g.xs + g.xs / 2;
    EXPECT_EQ(p.At(x, g.PhaseRowTop(phase) + 2), PhaseColour(phase)) << i;
    EXPECT_NE(p.At(x, g.PhaseRowTop((phase + 1) % 3) + 2), PhaseColour((phase + 1) % 3)) << i;
  }
  EXPECT_EQ(p.At(g.xOrigin + 6 * g.xs + 1, g.EventRowTop(0) + 2), EventColour(0));
  EXPECT_EQ(p.At(g.xOrigin + 8 * g.xs + 1, g.EventRowTop(0) + 2), RGB(0, 0, 0));
  EXPECT_EQ(p.At(g.xOrigin + 22 * g.xs + 1, g.EventRowTop(5) + 2), EventColour(5));
  // The y axis in pen A; the first grid line over the data in pen B.
  EXPECT_EQ(p.At(g.xOrigin, (g.yTop + g.yBottom) / 2 + 1), RGB(0, 96, 0));
  int step = YTickStep(g.ys, g.tmH);
  int gridY = g.yBottom - step, grid = 0;
  for (int x = g.xOrigin + 1; x < g.xOrigin + g.dataWidth - 1; ++x) grid += p.At(x, gridY) == RGB(0, 64, 0);
  EXPECT_GT(grid, g.dataWidth / 2);
  // The flat voltage on y bottom - 100 x y scale (one pixel down), near 0.8 x its colour.
  COLORREF blended = RGB(64 * 204 / 255, 164 * 204 / 255, 255 * 204 / 255);
  int found = 0;
  for (int x = g.xOrigin + 4 * g.xs; x < g.xOrigin + 36 * g.xs; x += g.xs) {
    bool hit = false;
    for (int y = g.ValueY(100) - 1; y <= g.ValueY(100) + 3; ++y) hit |= Near(p.At(x, y), blended, 40);
    found += hit;
  }
  EXPECT_EQ(found, 32);
}

TEST_F(MessViewTest, HiddenChannelsAreAbsentAndTheCursorColumnIsInvertedOnOutput) {
  CMessView view;
  auto rec = SeamRecord();
  ASSERT_TRUE(view.SetRecord(rec.data(), rec.size()));
  HBITMAP plain = view.RenderBitmap(120);
  view.SetChannelVisible(0, false);
  HBITMAP hidden = view.RenderBitmap(120);
  view.SetChannelVisible(0, true);
  view.SetCursorSample(20);
  HBITMAP cursor = view.RenderBitmap(120);
  ASSERT_TRUE(plain && hidden && cursor);
  wintest::Pixels a = BitmapPixels(plain), b = BitmapPixels(hidden), c = BitmapPixels(cursor);
  DeleteObject(plain);
  DeleteObject(hidden);
  DeleteObject(cursor);
  const Geometry& g = view.OutputLayout();
  COLORREF blended = RGB(51, 131, 204);
  auto voltagePixels = [&](const wintest::Pixels& p) {
    int n = 0;
    for (int x = g.xOrigin; x < g.xOrigin + g.dataWidth; ++x)
      for (int y = g.ValueY(100) - 1; y <= g.ValueY(100) + 3; ++y) n += Near(p.At(x, y), blended, 40);
    return n;
  };
  EXPECT_GT(voltagePixels(a), g.dataWidth / 2);
  EXPECT_EQ(voltagePixels(b), 0);
  int x = g.data.left + 20 * g.xs;
  for (int dx = 0; dx < g.xs; ++dx)
    for (int y = g.data.top; y < g.cursorBottom; y += 3) {
      COLORREF before = a.At(x + dx, y), after = c.At(x + dx, y);
      ASSERT_EQ(after, RGB(255 - GetRValue(before), 255 - GetGValue(before), 255 - GetBValue(before))) << y;
    }
  EXPECT_EQ(c.At(x - 1, g.data.top + 1), a.At(x - 1, g.data.top + 1));
}

TEST_F(MessViewTest, ScreenBitmapHasWhiteGroundAndLegendBackgrounds) {
  ViewFrame frame;
  CMeasureWnd wnd;
  ASSERT_TRUE(wnd.CreateEmbedded(&frame.wrapper, 1));
  MoveWindow(wnd.m_hWnd, 0, 0, 1260, 920, TRUE);
  auto list = MeasureListOf({SeamRecord()});
  ASSERT_TRUE(wnd.SetData(list.data(), list.size()));
  wintest::Pump(100);
  CMessView& view = wnd.Diagram();
  ASSERT_TRUE(view.ScreenBitmap());
  wintest::Pixels p = BitmapPixels(view.ScreenBitmap());
  const Geometry& g = view.Layout();
  EXPECT_EQ(p.At(1, 1), RGB(255, 255, 255));
  Rect selected = g.LegendItem(0), other = g.LegendItem(1), unavailable = g.LegendItem(2),
       time = g.LegendItem(7);
  EXPECT_EQ(p.At(selected.right - 2, selected.top + 1), RGB(192, 192, 192));
  EXPECT_EQ(p.At(other.right - 2, other.top + 1), RGB(220, 220, 220));
  EXPECT_EQ(p.At(unavailable.right - 2, unavailable.top + 1), RGB(255, 255, 255));
  EXPECT_EQ(p.At(time.right - 2, time.top + 1), RGB(255, 255, 255));
  // The channel box in the channel's colour while visible.
  EXPECT_EQ(p.At(selected.left + 2 + g.tmH / 2, selected.top + 2 + g.tmH / 2), ChannelColour(0));
}

TEST_F(MessViewTest, MouseAndKeys) {
  ViewFrame frame;
  CMeasureWnd wnd;
  ASSERT_TRUE(wnd.CreateEmbedded(&frame.wrapper, 1));
  MoveWindow(wnd.m_hWnd, 0, 0, 1260, 920, TRUE);
  auto list = MeasureListOf({SeamRecord()});
  auto kept = list;
  ASSERT_TRUE(wnd.SetData(list.data(), list.size()));
  wintest::Pump(100);
  CMessView& view = wnd.Diagram();
  HWND v = view.m_hWnd;
  SetFocus(v);
  wintest::Pump(50);
  const Geometry& g = view.Layout();
  POINT o = view.PaintOffset();
  auto at = [&](int x, int y) { return MAKELPARAM(x + o.x, y + o.y); };
  struct Move {
    int x, y, cursor;
  } moves[] = {
      {g.xOrigin + 12 * g.xs + g.xs / 2, g.yTop + 5, 12},  // over the curves
      {g.xOrigin + 30 * g.xs, g.phaseTop + 3, 30},         // over the phase rows
      {g.xOrigin + 30 * g.xs + 1, g.plot.top + 2, 30},     // above the data: no change
      {g.xOrigin - 3, g.yTop + 5, -1},                     // left of the samples
      {g.xOrigin + 5 * g.xs, g.yTop + 5, 5},
  };
  for (const Move& m : moves) {
    SendMessageW(v, WM_MOUSEMOVE, 0, at(m.x, m.y));
    EXPECT_EQ(view.Cursor(), m.cursor) << m.x << "," << m.y;
  }
  // Legend: a click on another channel's name selects it; a click in a box toggles.
  Rect item1 = g.LegendItem(1);
  SendMessageW(v, WM_LBUTTONDOWN, 0, at(item1.left + g.tmH + 20, item1.top + 4));
  EXPECT_EQ(view.SelectedChannel(), 1);
  EXPECT_EQ(view.FocusItem(), 1);
  SendMessageW(v, WM_LBUTTONDOWN, 0, at(item1.left + 4, item1.top + 4));
  EXPECT_FALSE(view.ChannelVisible(1));
  SendMessageW(v, WM_LBUTTONDOWN, 0, at(item1.left + 4, item1.top + 4));
  EXPECT_TRUE(view.ChannelVisible(1));
  Rect item2 = g.LegendItem(2);  // not available: nothing changes
  SendMessageW(v, WM_LBUTTONDOWN, 0, at(item2.left + 4, item2.top + 4));
  EXPECT_TRUE(view.ChannelVisible(2));
  EXPECT_EQ(view.SelectedChannel(), 1);
  // Three clicks into the plot bring the curve style back.
  int style = CMessView::CurveStyle();
  for (int k = 1; k <= 3; ++k) {
    SendMessageW(v, WM_LBUTTONDOWN, 0, at(g.xOrigin + 3, g.yTop + 3));
    EXPECT_EQ(CMessView::CurveStyle(), (style + k) % 3);
  }
  // Keys on the legend focus item.
  SetFocus(v);
  ASSERT_EQ(view.FocusItem(), 2);
  SendMessageW(v, WM_KEYDOWN, VK_UP, 0);  // no vertical bar: previous channel
  SendMessageW(v, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(view.FocusItem(), 0);
  SendMessageW(v, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_FALSE(view.ChannelVisible(0));
  SendMessageW(v, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(view.ChannelVisible(0));
  EXPECT_EQ(view.SelectedChannel(), 0);
  SendMessageW(v, WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(view.FocusItem(), 1);
  SetKey(VK_SHIFT, true);
  SendMessageW(v, WM_KEYDOWN, VK_TAB, 0);
  SetKey(VK_SHIFT, false);
  EXPECT_EQ(view.FocusItem(), 0);
  // Tab from the last available channel leaves the view.
  SetFocus(v);
  SendMessageW(v, WM_KEYDOWN, VK_TAB, 0);
  SendMessageW(v, WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(view.FocusItem(), 0);
  EXPECT_NE(GetFocus(), v);
  // Ctrl+Right with the cursor on sample 5 cuts 5..39 from the window's copy.
  SetFocus(v);
  SendMessageW(v, WM_MOUSEMOVE, 0, at(g.xOrigin + 6 * g.xs, g.yTop + 5));
  SendMessageW(v, WM_MOUSEMOVE, 0, at(g.xOrigin + 5 * g.xs, g.yTop + 5));
  ASSERT_EQ(view.Cursor(), 5) << (GetFocus() == v);
  SetKey(VK_CONTROL, true);
  SendMessageW(v, WM_KEYDOWN, VK_RIGHT, 0);
  SetKey(VK_CONTROL, false);
  wintest::Pump(50);
  EXPECT_EQ(view.Count(), 5u);
  const uint8_t* r = CMeasureWnd::GetRecord(wnd.ListCopy().data(), wnd.ListCopy().size(), 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[266], 5);
  EXPECT_EQ(list, kept);
  // Ctrl+Left with the cursor on sample 2 cuts 0..1 (the diagram was laid out anew).
  UpdateWindow(v);
  o = view.PaintOffset();
  SetFocus(v);
  SendMessageW(v, WM_MOUSEMOVE, 0, at(g.xOrigin + 2 * view.Layout().xs, view.Layout().yTop + 5));
  ASSERT_EQ(view.Cursor(), 2);
  SetKey(VK_CONTROL, true);
  SendMessageW(v, WM_KEYDOWN, VK_LEFT, 0);
  SetKey(VK_CONTROL, false);
  wintest::Pump(50);
  EXPECT_EQ(view.Count(), 3u);
  // Escape goes to the parent (the tab control, which passes it up).
  SendMessageW(v, WM_KEYDOWN, VK_ESCAPE, 0);
}

TEST_F(MessViewTest, ScrollingAndTheWheelInASmallWindow) {
  ViewFrame frame(500, 400);
  CMeasureWnd wnd;
  ASSERT_TRUE(wnd.CreateEmbedded(&frame.wrapper, 1));
  MoveWindow(wnd.m_hWnd, 0, 0, 300, 250, TRUE);
  auto list = MeasureListOf({SeamRecord(3, 1, 600)});
  ASSERT_TRUE(wnd.SetData(list.data(), list.size()));
  wintest::Pump(100);
  HWND v = wnd.Diagram().m_hWnd;
  SendMessageW(v, WM_HSCROLL, SB_LINERIGHT, 0);
  EXPECT_EQ(GetScrollPos(v, SB_HORZ), 1);
  SendMessageW(v, WM_HSCROLL, SB_RIGHT, 0);
  int right = GetScrollPos(v, SB_HORZ);
  EXPECT_GT(right, 100);
  SendMessageW(v, WM_HSCROLL, SB_PAGELEFT, 0);
  EXPECT_LT(GetScrollPos(v, SB_HORZ), right);
  SendMessageW(v, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0);
  wintest::Pump(50);
  EXPECT_GT(GetScrollPos(v, SB_VERT), 0);
}

TEST_F(MessViewTest, NoBitmapForTooLongASeamAndNothingWithoutARecord) {
  CMessView view;
  EXPECT_EQ(view.RenderBitmap(120), nullptr);
  SIZE none = view.PrintTo(GetDC(nullptr), 120);
  EXPECT_EQ(none.cx, 0);
  EXPECT_EQ(none.cy, 0);
  auto rec = SeamRecord(3, 1, 20000);  // three pixels a sample: 60000 wide
  ASSERT_TRUE(view.SetRecord(rec.data(), rec.size()));
  EXPECT_EQ(view.RenderBitmap(120), nullptr);
  unsigned reported = 0;
  view.SetErrorReporter([&](HWND, unsigned id) { reported = id; });
  EXPECT_FALSE(view.WriteExport(L"measure_too_long.bmp", 4, L"x"));
  EXPECT_NE(reported, 0u);
  // A record whose samples run past its bytes is refused.
  auto cut = SeamRecord();
  EXPECT_FALSE(view.SetRecord(cut.data(), cut.size() - 1));
  EXPECT_FALSE(view.HasRecord());
}
