// The diagram's output bitmap against one output drawing at its final
// scales, and a cursor move's repaint against a full redraw, as ratios.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tests/workspace/views/win/MeasureFixtures.h"
#include "workspace/views/win/MessView.h"

namespace {
template <class F>
double Millis(int rounds, F f) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) f(i);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / rounds;
}
}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  {
    CMessView view;
    auto rec = SeamRecord(3, 1, 400);
    view.SetRecord(rec.data(), rec.size());
    double render = Millis(rounds, [&](int) { DeleteObject(view.RenderBitmap(120)); });
    // One output drawing at the final scales, into a bitmap of that size.
    const auto& g = view.OutputLayout();
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(screen, g.totalWidth, g.totalHeight);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, bmp);
    double draw = Millis(rounds, [&](int) { view.DrawAll(mem, true); });
    double full = Millis(rounds, [&](int) { view.DrawAll(mem, false); });
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
    ReleaseDC(nullptr, screen);
    // The screen bitmap at 1:1 scales, then cursor moves across the samples.
    ViewFrame frame(1200, 900);
    view.CreateView(&frame.wrapper, 1);
    MoveWindow(view.m_hWnd, 0, 0, 1180, 860, TRUE);
    view.ShowWindow(SW_SHOW);
    wintest::Pump(100);
    double move = Millis(rounds * 20, [&](int i) { view.MoveCursorTo(i % 400); });
    std::printf("RenderBitmap %.2f ms, one output drawing %.2f ms: ratio %.2f\n", render, draw,
                render / draw);
    std::printf("cursor move %.3f ms, full redraw %.2f ms: ratio %.3f\n", move, full, move / full);
    view.DestroyWindow();
  }
  Gdiplus::GdiplusShutdown(token);
  return 0;
}
