/*
 * Runs the status bar window, with errors in the first pane, infos in the second and a pop-up list
 * of past texts for each. A message handler takes over the text, adds it to the list if asked, and
 * then sets the pane or starts the flash. The flash is painted over the first pane and not stored
 * in it, so the pane's own text returns afterwards. m_flash and m_info hold the timing rules, and
 * window timers drive them. The window can be replaced while the object lives on; timers and the
 * status target belong to the window and need care then.
 */
#include "foundation/statusbar/StatBar.h"

#include <mmsystem.h>

#include <algorithm>
#include <cstdlib>

#include "foundation/status/StatusTexts.h"
#include "foundation/ui/ControlSubclasses.h"
#include "resources/ids/lists.h"

namespace {
UINT g_infoMessage = StatusInfoMessage();
UINT g_errorMessage = StatusErrorMessage();
UINT g_settingsMessage = ::RegisterWindowMessageW(L"WM_Z4TOOLSETINGCHANGE");

// A received text: owned here from now on, freed when the scope ends.
struct ReceivedText {
  // The text is null both for lParam 0 and for a pointer that is not on record; the handlers look
  // at lParam to tell a clear request from a foreign message.
  explicit ReceivedText(LPARAM l) : text(TakeStatusText(l)) {}
  ~ReceivedText() { free(text); }
  wchar_t* text;
};
}  // namespace

BEGIN_MESSAGE_MAP(CStatBar, CStatusBar)
  ON_WM_CREATE()
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_WM_LBUTTONUP()
  ON_WM_SETCURSOR()
  ON_WM_WINDOWPOSCHANGED()
  ON_WM_NCDESTROY()
  ON_REGISTERED_MESSAGE(g_infoMessage, OnInfo)
  ON_REGISTERED_MESSAGE(g_errorMessage, OnErrorFlash)
  ON_REGISTERED_MESSAGE(g_settingsMessage, OnSettingsChange)
END_MESSAGE_MAP()

CStatBar::CStatBar() : m_info(::timeGetTime()), m_clock([] { return (DWORD)::timeGetTime(); }) {
  m_hand = ::LoadCursorW(nullptr, IDC_HAND);
  if (!m_hand) m_hand = ::LoadCursorW(wndlib::ResourceHandle(), MAKEINTRESOURCEW(IDC_LIST_HAND));
}

CStatBar::~CStatBar() {
  // Destroyed here, while the object is still a CStatBar, the window's last messages still reach
  // OnNcDestroy below.
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

BOOL CStatBar::SetIndicators(const UINT* ids, int count) {
  m_indicators.assign(ids, ids + count);
  return CStatusBar::SetIndicators(ids, count);
}

void CStatBar::CreateList(CZ4LogWnd& list) {
  if (list.m_hWnd) return;
  CWnd* owner = wndlib::MainWnd();
  // Without a main window the top window above the bar becomes the owner. An owned pop-up stays in
  // front of its owner and is destroyed with it.
  HWND ownerWnd = owner && owner->m_hWnd ? owner->m_hWnd : ::GetAncestor(m_hWnd, GA_ROOT);
  // A pop-up of a plain class (no background or icon), empty title.
  LPCWSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW));
  list.CreateEx(WS_EX_TOOLWINDOW | WS_EX_CLIENTEDGE, cls, L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 100, 50,
                ownerWnd, nullptr);
}

int CStatBar::OnCreate(LPCREATESTRUCTW cs) {
  if (CStatusBar::OnCreate(cs) == -1) return -1;
  // Recreate gives the bar a new window, but the lists are members and keep theirs; CreateList
  // leaves an existing one alone.
  CreateList(m_errorList);
  CreateList(m_infoList);
  // The first bar becomes the status target.
  ExchangeStatusTarget(nullptr, m_hWnd);
  return 0;
}

// ------------------------------------------------------------------ texts

LRESULT CStatBar::OnErrorFlash(WPARAM mode, LPARAM l) {
  ReceivedText received(l);
  if (l && !received.text) return 0;  // not a status text of this process
  if (!received.text) {
    StopFlash();
    return 0;
  }
  if (!m_hWnd) return 0;
  const std::wstring text = received.text;
  if ((mode & kStatusAlsoList) && m_errorList.m_hWnd) {
    m_errorList.AddLine(received.text, (DWORD)::timeGetTime());
    LayoutLogPanes();
  }
  if (mode & kStatusSteady) {
    // A steady text goes into the pane itself. While an error flashes it is covered, and it shows
    // once the flash ends.
    SetPaneText(0, received.text, TRUE);
  } else {
    // Compared before Error() stores the new text, or it would never differ.
    const bool changed = text != m_flash.Text();
    // The timer is set only when a flash begins. Setting it again for each text would restart its
    // 200 ms period, and a quick run of errors would hold up the blinking.
    if (m_flash.Error(text, Now())) SetTimer(kBlinkTimer, z4::statusbar::FlashState::kBlinkMs);
    // A new text is drawn at once, also while an older one flashes.
    if (changed || m_flash.Flashing()) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }
  return 0;
}

LRESULT CStatBar::OnInfo(WPARAM mode, LPARAM l) {
  ReceivedText received(l);
  if (l && !received.text) return 0;
  if (!received.text) {
    SetPaneText(1, L"", TRUE);
    return 0;
  }
  if ((mode & kStatusAlsoList) && m_infoList.m_hWnd) {
    m_infoList.AddLine(received.text, (DWORD)::timeGetTime());
    LayoutLogPanes();
  }
  const DWORD now = Now();
  const std::wstring shown(static_cast<LPCWSTR>(GetPaneText(1)));
  // The comparison uses what the pane shows now. A repeat 200 ms after the last display is
  // dropped, one after 334 ms is shown, and once the pane has been emptied the same text shows at
  // once.
  if (m_info.ShouldShow(received.text, shown, now)) {
    SetPaneText(1, received.text, TRUE);
    m_info.Shown(now);
    // Setting the running timer again restarts it, so the pane empties 2000 ms after the last text
    // displayed; a dropped repeat does not prolong it.
    SetTimer(kInfoTimer, z4::statusbar::InfoState::kExpiryMs);
  }
  return 0;
}

void CStatBar::StopFlash() {
  // The state is cleared first because the redraw below paints at once, and OnPaint must no longer
  // find a flash.
  m_flash.Stop();
  if (!m_hWnd) return;
  KillTimer(kBlinkTimer);
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
}

// ------------------------------------------------------------------ timers

void CStatBar::OnTimer(UINT_PTR id) {
  switch (id) {
    case kBlinkTimer:
      switch (m_flash.Blink(Now())) {
        case z4::statusbar::FlashState::Tick::Redraw:
          RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
          break;
        // Blink has already ended the flash in its state; StopFlash removes the timer and uncovers
        // the pane.
        case z4::statusbar::FlashState::Tick::Stop: StopFlash(); break;
        case z4::statusbar::FlashState::Tick::Nothing: break;
      }
      return;
    case kRecreateTimer:
      // Window timers repeat until they are killed, so the one-shot ones are killed before their
      // work, which may set them again.
      KillTimer(id);
      Recreate();
      return;
    case kInfoTimer:
      KillTimer(id);
      SetPaneText(1, L"", TRUE);
      return;
    case kLayoutTimer:
      KillTimer(id);
      LayoutLogPanes();
      return;
    default: CStatusBar::OnTimer(id);
  }
}

// ------------------------------------------------------------------ painting

void CStatBar::OnPaint() {
  // The control paints every pane with its own text and drawing type; while
  // an error flashes, the first pane is drawn over with the flash text.
  Default();
  if (!m_flash.Flashing()) return;
  RECT pane;
  GetItemRect(0, &pane);
  // The control has already painted and validated the window in Default(), so BeginPaint would
  // offer no area to draw on.
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ old = ::SelectObject(dc, (HFONT)SendMessage(WM_GETFONT));
  const bool hi = m_flash.Highlight();
  ::SetBkColor(dc, ::GetSysColor(hi ? COLOR_ACTIVECAPTION : COLOR_BTNFACE));
  ::SetTextColor(dc, ::GetSysColor(hi ? COLOR_CAPTIONTEXT : COLOR_BTNTEXT));
  // The opaque rectangle fills the whole pane, which hides the pane's own text beneath, and
  // clipping keeps a long text out of the next pane.
  const std::wstring& text = m_flash.Text();
  ::ExtTextOutW(dc, pane.left + ::GetSystemMetrics(SM_CXEDGE), pane.top + ::GetSystemMetrics(SM_CYEDGE),
                ETO_CLIPPED | ETO_OPAQUE, &pane, text.c_str(), (UINT)text.size(), nullptr);
  ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
}

// ------------------------------------------------------------------ the lists

int CStatBar::PaneAt(CPoint pt) const {
  // Only the first two panes have a list; a bar with fewer panes ends the search sooner.
  for (int i = 0; i < 2 && i < GetCount(); ++i) {
    CRect r;
    GetItemRect(i, &r);
    if (r.PtInRect(pt)) return i;
  }
  return -1;
}

void CStatBar::ToggleList(CZ4LogWnd& list) {
  if (!list.m_hWnd) return;
  if (list.IsWindowVisible()) {
    list.ShowWindow(SW_HIDE);
    return;
  }
  // An empty list is not opened, though a visible one can always be closed above.
  if (list.GetLineCount() <= 0) return;
  // Placed before it is shown, so that it does not appear at an old position first.
  LayoutLogPanes();
  list.ShowWindow(SW_SHOWNOACTIVATE);
  SetTimer(kLayoutTimer, 55);
}

void CStatBar::OnLButtonUp(UINT flags, CPoint pt) {
  const int pane = PaneAt(pt);
  if (pane == 0) ToggleList(m_errorList);
  if (pane == 1) ToggleList(m_infoList);
  CStatusBar::OnLButtonUp(flags, pt);
}

BOOL CStatBar::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
  CPoint pt;
  ::GetCursorPos(&pt);
  // GetCursorPos gives screen coordinates, while the pane rectangles are relative to the bar.
  ScreenToClient(&pt);
  const int pane = PaneAt(pt);
  bool hand = false;
  if (pane == 0) hand = m_errorList.m_hWnd && (m_errorList.GetLineCount() > 0 || m_errorList.IsWindowVisible());
  if (pane == 1) hand = m_infoList.m_hWnd && m_infoList.GetLineCount() > 0;
  if (hand && m_hand) {
    ::SetCursor(m_hand);
    // TRUE ends the handling of the message, so the default cursor does not replace the hand.
    return TRUE;
  }
  return CStatusBar::OnSetCursor(wnd, hit, message);
}

// Places both lists in screen coordinates at the bottom of the frame's free area, errors at the
// left and infos at the right. They grow upwards with their content and may overlap when both are
// wide.
void CStatBar::LayoutLogPanes() {
  if (!m_hWnd) return;
  HWND frame = ::GetParent(m_hWnd);
  if (!frame) return;
  CRect area;
  ::GetClientRect(frame, &area);
  ::MapWindowPoints(frame, nullptr, (LPPOINT)&area, 2);
  CRect bar;
  GetWindowRect(&bar);
  // The clamp keeps the height from going negative when the bar lies above the area; the toolbar
  // below is treated the same way.
  if (IsWindowVisible() && bar.top < area.bottom) area.bottom = std::max<int>(area.top, bar.top);
  HWND toolbar = ::GetDlgItem(frame, kToolBarId);
  if (toolbar && ::IsWindowVisible(toolbar)) {
    CRect tb;
    ::GetWindowRect(toolbar, &tb);
    area.top = std::min<int>(area.bottom, area.top + tb.Height());
  }
  const int edgeX = ::GetSystemMetrics(SM_CXEDGE), edgeY = ::GetSystemMetrics(SM_CYEDGE);
  bool moved = false;
  for (CZ4LogWnd* list : {&m_errorList, &m_infoList}) {
    if (!list->m_hWnd) continue;
    const int wantW = list->GetTotalWidth() + 2 * edgeX + ::GetSystemMetrics(SM_CXVSCROLL);
    int wantH = list->GetTotalHeight() + 2 * edgeY;
    if (list->GetStyle() & WS_HSCROLL) wantH += ::GetSystemMetrics(SM_CYHSCROLL);
    // The content decides the width, limited by the area, but 100 is the floor: 700 wanted in an
    // area of 500 gives 500, and in an area of 80 it gives 100.
    const int w = std::max(100, std::min(wantW, area.Width()));
    const int h = std::max(50, std::min(wantH, area.Height()));
    const int x = list == &m_errorList ? area.left : area.right - w;
    CRect want(x, area.bottom - h, x + w, area.bottom);
    CRect now;
    list->GetWindowRect(&now);
    // Only a real change moves a list and asks for another pass, so the repeated layout stops once
    // the sizes have settled.
    if (now != want) {
      list->SetWindowPos(nullptr, want.left, want.top, want.Width(), want.Height(),
                         SWP_NOZORDER | SWP_NOACTIVATE);
      moved = true;
    }
  }
  // The lists measure their columns while drawing: lay out once more.
  if (moved) SetTimer(kLayoutTimer, 155);
}

// ------------------------------------------------------------------ window

void CStatBar::OnWindowPosChanged(WINDOWPOS* pos) {
  CStatusBar::OnWindowPosChanged(pos);
  HWND frame = ::GetParent(m_hWnd);
  if (!frame || !IsWindowVisible()) return;
  const bool grip = (GetStyle() & SBARS_SIZEGRIP) != 0;
  const bool sizing = (::GetWindowLongPtrW(frame, GWL_STYLE) & WS_THICKFRAME) != 0;
  // The grip should be there just when the frame can be sized. Further changes within the 55 ms
  // restart the timer, so they lead to one rebuild.
  if (grip != sizing) SetTimer(kRecreateTimer, 55);
}

void CStatBar::Recreate() {
  HWND frame = ::GetParent(m_hWnd);
  if (!frame) return;
  // The blink timer goes with the old window. If the flash stayed on, Error() would keep returning
  // false and no timer would start in the new window.
  StopFlash();
  const bool sizing = (::GetWindowLongPtrW(frame, GWL_STYLE) & WS_THICKFRAME) != 0;
  const DWORD style = (GetStyle() & ~(DWORD)SBARS_SIZEGRIP) | (sizing ? SBARS_SIZEGRIP : 0);
  const UINT id = (UINT)GetDlgCtrlID();
  // Read before Detach, while m_hWnd still names the old window.
  const bool wasTarget = GetStatusTarget() == m_hWnd;
  // The object stays; its window is made anew with the other grip style.
  // The pane texts and tips live in the object and go into the new window.
  m_recreating = true;
  // The old window goes back to the control's own procedure, so that it
  // cleans up after itself when destroyed.
  if (m_pfnSuper) ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, (LONG_PTR)m_pfnSuper);
  m_pfnSuper = nullptr;
  HWND old = Detach();
  ::ShowWindow(old, SW_HIDE);
  Create(CWnd::FromHandle(frame), style, id ? id : kDefaultId);
  // OnCreate claims the target only when there is none, so it could not take it from the old
  // window. The handover comes before the old window's texts are freed, so that later ones go to
  // the new window.
  if (wasTarget) ExchangeStatusTarget(old, m_hWnd);
  // Texts still on their way to the old window are freed with it.
  FreeStatusTextsFor(old);
  ::DestroyWindow(old);
  m_recreating = false;
  UpdateParts();
  // A WM_SIZE with the unchanged client size makes the frame arrange its children again, now with
  // the new window.
  RECT client;
  ::GetClientRect(frame, &client);
  ::SendMessageW(frame, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

void CStatBar::OnNcDestroy() {
  if (!m_recreating) {
    // The target is given up before the clean-up so that no further text is addressed here. If
    // another window, such as a wait dialog, holds it, it stays there.
    ExchangeStatusTarget(m_hWnd, nullptr);
    // Posted texts still queued for the bar are taken out and freed; texts
    // sent from other threads that the system has not delivered are freed
    // through the record of texts in flight.
    MSG msg;
    while (::PeekMessageW(&msg, m_hWnd, g_infoMessage, g_infoMessage, PM_REMOVE) ||
           ::PeekMessageW(&msg, m_hWnd, g_errorMessage, g_errorMessage, PM_REMOVE))
      free(TakeStatusText(msg.lParam));
    FreeStatusTextsFor(m_hWnd);
  }
  // Called last, since the steps above still need m_hWnd.
  CStatusBar::OnNcDestroy();
}

LRESULT CStatBar::OnSettingsChange(WPARAM, LPARAM) {
  // The layout is left to the timer, as the lists must draw before their sizes can be relied on.
  if (m_errorList.m_hWnd || m_infoList.m_hWnd) SetTimer(kLayoutTimer, 155);
  return 1;
}
