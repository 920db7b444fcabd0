/*
 * Runs a dialog at a UI-scaled font size and paints its title button in code. DoModal swaps the
 * template's font before the window exists; OnInitDialog then finds the button, wraps it in a
 * CZ4xBtn that records the designed style, and only after that makes it owner-drawn. From then on
 * WM_DRAWITEM reaches the dialog, which hands the DC and the state to CZ4xBtn::Draw, where the
 * remembered style picks the look. The dialog owns the wrappers in m_buttons and lets them go when
 * its window is destroyed.
 */
#include "foundation/ui/Z4xDialog.h"

#include "foundation/ui/DrawHelpers.h"

namespace {
const COLORREF kCheckFace = RGB(232, 232, 232);

// The low four bits of a button style hold a type number, not flags, so they are compared as a
// whole.
UINT ButtonType(UINT style) { return style & 0x0F; }
bool IsPushType(UINT type) { return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON; }
}  // namespace

int ScaledTemplatePointSize(int pointSize, double scale) { return RoundHalfAway(pointSize * scale); }
// A text height of 14 at scale 1 gives 9 * 14 / 7 = 18.
int KitDialogFontHeight(int textHeight, double scale) { return RoundHalfAway(9.0 * scale * textHeight / 7.0); }

// ---------------------------------------------------------------- CZ4xBtn

BEGIN_MESSAGE_MAP(CZ4xBtn, CButton)
  ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
  ON_WM_CREATE()
END_MESSAGE_MAP()

CZ4xBtn::CZ4xBtn(HWND button) {
  if (SubclassWindow(button)) m_style = GetStyle();
}

void CZ4xBtn::PreSubclassWindow() {
  m_style = GetStyle();
  CButton::PreSubclassWindow();
}

int CZ4xBtn::OnCreate(LPCREATESTRUCTW cs) {
  int r = CButton::OnCreate(cs);
  if (r != -1) m_style = GetStyle();
  return r;
}

// Keeps the check state in m_check, since Windows stores none for an owner-drawn button.
void CZ4xBtn::OnClicked() {
  switch (ButtonType(m_style)) {
    case BS_AUTOCHECKBOX:
      m_check = m_check == 1 ? 0 : 1;
      break;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      m_check = m_check == 1 ? 0 : 1;
      ClearGroupSiblings();
      break;
    default:
      // Three states in turn: 0 (empty) to 2 (indeterminate) to 1 (checked) and back to 0.
      m_check = m_check == 1 ? 0 : (m_check == 2 ? 1 : 2);
      break;
  }
  Invalidate(TRUE);
}

// With buttons 1 to 3 in a group and 4 opening the next, a click on 2 clears 3, stops at 4, then
// clears 1 and stops because 1 carries WS_GROUP. The walk follows the z-order of the siblings, so
// it relies on the group's buttons standing next to each other there.
void CZ4xBtn::ClearGroupSiblings() {
  auto groupRadio = [](HWND h) -> CZ4xBtn* {
    auto* b = dynamic_cast<CZ4xBtn*>(CWnd::FromHandlePermanent(h));
    // Any other window, or a button without a CZ4xBtn, gives null and ends the walk.
    return b && ButtonType(b->m_style) == BS_AUTORADIOBUTTON ? b : nullptr;
  };
  // Forward: up to, not including, the first button of the next group.
  for (HWND h = ::GetWindow(m_hWnd, GW_HWNDNEXT); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    if (::GetWindowLongPtrW(h, GWL_STYLE) & WS_GROUP) break;
    CZ4xBtn* b = groupRadio(h);
    if (!b) break;
    b->m_check = 0;
    b->Invalidate(TRUE);
  }
  // Backward: down to and including the group's first button (the one with
  // WS_GROUP); nothing when this button opens its group.
  if (GetStyle() & WS_GROUP) return;
  for (HWND h = ::GetWindow(m_hWnd, GW_HWNDPREV); h; h = ::GetWindow(h, GW_HWNDPREV)) {
    CZ4xBtn* b = groupRadio(h);
    if (!b) break;
    b->m_check = 0;
    b->Invalidate(TRUE);
    if (::GetWindowLongPtrW(h, GWL_STYLE) & WS_GROUP) break;
  }
}

UINT CZ4xBtn::TextFormat(UINT style) {
  bool push = IsPushType(ButtonType(style));
  UINT f = DT_NOCLIP;
  // BS_CENTER is BS_LEFT and BS_RIGHT together, so it must be tested first and as a whole;
  // BS_VCENTER is likewise BS_TOP with BS_BOTTOM.
  if ((style & BS_CENTER) == BS_CENTER) f |= DT_CENTER;
  else if (style & BS_LEFT) f |= DT_LEFT;
  else if (style & BS_RIGHT) f |= DT_RIGHT;
  else f |= push ? DT_CENTER : DT_LEFT;
  if ((style & BS_VCENTER) == BS_VCENTER) f |= DT_VCENTER;
  else if (style & BS_TOP) f |= DT_TOP;
  else if (style & BS_BOTTOM) f |= DT_BOTTOM;
  else f |= push ? DT_VCENTER : DT_TOP;
  f |= (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  return f;
}

void CZ4xBtn::PushColors(UINT id, bool isDefault, bool focused, bool selected, bool disabled, COLORREF* face, COLORREF* text) {
  if (id == kZ4xTitleButtonId) {
    *face = RGB(120, 160, 200);
    *text = RGB(48, 48, 48);
    return;
  }
  *text = RGB(0, 0, 0);
  *face = RGB(192, 192, 192);
  // One state colour at most: disabled wins over selected, selected over focused. The default
  // button's tint below comes on top of it.
  if (disabled) {
    *text = DimColor(*text);
    *face = DimColor(*face);
  } else if (selected) {
    *face = ScaleColorPercent(*face, 110);
  } else if (focused) {
    *face = ScaleColorChannels(*face, 0.66, 0.88, 1.1);
  }
  if (isDefault) *face = ScaleColorChannels(*face, 0.9, 0.95, 1.05);
}

void CZ4xBtn::Draw(CDC* dc, bool focused, bool selected, bool disabled) {
  // The live type bits may already say BS_OWNERDRAW, so the look comes from the remembered style.
  switch (ButtonType(m_style)) {
    case BS_DEFPUSHBUTTON:
      DrawPush(dc, true, focused, selected, disabled);
      break;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
      DrawCheck(dc, false, focused, disabled);
      break;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      DrawCheck(dc, true, focused, disabled);
      break;
    case BS_GROUPBOX:
      dc->SetBkMode(TRANSPARENT);
      dc->SelectStockObject(NULL_BRUSH);
      break;
    default:
      DrawPush(dc, false, focused, selected, disabled);
      break;
  }
}

void CZ4xBtn::DrawPush(CDC* dc, bool isDefault, bool focused, bool selected, bool disabled) {
  COLORREF face, text;
  PushColors(GetDlgCtrlID(), isDefault, focused, selected, disabled, &face, &text);
  CRect r;
  GetClientRect(&r);
  FillSolidRect(dc, &r, face);
  std::wstring caption = WindowText(m_hWnd);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(text);
  dc->DrawText(caption.c_str(), (int)caption.size(), &r, TextFormat(m_style));
}

void CZ4xBtn::SyncGlyphs(int textHeight) {
  // Reloads only when the text height changes; 24 pixels load the glyphs at scale 1, 18 pixels at
  // 0.75.
  if (textHeight == m_glyphSize) return;
  m_glyphSize = textHeight;
  for (auto& g : m_glyphs) g.Clear();
  double scale = textHeight / 24.0;
  switch (ButtonType(m_style)) {
    case BS_3STATE:
    case BS_AUTO3STATE:
      // A three-state box needs this glyph as well as the two that plain check boxes use.
      m_glyphs[1].LoadSvg(L"checkbox-intermediate.svg", 1, scale);
      [[fallthrough]];
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
      m_glyphs[0].LoadSvg(L"checkbox-blank-outline.svg", 1, scale);
      m_glyphs[2].LoadSvg(L"checkbox-outline.svg", 1, scale);
      break;
    default:  // the radio types
      m_glyphs[3].LoadSvg(L"radiobox-blank.svg", 1, scale);
      m_glyphs[4].LoadSvg(L"radiobox-marked.svg", 1, scale);
      break;
  }
}

void CZ4xBtn::DrawCheck(CDC* dc, bool radio, bool focused, bool disabled) {
  TEXTMETRICW tm{};
  dc->GetTextMetrics(&tm);
  // Must come before the layout, which uses m_glyphSize as the box width.
  SyncGlyphs(tm.tmHeight);
  CRect client;
  GetClientRect(&client);
  FillSolidRect(dc, &client, kCheckFace);

  CRect textRect = client;
  textRect.left += m_glyphSize;
  std::wstring caption = WindowText(m_hWnd);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(disabled ? DimColor(RGB(0, 0, 0)) : RGB(0, 0, 0));
  dc->DrawText(caption.c_str(), (int)caption.size(), &textRect, TextFormat(m_style));

  CRect box = client;
  box.right = box.left + m_glyphSize;
  COLORREF bg = focused ? ScaleColorPercent(kCheckFace, 80) : kCheckFace;

  const CIcon* glyph = nullptr;
  if (radio) {
    if (m_check == 0) glyph = &m_glyphs[3];
    else if (m_check == 1) glyph = &m_glyphs[4];
  } else {
    // The glyph order differs from the state order: state 1 is glyph 2, state 2 is glyph 1.
    glyph = m_check == 1 ? &m_glyphs[2] : (m_check == 2 ? &m_glyphs[1] : &m_glyphs[0]);
  }
  if (glyph && glyph->m_bitmap) {
    int inset = (int)(3 * GetUiScale());
    CRect own(box.left + inset, box.top + inset, box.left + glyph->m_width - inset, box.top + glyph->m_height - inset);
    FillSolidRect(dc, &own, bg);
    HDC mem = ::CreateCompatibleDC(dc->m_hDC);
    glyph->Draw(dc->m_hDC, mem, box.left, box.top, 255);
    ::DeleteDC(mem);
  }
  if (disabled && !box.IsRectEmpty()) {
    // A veil of the background colour over the whole box.
    HDC mem = ::CreateCompatibleDC(dc->m_hDC);
    // Made from the target DC: a new memory DC holds a monochrome bitmap, and a bitmap compatible
    // with it would have no colours.
    HBITMAP veil = ::CreateCompatibleBitmap(dc->m_hDC, box.Width(), box.Height());
    HGDIOBJ old = ::SelectObject(mem, veil);
    RECT all{0, 0, box.Width(), box.Height()};
    FillSolidRect(mem, &all, bg);
    // A constant alpha of 192 out of 255 leaves about a quarter of the glyph visible.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 192, 0};
    ::AlphaBlend(dc->m_hDC, box.left, box.top, box.Width(), box.Height(), mem, 0, 0, box.Width(), box.Height(), bf);
    ::SelectObject(mem, old);
    ::DeleteObject(veil);
    ::DeleteDC(mem);
  }
}

// ---------------------------------------------------------------- CZ4xDialog

BEGIN_MESSAGE_MAP(CZ4xDialog, CDialog)
  ON_WM_DRAWITEM()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CZ4xDialog::~CZ4xDialog() {
  // Finds buttons only when OnDestroy has not emptied the list; each wrapper gives up its handle
  // before it is deleted.
  for (CZ4xBtn* b : m_buttons) {
    b->Detach();
    delete b;
  }
}

INT_PTR CZ4xDialog::DoModal() {
  DWORD size = 0;
  const DLGTEMPLATE* tpl = wndlib::LoadDialogTemplate(wndlib::ResourceHandle(), MAKEINTRESOURCEW(m_nIDTemplate), &size);
  // A language library without this dialog: the program's own.
  if (!tpl) tpl = wndlib::LoadDialogTemplate(AfxGetInstanceHandle(), MAKEINTRESOURCEW(m_nIDTemplate), &size);
  if (!tpl) return -1;
  wndlib::DialogTemplateFont font = wndlib::GetDialogTemplateFont(tpl, size);
  // No font in the template means nothing to scale, so it runs unchanged.
  if (!font.present) return DoModalIndirect(tpl);
  std::vector<BYTE> copy =
      wndlib::SetDialogTemplateFont(tpl, size, L"MS Shell Dlg", (WORD)ScaledTemplatePointSize(font.pointSize, GetUiScale()));
  if (copy.empty()) return -1;
  return DoModalIndirect(copy.data());
}

namespace {
struct TitleButtonSearch {
  HWND found = nullptr;
};
BOOL CALLBACK FindTitleButton(HWND h, LPARAM l) {
  auto* s = reinterpret_cast<TitleButtonSearch*>(l);
  wchar_t cls[16] = {};
  ::GetClassNameW(h, cls, 16);
  if (!lstrcmpiW(cls, L"Button") && ::GetDlgCtrlID(h) == (int)kZ4xTitleButtonId) {
    s->found = h;
    return FALSE;
  }
  return TRUE;
}
}  // namespace

BOOL CZ4xDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  TEXTMETRICW tm{};
  HDC dc = ::GetDC(m_hWnd);
  ::GetTextMetricsW(dc, &tm);
  ::ReleaseDC(m_hWnd, dc);
  // The font helper takes tenths: the pixel height goes in times ten.
  CreateSizedFont(m_font, KitDialogFontHeight(tm.tmHeight, GetUiScale()) * 10, L"Verdana", TRUE);

  TitleButtonSearch search;
  ::EnumChildWindows(m_hWnd, FindTitleButton, reinterpret_cast<LPARAM>(&search));
  if (HWND h = search.found) {
    // A button that already has a permanent object is not wrapped again and stays with its owner.
    if (!CWnd::FromHandlePermanent(h)) {
      auto* b = new CZ4xBtn(h);
      if (b->m_hWnd) m_buttons.push_back(b);
      else delete b;
    }
    // The type bits change only now, after the wrapper has stored the designed type; in the other
    // order it would remember BS_OWNERDRAW and lose the look.
    LONG_PTR style = ::GetWindowLongPtrW(h, GWL_STYLE);
    ::SetWindowLongPtrW(h, GWL_STYLE, (style & ~LONG_PTR(0x0F)) | BS_OWNERDRAW);
    ::SendMessageW(h, WM_SETFONT, (WPARAM)m_font.m_hObject, TRUE);
  }
  return TRUE;
}

void CZ4xDialog::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
  if (item->CtlType != ODT_BUTTON) {
    CDialog::OnDrawItem(id, item);
    return;
  }
  auto* b = dynamic_cast<CZ4xBtn*>(CWnd::FromHandlePermanent(item->hwndItem));
  if (!b) {
    CDialog::OnDrawItem(id, item);
    return;
  }
  CDC* dc = CDC::FromHandle(item->hDC);
  if (item->CtlID == kZ4xTitleButtonId) dc->SelectObject(&m_font);
  b->Draw(dc, (item->itemState & ODS_FOCUS) != 0, (item->itemState & ODS_SELECTED) != 0,
          (item->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0);
}

void CZ4xDialog::OnDestroy() {
  CDialog::OnDestroy();
  for (CZ4xBtn* b : m_buttons) {
    // The child windows still exist while the dialog handles WM_DESTROY, so each gets its old
    // window procedure back before its object goes.
    b->UnsubclassWindow();
    delete b;
  }
  // Keeps the destructor from deleting them a second time.
  m_buttons.clear();
}
