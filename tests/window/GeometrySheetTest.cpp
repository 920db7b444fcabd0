// Property sheets, their pages and form views, and their resizing.
#include <gtest/gtest.h>

#include "foundation/ui/UiKit.h"
#include "tests/window/TestResources.h"
#include "tests/window/WindowHarness.h"

namespace {

RECT ChildRect(HWND parent, HWND child) {
  RECT r;
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}
RECT ItemRect(HWND parent, int id) { return ChildRect(parent, ::GetDlgItem(parent, id)); }
SIZE ClientSize(HWND h) {
  RECT r;
  ::GetClientRect(h, &r);
  return SIZE{r.right, r.bottom};
}
int W(const RECT& r) { return r.right - r.left; }
int H(const RECT& r) { return r.bottom - r.top; }

// How a page's own controls sit against its lower-right corner: the list
// grows with the page, the button keeps its distance to the corner.
struct PageLayout {
  int listRightGap, listBottomGap, buttonRightGap, buttonBottomGap, buttonWidth;
  static PageLayout Of(HWND page) {
    SIZE s = ClientSize(page);
    RECT list = ItemRect(page, IDC_P_LIST), button = ItemRect(page, IDC_P_BUTTON);
    return {s.cx - list.right, s.cy - list.bottom, s.cx - button.right, s.cy - button.bottom, W(button)};
  }
  bool operator==(const PageLayout&) const = default;
};

class TestPage : public CPropertyPage {
 public:
  explicit TestPage(UINT id) : CPropertyPage(id) {}
  virtual bool BindControl(UINT, const Geometry::Constraint&) { return true; }
  virtual void UnbindControl(UINT) {}
  bool refuseLeave = false;
  int initCalls = 0;
  BOOL OnInitDialog() override {
    ++initCalls;
    return CPropertyPage::OnInitDialog();
  }
  BOOL OnKillActive() override { return !refuseLeave; }
};

class TestSheet : public CPropertySheet {
 public:
  using CPropertySheet::CPropertySheet;
  virtual bool BindControl(UINT, const Geometry::Constraint&) { return true; }
  virtual void UnbindControl(UINT) {}
};

TEST(GeometrySheet, TabAndPagesGrowButtonsFollowTheCorner) {
  Geometry::CGeometryWnd<TestPage> first(IDD_TEST_PAGE1), second(IDD_TEST_PAGE2);
  Geometry::CGeometryWnd<TestSheet> sheet(L"Sheet", nullptr, 1);
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  ASSERT_TRUE(sheet.Create());
  HWND h = sheet.m_hWnd;

  // Set-up: a sizing frame, every page made once and bound under its own id,
  // the start page active again.
  EXPECT_TRUE(sheet.GetStyle() & WS_THICKFRAME);
  ASSERT_TRUE(first.m_hWnd && second.m_hWnd);
  EXPECT_EQ(first.initCalls, 1);
  EXPECT_EQ(::GetDlgCtrlID(first.m_hWnd), (int)CPropertySheet::kFirstPageId);
  EXPECT_EQ(::GetDlgCtrlID(second.m_hWnd), (int)CPropertySheet::kFirstPageId + 1);
  EXPECT_EQ(sheet.GetActivePage(), &second);
  EXPECT_EQ(sheet.GetActiveIndex(), 1);
  EXPECT_TRUE(second.IsWindowVisible());
  EXPECT_FALSE(first.IsWindowVisible());

  HWND tab = sheet.GetTabControl();
  const SIZE c0 = ClientSize(h);
  const RECT ok0 = ItemRect(h, IDOK), cancel0 = ItemRect(h, IDCANCEL), tab0 = ChildRect(h, tab);
  const RECT firstWnd0 = ChildRect(h, first.m_hWnd), secondWnd0 = ChildRect(h, second.m_hWnd);
  const PageLayout secondLayout = PageLayout::Of(second.m_hWnd);
  const PageLayout firstLayout = PageLayout::Of(first.m_hWnd);

  RECT w0;
  ::GetWindowRect(h, &w0);
  sheet.SetWindowPos(nullptr, 0, 0, W(w0) + 120, H(w0) + 80, SWP_NOMOVE | SWP_NOZORDER);
  wintest::Pump(20);
  const SIZE c1 = ClientSize(h);
  const int dx = c1.cx - c0.cx, dy = c1.cy - c0.cy;
  ASSERT_EQ(dx, 120);
  ASSERT_EQ(dy, 80);
  // The buttons in the bottom 60 pixels move with the lower-right corner.
  for (auto [now, before] : {std::pair{ItemRect(h, IDOK), ok0}, std::pair{ItemRect(h, IDCANCEL), cancel0}}) {
    EXPECT_EQ(now.left, before.left + dx);
    EXPECT_EQ(now.top, before.top + dy);
    EXPECT_EQ(W(now), W(before));
  }
  // The tab control and the pages grow.
  RECT tab1 = ChildRect(h, tab);
  EXPECT_EQ(W(tab1), W(tab0) + dx);
  EXPECT_EQ(H(tab1), H(tab0) + dy);
  EXPECT_EQ(W(ChildRect(h, second.m_hWnd)), W(secondWnd0) + dx);
  EXPECT_EQ(H(ChildRect(h, second.m_hWnd)), H(secondWnd0) + dy);
  EXPECT_EQ(PageLayout::Of(second.m_hWnd), secondLayout);
  // The hidden page grows too, and stays hidden.
  EXPECT_EQ(W(ChildRect(h, first.m_hWnd)), W(firstWnd0) + dx);
  EXPECT_FALSE(first.IsWindowVisible());

  // Shown, the other page is laid out for its new size.
  EXPECT_TRUE(sheet.SetActivePage(0));
  EXPECT_EQ(sheet.GetActivePage(), &first);
  EXPECT_TRUE(first.IsWindowVisible());
  EXPECT_FALSE(second.IsWindowVisible());
  EXPECT_EQ(PageLayout::Of(first.m_hWnd), firstLayout);

  // A page that refuses to be left keeps the sheet on it: its answer holds.
  first.refuseLeave = true;
  sheet.SetActivePage(1);
  EXPECT_EQ(sheet.GetActivePage(), &first);
  first.refuseLeave = false;

  // The minimum tracking size is the designed client size plus the frame.
  MINMAXINFO mmi{};
  sheet.SendMessage(WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
  EXPECT_GE(mmi.ptMinTrackSize.x, c0.cx + 2 * ::GetSystemMetrics(SM_CXSIZEFRAME));
  EXPECT_GE(mmi.ptMinTrackSize.y, c0.cy + 2 * ::GetSystemMetrics(SM_CYSIZEFRAME) + ::GetSystemMetrics(SM_CYCAPTION));

  // Back at the designed size, everything is in its designed place again.
  sheet.SetWindowPos(nullptr, 0, 0, W(w0), H(w0), SWP_NOMOVE | SWP_NOZORDER);
  wintest::Pump(20);
  EXPECT_EQ(ClientSize(h).cx, c0.cx);
  RECT ok2 = ItemRect(h, IDOK);
  EXPECT_EQ(ok2.left, ok0.left);
  EXPECT_EQ(ok2.top, ok0.top);
  EXPECT_EQ(W(ChildRect(h, tab)), W(tab0));
  EXPECT_EQ(PageLayout::Of(first.m_hWnd), firstLayout);

  sheet.DestroyWindow();
  EXPECT_EQ(sheet.m_hWnd, nullptr);
  EXPECT_EQ(first.m_hWnd, nullptr);
}

TEST(GeometrySheet, PageMinimumIsItsDesignWithoutFrame) {
  Geometry::CGeometryWnd<TestPage> page(IDD_TEST_PAGE1);
  TestSheet sheet(L"Plain sheet");
  sheet.AddPage(&page);
  ASSERT_TRUE(sheet.Create());
  // A sheet that is not wrapped keeps its dialog frame.
  EXPECT_FALSE(sheet.GetStyle() & WS_THICKFRAME);
  MINMAXINFO mmi{};
  page.SendMessage(WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
  const RECT& design = page.GeometryCore().m_initial;
  EXPECT_EQ(mmi.ptMinTrackSize.x, W(design));
  EXPECT_EQ(mmi.ptMinTrackSize.y, H(design));
  sheet.DestroyWindow();
}

class CountingPage : public TestPage {
 public:
  using TestPage::TestPage;
  int applied = 0, reset = 0;
  BOOL OnApply() override { ++applied; return TRUE; }
  void OnReset() override { ++reset; }
};

TEST(PropertySheets, ModalOkAppliesTheMadePagesCancelResetsThem) {
  for (int answer : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(answer);
    CountingPage shown(IDD_TEST_PAGE1), never(IDD_TEST_PAGE2);
    TestSheet sheet(L"Modal sheet");
    sheet.AddPage(&shown);
    sheet.AddPage(&never);
    wintest::ModalResponder responder;
    responder.Queue(answer);
    EXPECT_EQ(sheet.DoModal(), answer);
    EXPECT_EQ(responder.Pending(), 0u);
    EXPECT_EQ(shown.initCalls, 1);
    EXPECT_EQ(never.initCalls, 0);  // a page is made only when first shown
    EXPECT_EQ(shown.applied, answer == IDOK ? 1 : 0);
    EXPECT_EQ(shown.reset, answer == IDCANCEL ? 1 : 0);
    EXPECT_EQ(never.applied + never.reset, 0);
    EXPECT_EQ(sheet.m_hWnd, nullptr);
    EXPECT_EQ(shown.m_hWnd, nullptr);
  }
  // A sheet without pages is not made.
  TestSheet empty(L"Empty");
  EXPECT_EQ(empty.DoModal(), -1);
}

class TestForm : public CFormView {
 public:
  TestForm() : CFormView(IDD_TEST_GEOMETRY) {}
  virtual bool BindControl(UINT, const Geometry::Constraint&) { return true; }
  virtual void UnbindControl(UINT) {}
};

TEST(GeometryFormView, LaysOutAboveItsDesignAndOnceOnTheWayBack) {
  CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, nullptr, L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr));
  Geometry::CGeometryWnd<TestForm> view;
  // Made smaller than designed: nothing moves.
  ASSERT_TRUE(view.Create(&frame, RECT{0, 0, 40, 30}, 0xE900));
  HWND h = view.m_hWnd;
  EXPECT_EQ(::GetParent(h), frame.m_hWnd);
  EXPECT_EQ(::GetDlgCtrlID(h), 0xE900);
  EXPECT_TRUE(view.GetStyle() & WS_CHILD);
  EXPECT_FALSE(view.GetStyle() & (WS_CAPTION | WS_THICKFRAME | WS_POPUP));
  EXPECT_EQ(ClientSize(h).cx, 40);
  const RECT& design = view.GeometryCore().m_initial;
  const int ow = W(design), oh = H(design);
  ASSERT_GT(ow, 40);
  const RECT list0 = ItemRect(h, IDC_G_LIST), ok0 = ItemRect(h, IDC_G_OK);
  // The stored size is raised to the designed one.
  EXPECT_EQ(view.GeometryCore().m_current.right, design.right);

  struct Step { int cx, cy, listGrowX, listGrowY; } steps[] = {
      {ow + 100, oh + 50, 100, 50},  // above the design: laid out
      {ow + 30, oh - 10, 30, 0},     // one direction above: laid out, never below the design
      {ow - 20, oh - 20, 0, 0},      // back below: laid out once more, at the design
      {0, oh + 40, 0, 0},            // a zero width lays out nothing
  };
  for (const Step& s : steps) {
    view.SetWindowPos(nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER);
    RECT list = ItemRect(h, IDC_G_LIST), ok = ItemRect(h, IDC_G_OK);
    EXPECT_EQ(W(list), W(list0) + s.listGrowX) << s.cx << "x" << s.cy;
    EXPECT_EQ(H(list), H(list0) + s.listGrowY) << s.cx << "x" << s.cy;
    EXPECT_EQ(ok.left, ok0.left + s.listGrowX) << s.cx << "x" << s.cy;
  }
  // Enter and Escape do not end a view.
  view.SendMessage(WM_COMMAND, IDOK, 0);
  view.SendMessage(WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(::IsWindow(h));
  frame.DestroyWindow();
  EXPECT_EQ(view.m_hWnd, nullptr);
}

}  // namespace
