#include "classlib/window/ToolBar.h"

#include <algorithm>
#include <vector>

#include "classlib/window/MessageLoop.h"

IMPLEMENT_DYNAMIC(CToolBar, CWnd)

BEGIN_MESSAGE_MAP(CToolBar, CWnd)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

namespace {
// The state of one button as a command update sets it.
class CToolCmdUI : public CCmdUI {
 public:
  void Enable(BOOL on) override {
    m_bEnableChanged = TRUE;
    CToolBar* bar = static_cast<CToolBar*>(m_pOther);
    LRESULT state = bar->SendMessage(TB_GETSTATE, m_nID);
    if (state == -1) return;
    LRESULT next = on ? (state | TBSTATE_ENABLED) : (state & ~TBSTATE_ENABLED);
    if (next != state) bar->SendMessage(TB_SETSTATE, m_nID, MAKELONG(next, 0));
  }
  void SetCheck(int check) override {
    CToolBar* bar = static_cast<CToolBar*>(m_pOther);
    LRESULT state = bar->SendMessage(TB_GETSTATE, m_nID);
    if (state == -1) return;
    LRESULT next = (state & ~(TBSTATE_CHECKED | TBSTATE_INDETERMINATE));
    if (check == 1) next |= TBSTATE_CHECKED;
    if (check == 2) next |= TBSTATE_INDETERMINATE;
    if (next != state) bar->SendMessage(TB_SETSTATE, m_nID, MAKELONG(next, 0));
  }
  void SetText(LPCWSTR) override {}
};
}  // namespace

BOOL CToolBar::CreateEx(CWnd* parent, DWORD ctrlStyle, DWORD style, UINT id) {
  RECT r{0, 0, 0, 0};
  // The low word of style holds the bar styles of docking frames; the frame
  // places the bar itself, so the control neither moves nor sizes itself.
  DWORD windowStyle = (style & 0xFFFF0000) | (ctrlStyle & 0xFFFF) | TBSTYLE_TOOLTIPS | CCS_NOPARENTALIGN |
                      CCS_NORESIZE | CCS_NODIVIDER;
  if (!CWnd::CreateEx(0, TOOLBARCLASSNAMEW, nullptr, windowStyle, r, parent, id)) return FALSE;
  SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
  return TRUE;
}

void CToolBar::SetImageLists(HIMAGELIST normal, HIMAGELIST hot, HIMAGELIST disabled) {
  SendMessage(TB_SETIMAGELIST, 0, (LPARAM)normal);
  SendMessage(TB_SETHOTIMAGELIST, 0, (LPARAM)hot);
  SendMessage(TB_SETDISABLEDIMAGELIST, 0, (LPARAM)disabled);
  int cx = 0, cy = 0;
  if (normal && ImageList_GetIconSize(normal, &cx, &cy)) SendMessage(TB_SETBITMAPSIZE, 0, MAKELONG(cx, cy));
}

BOOL CToolBar::LoadBitmapStrip(HBITMAP strip, int cx) {
  if (!m_strip.CreateFromStrip(strip, cx)) return FALSE;
  SetImageLists(m_strip, nullptr, nullptr);
  return TRUE;
}

BOOL CToolBar::SetButtons(const Button* buttons, int count) {
  while (SendMessage(TB_BUTTONCOUNT) > 0) SendMessage(TB_DELETEBUTTON, 0);
  std::vector<TBBUTTON> table(count);
  for (int i = 0; i < count; ++i) {
    TBBUTTON& b = table[i];
    b = TBBUTTON{};
    b.fsStyle = buttons[i].style;
    b.fsState = TBSTATE_ENABLED;
    if (buttons[i].style & BTNS_SEP) continue;
    b.idCommand = int(buttons[i].command);
    b.iBitmap = buttons[i].image;
    b.iString = buttons[i].text ? (INT_PTR)buttons[i].text : -1;
  }
  BOOL ok = count == 0 || SendMessage(TB_ADDBUTTONSW, count, (LPARAM)table.data());
  FitButtonsToTexts();
  SendMessage(TB_AUTOSIZE);
  return ok;
}

void CToolBar::FitButtonsToTexts() {
  // A label is drawn between the button's edges and cut with an ellipsis
  // when it needs more. A sized button is the padding plus the wider of its
  // label and image; a control that keeps less padding than the two edges
  // (Wine's keeps at most one edge) cuts every label wider than the image.
  // Such a button gets what its label lacks, and an edge of air each side.
  const int edge = ::GetSystemMetrics(SM_CXEDGE);
  const int padding = LOWORD(SendMessage(TB_GETPADDING));
  int imageWidth = 0, imageHeight = 0;
  if (HIMAGELIST images = (HIMAGELIST)SendMessage(TB_GETIMAGELIST))
    ImageList_GetIconSize(images, &imageWidth, &imageHeight);
  HDC dc = ::GetDC(m_hWnd);
  HFONT font = (HFONT)SendMessage(WM_GETFONT);
  HGDIOBJ old = ::SelectObject(dc, font ? (HGDIOBJ)font : ::GetStockObject(DEFAULT_GUI_FONT));
  const int count = GetButtonCount();
  for (int i = 0; i < count; ++i) {
    TBBUTTON b{};
    if (!SendMessage(TB_GETBUTTON, i, (LPARAM)&b) || (b.fsStyle & BTNS_SEP)) continue;
    wchar_t text[256] = {};
    const LRESULT length = SendMessage(TB_GETBUTTONTEXTW, b.idCommand, 0);
    if (length <= 0 || length >= 255) continue;
    SendMessage(TB_GETBUTTONTEXTW, b.idCommand, (LPARAM)text);
    RECT extent{0, 0, 0, 0};
    ::DrawTextW(dc, text, -1, &extent, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER);
    const int textWidth = extent.right - extent.left;
    const int lack = textWidth + 2 * edge - (padding + std::max(textWidth, imageWidth));
    if (lack <= 0) continue;
    RECT r{};
    GetItemRect(i, &r);
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_SIZE | TBIF_BYINDEX;
    info.cx = WORD(r.right - r.left + lack + 2 * edge);
    SendMessage(TB_SETBUTTONINFOW, i, (LPARAM)&info);
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
}

UINT CToolBar::GetItemID(int index) const {
  TBBUTTON b{};
  if (!SendMessage(TB_GETBUTTON, index, (LPARAM)&b)) return 0;
  return (b.fsStyle & BTNS_SEP) ? 0 : UINT(b.idCommand);
}

BOOL CToolBar::SetButtonText(int index, LPCWSTR text) {
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_TEXT | TBIF_BYINDEX;
  info.pszText = const_cast<LPWSTR>(text);
  return (BOOL)SendMessage(TB_SETBUTTONINFOW, index, (LPARAM)&info);
}

int CToolBar::GetBarHeight() const {
  if (!m_hWnd) return 0;
  RECT r{};
  int count = GetButtonCount();
  int height = 0;
  for (int i = 0; i < count; ++i) {
    GetItemRect(i, &r);
    if (r.bottom > height) height = r.bottom;
  }
  if (height == 0) {
    ::GetWindowRect(m_hWnd, &r);
    height = r.bottom - r.top;
  }
  return height + 2;
}

void CToolBar::OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler) {
  if (!target) return;
  CToolCmdUI state;
  state.m_pOther = this;
  state.m_nIndexMax = (UINT)GetButtonCount();
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; state.m_nIndex++) {
    state.m_nID = GetItemID((int)state.m_nIndex);
    if (state.m_nID == 0) continue;
    state.DoUpdate(target, disableIfNoHandler);
  }
}

LRESULT CToolBar::OnIdleUpdateCmdUI(WPARAM disableIfNoHandler, LPARAM) {
  if (!IsWindowVisible()) return 0;
  // The frame routes the commands: its pane first, then itself, then the
  // application.
  CWnd* owner = CWnd::FromHandlePermanent(::GetParent(m_hWnd));
  OnUpdateCmdUI(owner, (BOOL)disableIfNoHandler);
  return 0;
}
