/*
 * Shows server notices as small stacked windows, each made, pumped and deleted by a thread of its
 * own. ShowTrayMessage splits the block and starts NoticeThread; the window's OnCreate picks the
 * place above the open ones and adds itself to the shared list. A closing notice leaves the list
 * through Unlist, which posts the newer ones the distance to slide down. The threads share the
 * list and its lock, and reach each other's windows by posted messages and by reading their
 * rectangles.
 */
#include "app/tray/TrayMsgWnd.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/tray/NoticeBlock.h"
#include "foundation/threads/ThreadStart.h"
#include "foundation/ui/Placement.h"
#include "resources/ids/lists.h"
#include "resources/ids/windowkit.h"

namespace z4 {
namespace {

constexpr int kTextWidth = 180;
constexpr int kWindowWidth = 200;
constexpr int kInset = 5;
constexpr UINT kTextId = 0xFFFF;

// The open notices, oldest first, shared by their threads and the closer.
struct NoticeList {
  // A critical section lets its owner enter again; OnCreate relies on that when it calls Unlist
  // with the lock held.
  CRITICAL_SECTION lock;
  std::vector<HWND> windows;
  // Threads of notices; an ended one is deleted when the next notice starts.
  std::vector<CWinThread*> threads;
  // Raised before the thread starts and lowered only after its window is listed, so a notice is
  // not missed between the two.
  size_t starting = 0;  // notices whose window is not made yet
  NoticeList() { InitializeCriticalSection(&lock); }
};
NoticeList& List() {
  static NoticeList* list = new NoticeList;  // used up to the process's end
  return *list;
}
struct Locked {
  Locked() { EnterCriticalSection(&List().lock); }
  ~Locked() { LeaveCriticalSection(&List().lock); }
};

// The age after which an older notice closes; in the test build,
// Z4TOOL_NOTICE_AGE_MS shortens it for scripted runs.
UINT NoticeAge() {
#ifdef Z4_TEST_SEAMS
  wchar_t value[16] = {};
  if (GetEnvironmentVariableW(L"Z4TOOL_NOTICE_AGE_MS", value, 16) > 0) {
    long ms = wcstol(value, nullptr, 10);
    if (ms >= 10 && ms <= 600000) return UINT(ms);
  }
#endif
  return 20000;
}

struct NoticeJob {
  tray::Notice notice;
};

UINT __cdecl NoticeThread(LPVOID parameter) {
  NoticeJob* job = static_cast<NoticeJob*>(parameter);
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_IDLE);
  // Unit by unit: wchar_t is 16 bits on Windows, so surrogate pairs stay whole.
  const std::wstring text(job->notice.text.begin(), job->notice.text.end());
  const std::u16string title16 = tray::NoticeTitle(job->notice.caption);
  const std::wstring title(title16.begin(), title16.end());
  delete job;
  // Windows delivers a window's messages to the thread that made it, so Show and the loop below
  // must stay on this thread.
  auto* wnd = new CTrayMsgWnd(text);
  const bool shown = wnd->Show(title);
  {
    Locked lock;
    --List().starting;
  }
  const HWND handle = shown ? wnd->m_hWnd : nullptr;  // not created: the notice is lost
  // Ends without WM_QUIT: once the window is destroyed, IsWindow fails. The sleep keeps the
  // polling from using up a core.
  while (handle && ::IsWindow(handle)) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::Sleep(10);
  }
  delete wnd;  // its window is gone
  return 0;
}

// Takes a notice off the list; the newer notices, stacked above it, slide
// down by its height.
void Unlist(HWND wnd) {
  Locked lock;
  // OnClose and WM_DESTROY both come here; the second call for a window finds nothing, so nobody
  // slides twice.
  auto& windows = List().windows;
  for (size_t i = 0; i < windows.size(); ++i) {
    if (windows[i] != wnd) continue;
    RECT r{};
    ::GetWindowRect(wnd, &r);
    // Posted, not sent: the receiving thread may itself be waiting for the lock held here. When
    // the second of four notices closes, 80 high, the third and fourth each get 80.
    for (size_t k = i + 1; k < windows.size(); ++k)
      ::PostMessageW(windows[k], CTrayMsgWnd::kSlideMessage, WPARAM(r.bottom - r.top), 0);
    windows.erase(windows.begin() + long(i));
    return;
  }
}

void ForgetEndedThreads() {
  Locked lock;
  auto& threads = List().threads;
  for (size_t i = 0; i < threads.size();) {
    // A zero timeout only asks whether the thread has ended; after an erase the same index holds
    // the next one.
    if (::WaitForSingleObject(threads[i]->m_hThread, 0) == WAIT_OBJECT_0) {
      delete threads[i];
      threads.erase(threads.begin() + long(i));
    } else {
      ++i;
    }
  }
}

}  // namespace

BEGIN_MESSAGE_MAP(CTrayMsgWnd, CWnd)
ON_WM_CREATE()
ON_WM_CTLCOLOR()
ON_WM_MOVING()
ON_WM_TIMER()
ON_WM_CLOSE()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CTrayMsgWnd::CTrayMsgWnd(const std::wstring& text) : m_text(text) {
  m_font = ::CreateFontW(0, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"MS Sans Serif");
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, m_font);
  // DT_CALCRECT draws nothing; it sets the bottom to fit the wrapped text. The font is the one the
  // text control gets, or the height would not match.
  RECT measured{0, 0, kTextWidth, 0};
  ::DrawTextW(dc, m_text.c_str(), int(m_text.size()), &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  m_width = kWindowWidth + 2 * ::GetSystemMetrics(SM_CXDLGFRAME);
  // A text 39 high with a caption of 20 and frames of 3 gives 39 + 20 + 20 + 6 = 85.
  m_height = (measured.bottom - measured.top) + ::GetSystemMetrics(SM_CYSMCAPTION) + 20 +
             2 * ::GetSystemMetrics(SM_CYDLGFRAME);
  m_brush = ::CreateSolidBrush(::GetSysColor(COLOR_WINDOW));
}

CTrayMsgWnd::~CTrayMsgWnd() {
  if (m_font) ::DeleteObject(m_font);
  if (m_brush) ::DeleteObject(m_brush);
  if (m_smallIcon) ::DestroyIcon(m_smallIcon);
  if (m_largeIcon) ::DestroyIcon(m_largeIcon);
}

bool CTrayMsgWnd::Show(const std::wstring& title) {
  // The size is final but the place is not: OnCreate moves the window before it becomes visible.
  return CreateEx(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, nullptr, title.c_str(),
                  WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, m_width, m_height, nullptr, nullptr) != FALSE;
}

BOOL CTrayMsgWnd::PreCreateWindow(CREATESTRUCTW& cs) {
  cs.style |= WS_CLIPCHILDREN | WS_BORDER | WS_DLGFRAME;
  cs.dwExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  HCURSOR cursor = ::LoadCursorW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDC_LIST_HAND));
  if (!cursor) cursor = ::LoadCursorW(nullptr, IDC_HAND);
  cs.lpszClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, cursor, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  return TRUE;
}

int CTrayMsgWnd::OnCreate(LPCREATESTRUCTW) {
  if (Default() == -1) return -1;
  RECT area{};
  GetWindowWorkArea(m_hWnd, &area);
  {
    // Held from reading the tops to adding this window; otherwise two notices starting together
    // could take the same place.
    Locked lock;
    std::vector<int> tops;
    for (HWND open : List().windows) {
      RECT r;
      if (::GetWindowRect(open, &r)) tops.push_back(r.top);
    }
    const tray::Box box = tray::PlaceNotice({area.left, area.top, area.right, area.bottom}, m_width, m_height,
                                            tops.data(), tops.size());
    m_rect = {box.left, box.top, box.right, box.bottom};
    ClipOrCenterRectToMonitor(&m_rect, 0);
    ::SetWindowPos(m_hWnd, nullptr, m_rect.left, m_rect.top, m_rect.right - m_rect.left,
                   m_rect.bottom - m_rect.top, SWP_NOACTIVATE | SWP_NOZORDER);
    List().windows.push_back(m_hWnd);
    // At most kMaxOpen notices: the oldest make room.
    while (List().windows.size() > kMaxOpen) {
      HWND oldest = List().windows.front();
      // Taken off the list here, since the posted close is handled later and the loop needs the
      // list to shrink now. The new notice is listed already, so it slides down with the rest.
      Unlist(oldest);
      ::PostMessageW(oldest, WM_CLOSE, 0, 0);
    }
  }
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  // Loaded without LR_SHARED, so the destructor has to destroy both icons.
  m_smallIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_WAITDLG_SMALL), IMAGE_ICON, 16, 16, 0));
  m_largeIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_WAITDLG_LARGE), IMAGE_ICON, 32, 32, 0));
  if (m_smallIcon) ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
  if (m_largeIcon) ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_largeIcon));
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  ::InflateRect(&client, -kInset, -kInset);
  m_textCtl.Create(m_text.c_str(), WS_CHILD | WS_VISIBLE | SS_NOPREFIX, client, this, kTextId);
  if (m_textCtl.m_hWnd) ::SendMessageW(m_textCtl.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  ::SetTimer(m_hWnd, kAgeTimer, NoticeAge(), nullptr);
  return 0;
}

LRESULT CTrayMsgWnd::WindowProc(UINT msg, WPARAM w, LPARAM l) {
  // Distances add up, so a second gap that opens during a slide is not lost.
  if (msg == kSlideMessage) {
    // From the thread of a notice below that closed.
    m_pendingSlide += int(w);
    ::SetTimer(m_hWnd, kSlideTimer, 10, nullptr);
    return 0;
  }
  if (msg == WM_DESTROY) {
    ::KillTimer(m_hWnd, kSlideTimer);
    ::KillTimer(m_hWnd, kAgeTimer);
    Unlist(m_hWnd);  // destroyed without WM_CLOSE: not listed any more
  }
  return CWnd::WindowProc(msg, w, l);
}

HBRUSH CTrayMsgWnd::OnCtlColor(CDC* dc, CWnd*, UINT) {
  ::SetBkColor(dc->m_hDC, ::GetSysColor(COLOR_WINDOW));
  return m_brush;
}

void CTrayMsgWnd::OnMoving(UINT, LPRECT rect) {
  ::GetWindowRect(m_hWnd, rect);  // a notice cannot be dragged
}

void CTrayMsgWnd::OnTimer(UINT_PTR id) {
  if (id == kSlideTimer) {
    if (m_pendingSlide > 0) {
      // 12 pending pixels go as steps of 5, 5 and 2; the rest then falls to -3 and is set to 0
      // below.
      const int step = m_pendingSlide < kSlideStep ? m_pendingSlide : kSlideStep;
      RECT r;
      ::GetWindowRect(m_hWnd, &r);
      ::SetWindowPos(m_hWnd, nullptr, r.left, r.top + step, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      m_pendingSlide -= kSlideStep;
    }
    if (m_pendingSlide <= 0) {
      m_pendingSlide = 0;
      ::KillTimer(m_hWnd, kSlideTimer);
    }
  } else if (id == kAgeTimer) {
    Locked lock;
    // With no other notice listed the timer keeps running and asks again after another full age.
    if (List().windows.size() < 2) return;  // the newest stays
    ::KillTimer(m_hWnd, kAgeTimer);
    ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
  }
}

void CTrayMsgWnd::OnClose() {
  ::KillTimer(m_hWnd, kSlideTimer);
  ::KillTimer(m_hWnd, kAgeTimer);
  Unlist(m_hWnd);  // already gone from the list when closed by the cap or CloseAll
  DestroyWindow();
}

// A static control without SS_NOTIFY lets clicks through, so a click on the text arrives here as
// well.
void CTrayMsgWnd::OnLButtonDown(UINT, CPoint) { ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0); }

void ShowTrayMessage(const void* block, size_t length) {
  tray::Notice notice;
  if (!tray::SplitNotice(block, length, notice)) return;  // no terminators inside: dropped
  ForgetEndedThreads();
  {
    // A flood of notices faster than their windows appear: the ones beyond
    // the cap would close at once, so they start no thread at all.
    Locked lock;
    if (List().starting >= CTrayMsgWnd::kMaxOpen) return;
    ++List().starting;
  }
  auto* job = new (std::nothrow) NoticeJob{std::move(notice)};
  if (!job) {
    Locked lock;
    --List().starting;
    return;
  }
  // The job belongs to the thread once it has started; only a failed start deletes it here.
  CWinThread* thread = StartThread(NoticeThread, job);
  if (!thread) {
    delete job;
    Locked lock;
    --List().starting;
    return;
  }
  Locked lock;
  List().threads.push_back(thread);
}

void CloseAllTrayMessages() {
  Locked lock;
  auto& windows = List().windows;
  while (!windows.empty()) {
    HWND newest = windows.back();
    // Removed directly instead of through Unlist, so no window is told to slide while all are
    // closing.
    windows.pop_back();
    ::PostMessageW(newest, WM_CLOSE, 0, 0);
  }
}

size_t OpenTrayMessages(HWND* out, size_t max) {
  Locked lock;
  const auto& windows = List().windows;
  size_t n = 0;
  for (; n < windows.size() && n < max; ++n) out[n] = windows[n];
  return n;
}

}  // namespace z4
