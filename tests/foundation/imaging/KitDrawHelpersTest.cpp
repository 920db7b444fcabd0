// The drawing helpers on the class library's device context and font
// objects, and the window-rectangle and focus helpers of the dialog kit.
#include <windows.h>

#include <cstdint>

#include <gtest/gtest.h>

#include "classlib/window/Gdi.h"
#include "foundation/imaging/BlendBitmap.h"
#include "foundation/ui/DrawHelpers.h"

TEST(KitDrawHelpers, FillsThroughTheDeviceContextObject) {
  void* bits = nullptr;
  HBITMAP target = CreateDib32(nullptr, 6, 4, &bits);
  ASSERT_NE(target, nullptr);
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  HGDIOBJ old = dc.SelectObject(target);
  // RECT holds edges with right and bottom exclusive, so this covers x 1 to 2 and y 0 to 1.
  // FillSolidXY below takes a width and height instead: 4, 2, 2, 2 covers x 4 to 5 and y 2 to 3,
  // up to the corner.
  RECT r = {1, 0, 3, 2};
  FillSolidRect(&dc, &r, RGB(1, 2, 3));
  FillSolidXY(&dc, 4, 2, 2, 2, RGB(200, 100, 50));
  FillSolidRect(&dc, nullptr, RGB(255, 255, 255));        // nothing
  FillSolidRect(static_cast<CDC*>(nullptr), &r, RGB(255, 255, 255));  // nothing
  // Queued GDI drawing must be finished before the bits are read directly.
  GdiFlush();
  const auto* px = static_cast<const uint32_t*>(bits);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      uint32_t want = 0;
      if (x >= 1 && x < 3 && y < 2) want = 0x010203;
      if (x >= 4 && y >= 2) want = 0xC86432;
      EXPECT_EQ(px[(3 - y) * 6 + x] & 0xFFFFFF, want) << x << "," << y;  // rows bottom-up
    }
  dc.SelectObject(old);
  DeleteObject(target);
}

TEST(KitDrawHelpers, SizedFontIntoAFontObject) {
  CFont font;
  ASSERT_TRUE(CreateSizedFont(font, 120, L"Verdana", TRUE));
  LOGFONTW lf;
  ASSERT_TRUE(font.GetLogFont(&lf));
  EXPECT_EQ(lf.lfHeight, 12);
  EXPECT_EQ(lf.lfWeight, 600);
  // A second font replaces the first in the same object.
  ASSERT_TRUE(CreateSizedFont(font, 95, L"Tahoma", FALSE));
  ASSERT_TRUE(font.GetLogFont(&lf));
  // 95 tenths become 9, with the fraction dropped.
  EXPECT_EQ(lf.lfHeight, 9);
  EXPECT_EQ(lf.lfWeight, 400);
  EXPECT_STREQ(lf.lfFaceName, L"Tahoma");
}

TEST(KitDrawHelpers, ChildRectanglesAndFocusOrder) {
  HWND parent = CreateWindowExW(0, L"STATIC", L"parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(parent, nullptr);
  HWND children[3];
  for (int i = 0; i < 3; ++i)
    children[i] = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10 + 60 * i, 20, 50, 30,
                                  parent, reinterpret_cast<HMENU>(INT_PTR(100 + i)), GetModuleHandleW(nullptr),
                                  nullptr);
  RECT r;
  GetChildRect(children[1], parent, &r);
  // The result is relative to the parent's client area, not the screen: child 1 starts at 10 + 60
  // * 1 = 70 and is 50 wide, so it ends at 120.
  EXPECT_EQ(r.left, 70);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 120);
  EXPECT_EQ(r.bottom, 50);

  // Created first means earlier in z-order: children[0] precedes the others.
  SetForegroundWindow(parent);
  SetFocus(children[0]);
  if (GetFocus() != children[0]) {
    // GTEST_SKIP returns from the test at once, so the parent has to be destroyed before it. Its
    // children go with it.
    DestroyWindow(parent);
    GTEST_SKIP() << "the display gives no focus";
  }
  // The argument is the control asked about, and the answer is true when the focus is on it or on
  // a sibling earlier in z-order. With the focus on the first child this holds for both the first
  // and the last.
  EXPECT_TRUE(IsFocusAtOrBefore(children[0]));
  EXPECT_TRUE(IsFocusAtOrBefore(children[2]));
  SetFocus(children[2]);
  // The focus is now behind the first child, so the answer turns false for it. A null window also
  // gives false.
  EXPECT_FALSE(IsFocusAtOrBefore(children[0]));
  EXPECT_TRUE(IsFocusAtOrBefore(children[2]));
  EXPECT_FALSE(IsFocusAtOrBefore(nullptr));
  DestroyWindow(parent);
}
