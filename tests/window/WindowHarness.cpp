#include "tests/window/WindowHarness.h"

#include <zlib.h>

#include <cstdio>

namespace wintest {

void Pump(int ms) {
  DWORD end = ::GetTickCount() + ms;
  do {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (ms) ::Sleep(5);
  } while ((int)(end - ::GetTickCount()) > 0);
}

static Pixels CaptureRect(HWND top, const RECT& screen) {
  Pixels p;
  p.width = screen.right - screen.left;
  p.height = screen.bottom - screen.top;
  if (p.width <= 0 || p.height <= 0) return p;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = p.width;
  bi.bmiHeader.biHeight = -p.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC wdc = ::GetWindowDC(top);
  HDC mem = ::CreateCompatibleDC(wdc);
  HBITMAP bmp = ::CreateDIBSection(wdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(mem, bmp);
  RECT topRect;
  ::GetWindowRect(top, &topRect);
  ::BitBlt(mem, 0, 0, p.width, p.height, wdc, screen.left - topRect.left, screen.top - topRect.top, SRCCOPY);
  ::GdiFlush();
  p.bgra.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + (size_t)p.width * p.height);
  ::SelectObject(mem, old);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
  ::ReleaseDC(top, wdc);
  return p;
}

Pixels CaptureWindow(HWND wnd) {
  RECT r;
  ::GetWindowRect(wnd, &r);
  return CaptureRect(::GetAncestor(wnd, GA_ROOT), r);
}

Pixels CaptureClient(HWND wnd) {
  RECT r;
  ::GetClientRect(wnd, &r);
  ::MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return CaptureRect(::GetAncestor(wnd, GA_ROOT), r);
}

static void Put32(std::vector<unsigned char>& v, uint32_t x) {
  v.push_back(x >> 24);
  v.push_back(x >> 16);
  v.push_back(x >> 8);
  v.push_back(x);
}

static void Chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
  Put32(out, (uint32_t)data.size());
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, out.data() + start, (uInt)(out.size() - start));
  Put32(out, (uint32_t)crc);
}

bool SavePng(const Pixels& p, const std::string& path) {
  std::vector<unsigned char> raw;
  raw.reserve((size_t)p.height * (p.width * 3 + 1));
  for (int y = 0; y < p.height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < p.width; ++x) {
      uint32_t v = p.bgra[(size_t)y * p.width + x];
      raw.push_back((v >> 16) & 0xFF);
      raw.push_back((v >> 8) & 0xFF);
      raw.push_back(v & 0xFF);
    }
  }
  uLongf zlen = compressBound((uLong)raw.size());
  std::vector<unsigned char> z(zlen);
  if (compress(z.data(), &zlen, raw.data(), (uLong)raw.size()) != Z_OK) return false;
  z.resize(zlen);
  std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> ihdr;
  Put32(ihdr, p.width);
  Put32(ihdr, p.height);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  Chunk(out, "IHDR", ihdr);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
  return fclose(f) == 0 && ok;
}

ModalResponder* ModalResponder::s_current = nullptr;

ModalResponder::ModalResponder() {
  s_current = this;
  m_hook = ::SetWindowsHookExW(WH_CBT, Hook, nullptr, ::GetCurrentThreadId());
}

ModalResponder::~ModalResponder() {
  ::UnhookWindowsHookEx(m_hook);
  s_current = nullptr;
}

static BOOL CALLBACK CollectTexts(HWND h, LPARAM l) {
  auto* self = reinterpret_cast<ModalResponder*>(l);
  wchar_t cls[32] = {}, text[4096] = {};
  ::GetClassNameW(h, cls, 32);
  ::GetWindowTextW(h, text, 4096);
  if (!lstrcmpiW(cls, L"Static")) self->seen.back() += std::wstring(L"|") + text;
  if (!lstrcmpiW(cls, L"Button")) {
    RECT r;
    ::GetWindowRect(h, &r);
    ::MapWindowPoints(nullptr, ::GetParent(h), reinterpret_cast<POINT*>(&r), 2);
    self->lastButtons.push_back({::GetDlgCtrlID(h), r});
    self->lastVisible.push_back({::GetDlgCtrlID(h), (::GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0});
  }
  return TRUE;
}

LRESULT CALLBACK ModalResponder::Hook(int code, WPARAM w, LPARAM l) {
  ModalResponder* self = s_current;
  if (code == HCBT_ACTIVATE && self) {
    HWND h = (HWND)w;
    wchar_t cls[32] = {};
    ::GetClassNameW(h, cls, 32);
    if (!lstrcmpW(cls, L"#32770") && !::GetPropW(h, L"wintest.answered")) {
      ::SetPropW(h, L"wintest.answered", (HANDLE)1);
      wchar_t caption[256] = {};
      ::GetWindowTextW(h, caption, 256);
      self->seen.push_back(caption);
      self->lastButtons.clear();
      self->lastVisible.clear();
      ::EnumChildWindows(h, CollectTexts, reinterpret_cast<LPARAM>(self));
      if (!self->m_answers.empty()) {
        int id = self->m_answers.front();
        self->m_answers.pop_front();
        // Answered through a posted command once the dialog runs its loop.
        ::PostMessageW(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(h, id));
      }
    }
  }
  return ::CallNextHookEx(nullptr, code, w, l);
}

}  // namespace wintest
