#include "classlib/window/ToolBar.h"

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
  SendMessage(TB_AUTOSIZE);
  return ok;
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
