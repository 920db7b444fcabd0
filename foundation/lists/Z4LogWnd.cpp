/*
 * Turns a text and its tick into a time-stamped line and serves the stored lines to the list
 * window. AddLine works out the stamp from a base pair of system time and tick, appends under the
 * lock and posts a refresh; line counts and ranges are read under the same lock. The key handler
 * clears, hides, scrolls or moves between the parent's tabs.
 */
#include "foundation/lists/Z4LogWnd.h"

#include <mmsystem.h>

#include <vector>

#include "foundation/lists/ListHost.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/lists.h"

BEGIN_MESSAGE_MAP(CZ4LogWnd, CListWnd)
  ON_WM_GETDLGCODE()
  ON_WM_KEYDOWN()
END_MESSAGE_MAP()

CZ4LogWnd::CZ4LogWnd() {
  ::GetSystemTimeAsFileTime(&m_baseTime);
  m_baseTick = ::timeGetTime();
}

CZ4LogWnd::~CZ4LogWnd() {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  m_lines.Clear();
}

void CZ4LogWnd::SetBaseTime(const FILETIME& utc, DWORD tick) {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  m_baseTime = utc;
  m_baseTick = tick;
}

size_t CZ4LogWnd::StoredLength() {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  return m_lines.StoredLength();
}

void CZ4LogWnd::AddLine(LPCWSTR text, DWORD tick) {
  FILETIME base;
  DWORD baseTick;
  {
    // Both halves of the base are copied under one lock, so a concurrent SetBaseTime cannot pair a
    // new time with an old tick.
    CLockedCode guard(&m_lock, CExecutionLock::kForever);
    base = m_baseTime;
    baseTick = m_baseTick;
  }
  // FILETIME counts 100 ns units, so a millisecond is 10000 of them: a tick 250 after the base
  // adds 2500000.
  ULARGE_INTEGER t;
  t.LowPart = base.dwLowDateTime;
  t.HighPart = base.dwHighDateTime;
  // The tick difference wraps like the tick itself (49.7 days).
  t.QuadPart += (ULONGLONG)(DWORD)(tick - baseTick) * 10000ULL;
  FILETIME utc{t.LowPart, t.HighPart}, local{};
  SYSTEMTIME st{};
  ::FileTimeToLocalFileTime(&utc, &local);
  ::FileTimeToSystemTime(&local, &st);
  std::wstring line = z4::lists::TimeStamp(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
  if (text) line += text;
  {
    // Concurrent callers are stored in the order they get the lock, which need not be the order of
    // their ticks.
    CLockedCode guard(&m_lock, CExecutionLock::kForever);
    m_lines.Append(std::move(line));
  }
  // Any thread may add: the window refreshes on its own thread, once per burst.
  PostRefresh();
}

CString CZ4LogWnd::GetHeaderText() { return LoadResString(IDS_LIST_TIME_HEADER); }

BOOL CZ4LogWnd::Reset() {
  {
    // The guard ends before the base reset because the lock is not re-entrant.
    CLockedCode guard(&m_lock, CExecutionLock::kForever);
    m_lines.Clear();
  }
  return CListWnd::Reset();
}

int CZ4LogWnd::GetLineCount() {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  if (!guard.IsLocked()) return 0;
  return (int)m_lines.Count();
}

BOOL CZ4LogWnd::GetLines(int first, int count, CStringArray* lines) {
  if (first < 0 || count < 0) return FALSE;
  std::vector<std::wstring> got;
  {
    CLockedCode guard(&m_lock, CExecutionLock::kForever);
    if (!guard.IsLocked()) return FALSE;
    m_lines.Get((size_t)first, (size_t)count, &got);
  }
  // A range past the end yields fewer lines and still TRUE.
  for (const std::wstring& s : got) lines->Add(CString(s.c_str(), (int)s.size()));
  return TRUE;
}

HWND CZ4LogWnd::Tabs() const {
  HWND parent = ::GetParent(m_hWnd);
  return parent ? ::GetDlgItem(parent, IDC_LIST_TABS) : nullptr;
}

void CZ4LogWnd::MoveTab(int step) {
  HWND tabs = Tabs();
  if (!tabs) return;
  int focus = (int)::SendMessageW(tabs, TCM_GETCURFOCUS, 0, 0);
  const int count = (int)::SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0);
  // With three tabs and focus on 2, a step of 1 gives 3, is cut back to 2 and sends nothing;
  // without tabs next becomes -1.
  int next = focus + step;
  if (next < 0) next = 0;
  if (next >= count) next = count - 1;
  if (next >= 0 && next != focus) ::SendMessageW(tabs, TCM_SETCURFOCUS, next, 0);
}

void CZ4LogWnd::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  const bool ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
  const bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
  switch (key) {
    case VK_DELETE:
      Reset();
      return;
    case VK_ESCAPE:
      // As a child, the list hides its parent, not just itself.
      if (GetStyle() & WS_CHILD)
        ::ShowWindow(::GetParent(m_hWnd), SW_HIDE);
      else
        ShowWindow(SW_HIDE);
      return;
    case VK_ADD:
    case VK_SUBTRACT:
      if (ctrl) {
        lists::ChangeFontSize(key == VK_ADD ? 10 : -10);
        return;
      }
      break;
    case VK_TAB:
      if (Tabs()) {
        MoveTab(shift ? -1 : 1);
      } else if (HWND parent = ::GetParent(m_hWnd)) {
        if (HWND next = ::GetNextDlgTabItem(parent, m_hWnd, shift)) ::SetFocus(next);
      }
      return;
    case VK_LEFT:
    case VK_RIGHT:
      // The arrows scroll while there is a horizontal scroll bar and otherwise change tabs.
      if (GetStyle() & WS_HSCROLL) {
        // One column, or one page with Ctrl.
        SendMessage(WM_HSCROLL, key == VK_LEFT ? (ctrl ? SB_PAGELEFT : SB_LINELEFT) : (ctrl ? SB_PAGERIGHT : SB_LINERIGHT));
      } else {
        MoveTab(key == VK_LEFT ? -1 : 1);
      }
      return;
    default: break;
  }
  CListWnd::OnKeyDown(key, repeat, flags);
}
