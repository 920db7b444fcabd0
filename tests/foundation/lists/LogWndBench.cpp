// Opening the activity protocol window on a 100 000-entry protocol and
// showing its last page, against reading the protocol file once from start
// to end. Prints milliseconds (best of the rounds) and how many lines the
// window read.
//   lists_bench.exe FOLDER [ROUNDS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/lists/LogWnd.h"
#include "foundation/logfile/LogFile.h"

namespace {

double Ms(LARGE_INTEGER a, LARGE_INTEGER b) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return double(b.QuadPart - a.QuadPart) * 1000.0 / double(f.QuadPart);
}

LARGE_INTEGER Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Reads the whole file and counts its lines.
size_t ReadOnce(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  std::vector<char> buffer(1 << 16);
  size_t lines = 0;
  DWORD got = 0;
  while (ReadFile(h, buffer.data(), (DWORD)buffer.size(), &got, nullptr) && got)
    lines += (size_t)std::count(buffer.begin(), buffer.begin() + got, '\n');
  CloseHandle(h);
  return lines;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    fwprintf(stderr, L"usage: lists_bench FOLDER [ROUNDS]\n");
    return 2;
  }
  const std::wstring path = std::wstring(argv[1]) + L"\\bench-activity.log";
  const int rounds = argc > 2 ? _wtoi(argv[2]) : 10;
  DeleteFileW(path.c_str());
  DeleteFileW((path + L".NDX").c_str());
  {
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return 3;
    for (int i = 0; i < 100000; ++i)
      fprintf(f, "2026 Dec 15\t10:%02d:%02d\tsetter\t[MSG]\t0012 - Received machine %d on COM%d\r\n", (i / 60) % 60,
              i % 60, i, 1 + i % 8);
    fclose(f);
    CLogFile build;  // the first open writes the index
    if (!build.Open(path.c_str())) return 4;
    build.Close();
  }

  CWnd frame;
  frame.CreateEx(0, nullptr, L"bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr);
  double bestRead = 1e9, bestShow = 1e9;
  long long linesRead = 0;
  size_t counted = 0;
  for (int r = 0; r < rounds; ++r) {
    LARGE_INTEGER a = Now();
    counted = ReadOnce(path);
    LARGE_INTEGER b = Now();
    bestRead = std::min(bestRead, Ms(a, b));

    a = Now();
    CLogFile log;
    log.Open(path.c_str());
    {
      CLogWnd wnd(&log);
      RECT rc;
      GetClientRect(frame.m_hWnd, &rc);
      wnd.CreateList(WS_VISIBLE, rc, &frame, 100);
      wnd.SendMessage(WM_KEYDOWN, VK_END, 0);
      UpdateWindow(wnd.m_hWnd);
      b = Now();
      linesRead = wnd.LinesRead();
      wnd.DestroyWindow();
    }
    log.Close();
    bestShow = std::min(bestShow, Ms(a, b));
    Pump();
  }
  // The whole protocol as a text table (what Copy puts on the clipboard).
  double exportMs = 0;
  {
    CLogFile log;
    log.Open(path.c_str());
    CLogWnd wnd(&log);
    RECT rc;
    GetClientRect(frame.m_hWnd, &rc);
    wnd.CreateList(WS_VISIBLE, rc, &frame, 100);
    LARGE_INTEGER a = Now();
    const std::wstring table = wnd.ExportText(CListWnd::ExportKind::Txt, L"");
    LARGE_INTEGER b = Now();
    exportMs = Ms(a, b);
    wnd.DestroyWindow();
    log.Close();
  }
  frame.DestroyWindow();
  wprintf(L"text_table_of_all_lines_ms %.2f\n", exportMs);
  wprintf(L"lines %u\nread_file_once_ms %.2f\nopen_and_show_last_page_ms %.2f\nwindow_lines_read %lld\nratio %.3f\n",
          (unsigned)counted, bestRead, bestShow, linesRead, bestShow / bestRead);
  return 0;
}
