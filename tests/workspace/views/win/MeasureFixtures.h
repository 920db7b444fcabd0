#pragma once
// Measure lists and alarm blocks of known bytes for the view tests, and a
// parent frame for the views.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "classlib/window/WindowLib.h"
#include "tests/window/WindowHarness.h"

// One seam: samples 0-9 in phase 0, 10-29 in phase 1, 30-39 in phase 2;
// voltage (byte 6) flat at 100, current (byte 1) a ramp 0..39, the alarm
// event on samples 5-7 and the gas event on 20-25. Interval 5 (100 ms).
inline std::vector<uint8_t> SeamRecord(uint8_t part = 3, uint8_t key = 1, uint32_t n = 40) {
  std::vector<uint8_t> r(270 + 8 * (n ? n : 1), 0);
  uint64_t time = 116444736000000000ULL + 1765800000ULL * 10000000ULL;
  std::memcpy(r.data(), &time, 8);
  r[8] = part;
  r[9] = key;
  uint8_t* rec = r.data() + 10;
  rec[14] = 3;
  rec[160] = 5;
  std::memcpy(rec + 176, "SEAM A:1/2          ", 20);
  std::memcpy(r.data() + 266, &n, 4);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* s = r.data() + 270 + 8 * i;
    s[6] = 100;
    s[1] = uint8_t(i);
    s[4] = uint8_t((i < 10 ? 0 : i < 30 ? 1 : 2) + 1);
    s[7] = uint8_t(((i >= 5 && i <= 7) ? 0x04 : 0) | ((i >= 20 && i <= 25) ? 0x80 : 0));
  }
  return r;
}

inline std::vector<uint8_t> MeasureListOf(const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> list(34, ' ');
  std::memcpy(list.data(), "Z4 test machine", 15);
  uint32_t count = uint32_t(records.size());
  std::memcpy(list.data() + 30, &count, 4);
  for (const auto& r : records) list.insert(list.end(), r.begin(), r.end());
  return list;
}

struct AlarmFields {
  uint64_t time;
  uint8_t partGroup, program;
  uint16_t word;
};
inline std::vector<uint8_t> AlarmBlockOf(const std::vector<AlarmFields>& entries) {
  std::vector<uint8_t> b(34, ' ');
  uint32_t count = uint32_t(entries.size());
  std::memcpy(b.data() + 30, &count, 4);
  for (const AlarmFields& e : entries) {
    uint8_t x[12];
    std::memcpy(x, &e.time, 8);
    x[8] = e.partGroup;
    x[9] = e.program;
    std::memcpy(x + 10, &e.word, 2);
    b.insert(b.end(), x, x + 12);
  }
  return b;
}

// A visible top-level parent for the views; records the Escapes it gets.
struct ViewFrame {
  static inline int escapes = 0;
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_KEYDOWN && wp == VK_ESCAPE) ++escapes;
    return DefWindowProcW(h, msg, wp, lp);
  }
  HWND hwnd = nullptr;
  CWnd wrapper;
  explicit ViewFrame(int w = 1280, int h = 960) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = L"MeasureViewTestFrame";
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassW(&wc);
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN,
                           0, 0, w, h, nullptr, nullptr, wc.hInstance, nullptr);
    wrapper.Attach(hwnd);
  }
  ~ViewFrame() {
    wrapper.Detach();
    DestroyWindow(hwnd);
  }
};

// GDI+ for the life of a test (the program starts it at start-up).
struct GdiPlusSession {
  ULONG_PTR token = 0;
  GdiPlusSession() {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
  }
  ~GdiPlusSession() { Gdiplus::GdiplusShutdown(token); }
};

// Pixels of a bitmap, top-down.
inline wintest::Pixels BitmapPixels(HBITMAP bmp) {
  wintest::Pixels p;
  BITMAP bm{};
  GetObjectW(bmp, sizeof bm, &bm);
  p.width = bm.bmWidth;
  p.height = bm.bmHeight;
  p.bgra.resize(size_t(p.width) * p.height);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), p.width, -p.height, 1, 32, BI_RGB};
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, bmp, 0, UINT(p.height), p.bgra.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  return p;
}

inline bool Near(COLORREF a, COLORREF b, int tolerance) {
  return abs(GetRValue(a) - GetRValue(b)) <= tolerance && abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}
