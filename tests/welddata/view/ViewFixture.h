#pragma once
// The view in a test frame: the frame is its parent as the workspace will
// be, answering the record requests and recording the Escape it gets.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/welddata/FindCell.h"
#include "tests/welddata/RecordFixtures.h"
#include "welddata/view/SchweissView.h"

// The view's parent as the workspace will be: answers the record requests
// and records the Escape it gets.
struct TestFrame {
  static inline std::vector<WPARAM> requests;
  static inline int escapes = 0;
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_RECORD_REQUEST) {
      requests.push_back(wp);
      return wp == kRequestRename || wp == kRequestStore || wp == kRequestCheckName;
    }
    if (msg == WM_KEYDOWN && wp == VK_ESCAPE) ++escapes;
    return DefWindowProcW(h, msg, wp, lp);
  }
  HWND hwnd = nullptr;
  CWnd wrapper;
  TestFrame() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = L"WeldViewTestFrame";
    wc.hInstance = GetModuleHandleW(nullptr);
    RegisterClassW(&wc);
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 900, nullptr,
                           nullptr, wc.hInstance, nullptr);
    wrapper.Attach(hwnd);
  }
  ~TestFrame() {
    wrapper.Detach();
    DestroyWindow(hwnd);
  }
};

inline void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

inline COLORREF ScreenPixel(HWND h, int x, int y) {
  HDC dc = GetDC(h);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(h, dc);
  return c;
}

inline std::wstring WindowText(HWND h) {
  wchar_t buffer[256] = {};
  GetWindowTextW(h, buffer, 256);
  return buffer;
}

inline void Type(HWND h, const wchar_t* text) {
  for (const wchar_t* p = text; *p; ++p) {
    SendMessageW(h, WM_CHAR, *p, 0);
    Pump();
  }
}

// A part shown in a view of the frame.
struct PartView {
  TestFrame frame;
  CSchweissView view;
  explicit PartView(int process = 0) {
    RECT rc{0, 0, 800, 600};
    view.CreateView(&frame.wrapper, rc, 100);
    Rec r = PlausiblePart(process);
    view.SetData(r.b);
  }
  ~PartView() { view.DestroyWindow(); }
};

struct EditFixture {
  TestFrame frame;
  CSchweissView view;
  Rec r = PlausiblePart(0);
  int cell = -1;
  POINT centre{};
  EditFixture() {
    RECT rc{0, 0, 1180, 860};
    view.CreateView(&frame.wrapper, rc, 100);
    view.SetData(r.b);
    view.AttachUndo();
    Pump();
    cell = FindCell(view.Sheet(), 6, 120);  // gas preflow, 0.02 s steps
    RECT cr{};
    view.Painter().GetCellRect(cell, &cr);
    centre = {(cr.left + cr.right) / 2, (cr.top + cr.bottom) / 2};
  }
  ~EditFixture() { view.DestroyWindow(); }
  void Click() {
    LPARAM at = MAKELPARAM(centre.x, centre.y);
    SendMessageW(view.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(view.m_hWnd, WM_LBUTTONUP, 0, at);
    Pump();
  }
};

