// Pictures of the view for the documentation (test-results/*.png): a part
// being edited, its changed cells tinted against the reference, and a
// read-only sheet.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/welddata/view/ViewFixture.h"
#include "tests/window/WindowHarness.h"

TEST(SchweissViewPictures, APartBeingEditedAndAReadOnlySheet) {
  EditFixture f;
  SetWindowPos(f.frame.hwnd, nullptr, 0, 0, 900, 700, SWP_NOZORDER | SWP_NOMOVE);
  SetWindowPos(f.view.m_hWnd, nullptr, 0, 0, 880, 660, SWP_NOZORDER | SWP_NOMOVE);
  // Two values changed against the reference, and an editor open.
  uint8_t reference[256];
  memcpy(reference, f.view.Sheet().Record(), 256);
  f.view.SetOriginal(reference);
  Rec changed = PlausiblePart(0);
  memcpy(changed.b, reference, 256);
  int tinted = 0;
  for (const DispRect& c : f.view.Sheet().Cells())
    if ((c.state & State::Editable) && c.kind == 6 && c.offset != 120 && c.offset < 256 && tinted < 3) {
      changed[c.offset] = uint8_t(reference[c.offset] + 3);
      ++tinted;
    }
  f.view.SetData(changed.b);
  f.view.SetOriginal(reference);
  Pump();
  RECT cr{};
  f.view.Painter().GetCellRect(f.cell, &cr);
  f.centre = {(cr.left + cr.right) / 2, (cr.top + cr.bottom) / 2};
  f.Click();
  ASSERT_TRUE(f.view.Editor());
  Type(f.view.Editor()->Window(), L"0.44");
  wintest::Pump(200);
  UpdateWindow(f.view.m_hWnd);
  wintest::Pixels part = wintest::CaptureClient(f.view.m_hWnd);
  ASSERT_GT(part.width, 100);
  EXPECT_TRUE(wintest::SavePng(part, "welding-data-part.png"));

  SendMessageW(f.view.Editor()->Window(), WM_CHAR, VK_ESCAPE, 0);
  Pump();
  f.view.SetReadOnly(true);
  wintest::Pump(200);
  InvalidateRect(f.view.m_hWnd, nullptr, FALSE);
  UpdateWindow(f.view.m_hWnd);
  wintest::Pixels readOnly = wintest::CaptureClient(f.view.m_hWnd);
  EXPECT_TRUE(wintest::SavePng(readOnly, "welding-data-readonly.png"));
  // The changed cells are tinted at once; read-only dims the sheet.
  EXPECT_NE(part.At(cr.left + 2, f.centre.y), part.At(cr.left + 2, f.centre.y + (cr.bottom - cr.top)));
  EXPECT_NE(part.At(cr.left + 2, f.centre.y), readOnly.At(cr.left + 2, f.centre.y));
}
