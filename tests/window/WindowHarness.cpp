/*
 * Drives real windows from a test by pumping the calling thread's messages, copying window pixels,
 * and answering or stepping through dialogs while a modal loop holds the test. The system calls
 * the hook, timer and enumeration callbacks without an object, so each dialog helper finds its
 * live instance through a static pointer; a second instance of the same class would take over that
 * pointer, and the end of either one clears it. Hooks and timers are bound to the creating thread,
 * so a helper must be made on the thread that shows the dialogs. Pixels flow from CaptureRect,
 * which both capture functions share, to SavePng.
 */
#include "tests/window/WindowHarness.h"

#include <dlgs.h>
#include <zlib.h>

#include <cstdio>

namespace wintest {

void Pump(int ms) {
  DWORD end = ::GetTickCount() + ms;
  do {
    // With ms 0 the body still runs once, draining the queue without sleeping. The signed
    // difference in the loop condition stays right when the tick count wraps to zero.
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (ms) ::Sleep(5);
  } while ((int)(end - ::GetTickCount()) > 0);
}

bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
  const DWORD start = ::GetTickCount();
  // The condition is tested before any pumping, so if it already holds no message is handled. The
  // time limit is checked only between rounds of about 20 ms, so the wait can overrun by a round
  // or by a slow handler.
  while (!done()) {
    if (::GetTickCount() - start > ms) return false;
    Pump(20);
  }
  return true;
}

namespace {
struct OwnWindowSearch {
  const wchar_t* cls;
  const wchar_t* caption;
  bool visibleOnly;
  HWND found;
};
BOOL CALLBACK MatchOwnWindow(HWND h, LPARAM l) {
  auto* search = reinterpret_cast<OwnWindowSearch*>(l);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(h, &pid);
  // TRUE lets the enumeration go on to the next window; FALSE, after a match, stops it, so the
  // first match wins.
  if (pid != ::GetCurrentProcessId() || (search->visibleOnly && !::IsWindowVisible(h))) return TRUE;
  wchar_t cls[64] = {}, caption[256] = {};
  ::GetClassNameW(h, cls, 64);
  ::GetWindowTextW(h, caption, 256);
  if ((search->cls && lstrcmpW(cls, search->cls)) || (search->caption && lstrcmpW(caption, search->caption)))
    return TRUE;
  search->found = h;
  return FALSE;
}
}  // namespace

HWND FindOwnWindow(const wchar_t* cls, const wchar_t* caption, bool visibleOnly) {
  OwnWindowSearch search{cls, caption, visibleOnly, nullptr};
  ::EnumWindows(MatchOwnWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Copies a screen rectangle out of the top-level window's own DC. An empty rectangle gives back
// its size with no pixels.
static Pixels CaptureRect(HWND top, const RECT& screen) {
  Pixels p;
  p.width = screen.right - screen.left;
  p.height = screen.bottom - screen.top;
  if (p.width <= 0 || p.height <= 0) return p;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = p.width;
  // A negative height makes the rows run top-down, the order Pixels::At indexes. At 32 bits a
  // pixel the rows have no padding, so width * height values cover the bitmap.
  bi.bmiHeader.biHeight = -p.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC wdc = ::GetWindowDC(top);
  HDC mem = ::CreateCompatibleDC(wdc);
  HBITMAP bmp = ::CreateDIBSection(wdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(mem, bmp);
  // The window DC starts at the window's outer corner, so screen coordinates are shifted by it: a
  // client area at x 108 in a window at x 100 is read from x 8. The flush completes batched
  // drawing before the bits are read directly.
  RECT topRect;
  ::GetWindowRect(top, &topRect);
  ::BitBlt(mem, 0, 0, p.width, p.height, wdc, screen.left - topRect.left, screen.top - topRect.top, SRCCOPY);
  ::GdiFlush();
  // The bits belong to the bitmap, so they are copied out before it is deleted.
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

// Most significant byte first, as PNG stores its numbers: 200 becomes 0, 0, 0, 200.
static void Put32(std::vector<unsigned char>& v, uint32_t x) {
  v.push_back(x >> 24);
  v.push_back(x >> 16);
  v.push_back(x >> 8);
  v.push_back(x);
}

static void Chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
  Put32(out, (uint32_t)data.size());
  // The checksum covers the type and the data but not the length, so its start is noted after the
  // length is written.
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, out.data() + start, (uInt)(out.size() - start));
  Put32(out, (uint32_t)crc);
}

bool SavePng(const Pixels& p, const std::string& path) {
  std::vector<unsigned char> raw;
  // Each row takes one filter byte and three bytes a pixel: a 2 by 2 image needs 2 * (2 * 3 + 1) =
  // 14 bytes.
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
  // compress has lowered zlen from the upper bound to the size really used; the unused tail must
  // not reach the IDAT chunk.
  z.resize(zlen);
  std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> ihdr;
  Put32(ihdr, p.width);
  Put32(ihdr, p.height);
  // Eight bits a sample, colour type 2 (RGB), then the standard compression and filter methods and
  // no interlacing.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  Chunk(out, "IHDR", ihdr);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose comes first so that the file is closed even after a short write; a failure while
  // flushing also counts as failure.
  return fclose(f) == 0 && ok;
}

ModalResponder* ModalResponder::s_current = nullptr;

ModalResponder::ModalResponder() {
  s_current = this;
  m_hook = ::SetWindowsHookExW(WH_CBT, Hook, nullptr, ::GetCurrentThreadId());
  m_initHook = ::SetWindowsHookExW(WH_CALLWNDPROCRET, AfterMessage, nullptr, ::GetCurrentThreadId());
}

ModalResponder::~ModalResponder() {
  ::UnhookWindowsHookEx(m_initHook);
  ::UnhookWindowsHookEx(m_hook);
  s_current = nullptr;
}

static BOOL CALLBACK CollectTexts(HWND h, LPARAM l) {
  auto* self = reinterpret_cast<ModalResponder*>(l);
  wchar_t cls[32] = {}, text[4096] = {};
  ::GetClassNameW(h, cls, 32);
  ::GetWindowTextW(h, text, 4096);
  // Appends to the entry Answer has just pushed, giving "caption|first text|second text".
  if (!lstrcmpiW(cls, L"Static")) self->seen.back() += std::wstring(L"|") + text;
  if (!lstrcmpiW(cls, L"Button")) {
    RECT r;
    ::GetWindowRect(h, &r);
    ::MapWindowPoints(nullptr, ::GetParent(h), reinterpret_cast<POINT*>(&r), 2);
    self->lastButtons.push_back({::GetDlgCtrlID(h), r});
    // Reads the button's own style bit, since IsWindowVisible would also depend on whether the
    // parent is shown.
    self->lastVisible.push_back({::GetDlgCtrlID(h), (::GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0});
  }
  return TRUE;
}

void ModalResponder::Answer(HWND h) {
  // Activation can come repeatedly and the late timer may follow it; the property on the window
  // keeps one dialog from using up two answers.
  if (::GetPropW(h, L"wintest.answered")) return;
  ::SetPropW(h, L"wintest.answered", (HANDLE)1);
  wchar_t caption[256] = {};
  ::GetWindowTextW(h, caption, 256);
  seen.push_back(caption);
  lastButtons.clear();
  lastVisible.clear();
  ::EnumChildWindows(h, CollectTexts, reinterpret_cast<LPARAM>(this));
  // With no answer queued the dialog is still recorded, but it stays open until something else
  // closes it.
  if (!m_answers.empty()) {
    int id = m_answers.front();
    m_answers.pop_front();
    // Answered through a posted command once the dialog runs its loop.
    ::PostMessageW(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(h, id));
  }
}

// Only a dialog of this thread: under Wine the activation hook also sees
// windows of other processes taking the focus (a parallel test's dialog),
// and answering one would use up this test's answer and click in the other.
// Nor the system's open or save dialog: it wants a file name, not a button,
// and a queued answer it took (its OK with no name, or with one it refuses)
// would leave the box the answer was meant for waiting for ever.
static bool IsDialog(HWND h) {
  if (::GetWindowThreadProcessId(h, nullptr) != ::GetCurrentThreadId()) return false;
  wchar_t cls[32] = {};
  ::GetClassNameW(h, cls, 32);
  if (lstrcmpW(cls, L"#32770")) return false;
  // The file types and the folder ("Look in") lists of the file dialogs.
  return !(::GetDlgItem(h, cmb1) && ::GetDlgItem(h, cmb2));
}

// A dialog is answered when it becomes active, laid out and shown.
LRESULT CALLBACK ModalResponder::Hook(int code, WPARAM w, LPARAM l) {
  if (code == HCBT_ACTIVATE && s_current && IsDialog((HWND)w)) s_current->Answer((HWND)w);
  return ::CallNextHookEx(nullptr, code, w, l);
}

// On a busy display a dialog may open without ever being activated (another
// program's window keeps the focus): one second after its initialisation it
// is answered anyway, so that a test never waits for ever.
static const UINT_PTR kLateAnswerTimer = 0x7E57;
void CALLBACK ModalResponder::LateAnswer(HWND h, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(h, id);
  // For a dialog already answered on activation, Answer returns at once.
  if (s_current) s_current->Answer(h);
}

LRESULT CALLBACK ModalResponder::AfterMessage(int code, WPARAM w, LPARAM l) {
  const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(l);
  // This hook runs after the window procedure has handled the message, so the dialog's
  // initialisation is done. Child dialogs, such as pages inside another dialog, are left out
  // because they are not answered on their own.
  if (code == HC_ACTION && m->message == WM_INITDIALOG && s_current && IsDialog(m->hwnd) &&
      !(::GetWindowLongPtrW(m->hwnd, GWL_STYLE) & WS_CHILD))
    ::SetTimer(m->hwnd, kLateAnswerTimer, 1000, LateAnswer);
  return ::CallNextHookEx(nullptr, code, w, l);
}

DialogDriver* DialogDriver::s_self = nullptr;

DialogDriver::DialogDriver(int markerId, std::vector<Step> steps, bool onlyWhenEnabled)
    : m_marker(markerId), m_onlyWhenEnabled(onlyWhenEnabled), m_steps(std::move(steps)) {
  s_self = this;
  // Without a window the system picks the timer id, which must be kept for KillTimer.
  m_timer = SetTimer(nullptr, 0, 40, Tick);
}

DialogDriver::~DialogDriver() {
  KillTimer(nullptr, m_timer);
  s_self = nullptr;
}

// Stops at the first fitting dialog and hands it back through l. It reads s_self unchecked,
// relying on Tick having tested it.
BOOL CALLBACK DialogDriver::Find(HWND h, LPARAM l) {
  wchar_t cls[16] = {};
  GetClassNameW(h, cls, 16);
  if (!lstrcmpW(cls, L"#32770") && IsWindowVisible(h) && GetDlgItem(h, s_self->m_marker) &&
      (!s_self->m_onlyWhenEnabled || IsWindowEnabled(h))) {
    *reinterpret_cast<HWND*>(l) = h;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK DialogDriver::Tick(HWND, UINT, UINT_PTR, DWORD) {
  DialogDriver* self = s_self;
  // A step may open a message box whose loop dispatches this timer again; m_busy keeps the same
  // step from being entered twice. The Done test keeps m_next inside m_steps.
  if (!self || self->m_busy || self->Done()) return;
  HWND dlg = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), Find, reinterpret_cast<LPARAM>(&dlg));
  if (!dlg) return;
  self->m_busy = true;
  if (self->m_steps[self->m_next](dlg)) ++self->m_next;
  self->m_busy = false;
}

}  // namespace wintest
