// Pictures for the documentation (test-results/*.png): the measurement
// window on a seam with the cursor on a sample, and an alarm list.
#include <windows.h>

#include <gtest/gtest.h>
#include <objidl.h>
#include <gdiplus.h>

#include "tests/workspace/views/win/MeasureFixtures.h"
#include "workspace/views/win/AlarmWnd.h"
#include "workspace/views/win/MeasureWnd.h"
#include "workspace/views/win/MessView.h"

// Fills a measurement window with a made-up seam and an alarm window with five alarms, and saves
// each as a PNG. The seam's samples are written into the raw record before the list is built from
// it, as SetData takes the finished list. Both windows share one frame, so the first is destroyed
// before the second is created. The inner block ends the windows' lives before GDI+ is shut down.
TEST(MeasurePictures, TheMeasurementWindowAndTheAlarmList) {
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  {
    ViewFrame frame(1100, 820);
    CMeasureWnd wnd;
    ASSERT_TRUE(wnd.CreateEmbedded(&frame.wrapper, 1));
    RECT c{};
    GetClientRect(frame.hwnd, &c);
    MoveWindow(wnd.m_hWnd, 0, 0, c.right, c.bottom, TRUE);
    // A seam of 120 samples: a ramp up of the current, a steady phase, a ramp down.
    auto rec = SeamRecord(4, 1, 120);
    for (uint32_t i = 0; i < 120; ++i) {
      uint8_t* s = rec.data() + 270 + 8 * i;
      // Sample 19 gives 95, samples 20 to 99 stay between 100 and 106, and sample 119 gives 5, so
      // the value fits its one byte throughout.
      int current = i < 20 ? int(i) * 5 : i < 100 ? 100 + int(i % 7) : (120 - int(i)) * 5;
      s[1] = uint8_t(current);
      s[6] = uint8_t(i < 20 ? 60 + i : i < 100 ? 95 + (i % 3) : 60);
      s[4] = uint8_t((i < 20 ? 0 : i < 100 ? 1 : 2) + 1);
      s[7] = uint8_t((i < 110 ? 0x80 : 0) | (i >= 5 && i < 112 ? 0x08 : 0));
    }
    // The long record goes last because the embedded window opens on the last one; the other has
    // 30 samples and could not hold a cursor at 60.
    auto list = MeasureListOf({SeamRecord(2, 1, 30), rec});
    ASSERT_TRUE(wnd.SetData(list.data(), list.size()));
    wintest::Pump(200);
    CMessView& view = wnd.Diagram();
    SetFocus(view.m_hWnd);
    const auto& g = view.Layout();
    POINT o = view.PaintOffset();
    SendMessageW(view.m_hWnd, WM_MOUSEMOVE, 0,
                 MAKELPARAM(o.x + g.xOrigin + 60 * g.xs + 1, o.y + g.yTop + 20));
    EXPECT_EQ(view.Cursor(), 60);
    RedrawWindow(frame.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    wintest::Pump(200);
    wintest::Pixels p = wintest::CaptureClient(wnd.m_hWnd);
    EXPECT_TRUE(wintest::SavePng(p, "measurement-window.png"));

    CAlarmWnd alarms;
    wnd.DestroyWindow();
    ASSERT_TRUE(alarms.CreateView(&frame.wrapper, 2));
    MoveWindow(alarms.m_hWnd, 0, 0, 760, 260, TRUE);
    const uint64_t t0 = 116444736000000000ULL + 1765800000ULL * 10000000ULL;
    // The second value packs group and part: 1 << 5 | 12 is group 1, part 12. The times are 0, 2,
    // 8, 15 and 30 minutes after t0, counted in 100 ns units.
    auto block = AlarmBlockOf({{t0, uint8_t(0 << 5 | 4), 1, 0x0001},
                               {t0 + 1200000000ULL, uint8_t(1 << 5 | 12), 2, 0x0020},
                               {t0 + 4800000000ULL, uint8_t(0 << 5 | 7), 0, 0x0002},
                               {t0 + 9000000000ULL, uint8_t(2 << 5 | 3), 3, 0x0800},
                               {t0 + 18000000000ULL, uint8_t(0 << 5 | 1), 0, 0x0000}});
    alarms.Fill(block.data(), block.size());
    RedrawWindow(frame.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    wintest::Pump(200);
    EXPECT_TRUE(wintest::SavePng(wintest::CaptureClient(alarms.m_hWnd), "alarm-list.png"));
    alarms.DestroyWindow();
  }
  Gdiplus::GdiplusShutdown(token);
}
