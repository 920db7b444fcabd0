/*
 * Turns the cells of a sheet into pixels in a fixed order: rebuild the cells, lay them out with
 * the current fonts, draw. Draw and GetSheetSize build the bitmap only while m_valid is false;
 * DrawChangedCells later patches it, or clears m_valid when the layout no longer fits. Cells are
 * placed in sheet coordinates, and m_origin is added where the owner window's coordinates are
 * needed. Paint and RenderToBitmap borrow the same fonts and width cache for another size, so both
 * end with ResetFonts, which returns to the display size and discards the bitmap's validity.
 */
#include "welddata/draw/SheetPainter.h"

#include "foundation/ui/ControlSubclasses.h"
#include "foundation/ui/DrawHelpers.h"
#include "welddata/layout/CellLook.h"
#include "welddata/layout/SheetMeasure.h"
#include "welddata/layout/ValueSignature.h"
#include "welddata/layout/WidthCache.h"
#include "welddata/object/SchweissDaten.h"
#include "welddata/object/WeldSettings.h"

namespace {

constexpr const wchar_t* kVerdana = L"Verdana";
constexpr const wchar_t* kTypewriter = L"Lucida Sans Typewriter";

// Lets the layout measure with the very fonts DrawCell uses, so measured and drawn widths agree.
// It holds a reference to the painter and does not own the context, so both must outlive it.
class CGdiMeasurer : public ISheetTextMeasurer {
 public:
  CGdiMeasurer(HDC dc, const CSheetPainter& painter) : m_dc(dc), m_painter(painter) {}
  int TextWidth(int slot, const std::wstring& text) override {
    if (text.empty()) return 0;
    HGDIOBJ old = SelectObject(m_dc, m_painter.Font(slot));
    SIZE s{};
    GetTextExtentPoint32W(m_dc, text.c_str(), int(text.size()), &s);
    SelectObject(m_dc, old);
    return s.cx;
  }

 private:
  HDC m_dc;
  const CSheetPainter& m_painter;
};

bool DrawnKind(int kind) { return (kind >= 0 && kind <= 10) || (kind >= 246 && kind <= 250); }

// Computed values are signed by the text they show.
bool SignedByText(unsigned k) {
  switch (k) {
    case 16: case 20: case 40: case 41: case 49: case 60: case 61: case 62: case 87: case 89: case 94: return true;
    default: return false;
  }
}

// span and rowSpan hold the right and bottom coordinates here, not counts. A cell with column 10,
// row 20, span 60 and rowSpan 35 gives the rectangle (6, 17, 64, 38).
RECT Inflated(const DispRect& c) { return {c.column - 4, c.row - 3, c.span + 4, c.rowSpan + 3}; }

void Line(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

}  // namespace

CSheetPainter::CSheetPainter(SchweissDaten& sheet) : m_sheet(sheet) {
  CreateFonts(DisplayFontSize());
  m_sheet.SetCanvas(this);
}

CSheetPainter::~CSheetPainter() {
  // Another painter may have registered itself for the sheet since; its registration must stay.
  if (m_sheet.Canvas() == this) m_sheet.SetCanvas(nullptr);
  DeleteBitmap();
  DeleteFonts();
}

int CSheetPainter::DisplayFontSize() { return RoundHalfAway(KitFontSize() * GetUiScale()); }

void CSheetPainter::DeleteFonts() {
  for (HFONT& f : m_fonts) {
    if (f) DeleteObject(f);
    f = nullptr;
  }
  m_fontSize = 0;
}

// Flushes first because GDI batches calls, and drawing into the bitmap may still be pending. The
// bitmap must not be selected into a context at this point, or DeleteObject fails.
void CSheetPainter::DeleteBitmap() {
  if (!m_bitmap) return;
  GdiFlush();
  DeleteObject(m_bitmap);
  m_bitmap = nullptr;
}

// Odd slots get Verdana and even slots the typewriter face; slots 5 and 6 differ from the others
// by the last argument of FillSizedLogFont. Cells laid out with the earlier fonts keep their old
// places, so callers rebuild or lay out the cells afterwards.
void CSheetPainter::CreateFonts(int size) {
  DeleteFonts();
  for (int slot = 1; slot <= 6; ++slot) {
    LOGFONTW lf{};
    const bool typewriter = slot % 2 == 0;
    FillSizedLogFont(lf, size, typewriter ? kTypewriter : kVerdana, slot >= 5);
    if (typewriter) lf.lfHeight = -lf.lfHeight;  // character height
    m_fonts[size_t(slot - 1)] = CreateFontIndirectW(&lf);
  }
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, m_fonts[0]);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The font has to leave the context before the context goes, since m_fonts keeps using it.
  SelectObject(dc, old);
  DeleteDC(dc);
  m_lineHeight = tm.tmHeight + 8;
  m_fontSize = size;
}

void CSheetPainter::ResetFonts() {
  SheetWidthCache::Instance().Reset();
  // Read after the reset, so that UseDisplayFonts can tell whether the cache was emptied again by
  // someone else, in which case the fonts are set up anew.
  m_widthGeneration = SheetWidthCache::Instance().Generation();
  CreateFonts(DisplayFontSize());
  m_sheet.RebuildCells();
  m_valid = false;
}

void CSheetPainter::UseDisplayFonts() {
  if (m_fontSize != DisplayFontSize() || m_widthGeneration != SheetWidthCache::Instance().Generation()) {
    ResetFonts();
    return;
  }
  m_sheet.RebuildCells();
  m_valid = false;
}

// Places the cells using the fonts now in m_fonts and records which of them were visible.
// DrawChangedCells compares against that record to decide whether the places still hold.
SIZE CSheetPainter::Layout(HDC measuring) {
  CGdiMeasurer measurer(measuring, *this);
  SheetSize s = LayoutSchweissDaten(m_sheet, measurer, m_lineHeight);
  const auto& cells = m_sheet.Cells();
  m_visibleAtLayout.assign(cells.size(), false);
  for (size_t i = 0; i < cells.size(); ++i) m_visibleAtLayout[i] = cells[i].state & State::Visible;
  return {s.width, s.height};
}

void CSheetPainter::DrawAllGroupFrames(HDC dc) {
  const auto& cells = m_sheet.Cells();
  for (size_t i = 0; i < cells.size(); ++i)
    for (int level = 1; level <= 4; ++level)
      if (cells[i].frame & Frame::GroupEnd(level)) DrawGroupFrame(dc, int(i), level);
}

// Starts from fresh cells and drops the selection, since a cell index from before may mean a
// different cell now. A kind that is not drawn ends up valid with no cells, no bitmap and size 0,
// so Draw does not try again on every paint.
void CSheetPainter::BuildBitmap() {
  m_sheet.RebuildCells();
  m_sheet.SetSelection(-1);
  DeleteBitmap();
  m_size = {};
  if (!DrawnKind(m_sheet.Kind())) {
    m_sheet.MutableCells().clear();
    m_visibleAtLayout.clear();
    m_valid = true;
    return;
  }
  HDC screen = GetDC(m_owner);
  HDC mem = CreateCompatibleDC(screen);
  m_size = Layout(mem);
  // Made from the screen context, not from mem: a new memory context holds a monochrome bitmap,
  // and one compatible with it would have no colours.
  if (m_size.cx > 0 && m_size.cy > 0) m_bitmap = CreateCompatibleBitmap(screen, m_size.cx, m_size.cy);
  ReleaseDC(m_owner, screen);
  if (m_bitmap) {
    HGDIOBJ old = SelectObject(mem, m_bitmap);
    FillSolidXY(mem, 0, 0, m_size.cx, m_size.cy, DimColour(SheetColour::Background, m_sheet.ReadOnly()));
    DrawAllGroupFrames(mem);
    // Set before the cells are drawn because DrawChangedCells may clear it again; setting it
    // afterwards would hide that the layout is out of date.
    m_valid = true;
    DrawChangedCells(mem);
    SelectObject(mem, old);
  } else {
    // With no bitmap the sheet still counts as built, and Draw returns without copying anything
    // until something clears m_valid.
    m_valid = true;
  }
  DeleteDC(mem);
}

SIZE CSheetPainter::LayOutCells() {
  m_sheet.RebuildCells();
  // The cells are about to get new places, which an existing bitmap would not match.
  m_valid = false;
  if (!DrawnKind(m_sheet.Kind())) {
    m_sheet.MutableCells().clear();
    m_visibleAtLayout.clear();
    return {};
  }
  HDC screen = GetDC(m_owner);
  HDC mem = CreateCompatibleDC(screen);
  ReleaseDC(m_owner, screen);
  const SIZE size = Layout(mem);
  DeleteDC(mem);
  return size;
}

void CSheetPainter::Draw(HDC dc, HWND owner, int x, int y) {
  if (owner) {
    m_owner = owner;
    m_origin = {x, y};
  }
  if (!m_valid) BuildBitmap();
  if (!m_bitmap || !dc) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, m_bitmap);
  BitBlt(dc, x, y, m_size.cx, m_size.cy, mem, 0, 0, SRCCOPY);
  RECT r;
  // Fails for selection -1 and for cells that are not editable, so neither is darkened.
  if (GetCellRect(m_sheet.Selection(), &r)) {
    // The selected cell is shown darkened.
    FillSolidRect(dc, &r, SheetColour::Selection);
    // A constant alpha of 200 out of 255 lays the cell's picture over the selection colour at
    // about 78 percent, leaving the text readable. The cell rectangle includes m_origin, which is
    // subtracted to find the source in the bitmap: with origin 10, a left edge of 50 is read from
    // 40.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 200, 0};
    AlphaBlend(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, r.left - m_origin.x, r.top - m_origin.y,
               r.right - r.left, r.bottom - r.top, blend);
  }
  SelectObject(mem, old);
  DeleteDC(mem);
}

SIZE CSheetPainter::GetSheetSize() {
  if (!m_valid) BuildBitmap();
  return m_bitmap ? m_size : SIZE{0, 0};
}

SIZE CSheetPainter::Paint(HDC dc, int fontSize) {
  // Cached widths belong to the previous font size and would give wrong column widths at this one.
  SheetWidthCache::Instance().Reset();
  CreateFonts(fontSize);
  m_sheet.RebuildCells();
  SIZE size{};
  if (DrawnKind(m_sheet.Kind()) && dc) {
    size = Layout(dc);
    DrawLaidOut(dc, size);
  }
  // Puts the display fonts back and rebuilds the cells, so places computed for this context are
  // gone on return; the size was taken before.
  ResetFonts();
  return size;
}

void CSheetPainter::DrawLaidOut(HDC dc, SIZE size) {
  FillSolidXY(dc, 0, 0, size.cx, size.cy, DimColour(SheetColour::Background, m_sheet.ReadOnly()));
  DrawAllGroupFrames(dc);
  for (int i = 0; i < int(m_sheet.Cells().size()); ++i) DrawCell(dc, i);
}

// Builds through the normal path and then takes the bitmap out of the painter. The result is null
// for a kind that is not drawn, for an empty layout or when the bitmap cannot be made.
HBITMAP CSheetPainter::RenderToBitmap(int fontSize) {
  SheetWidthCache::Instance().Reset();
  CreateFonts(fontSize ? fontSize : DisplayFontSize());
  HWND owner = m_owner;
  m_owner = nullptr;  // nothing of the window is invalidated
  BuildBitmap();
  m_owner = owner;
  GdiFlush();
  HBITMAP result = m_bitmap;
  // Ownership passes to the caller here; without this, the next DeleteBitmap would destroy the
  // returned handle.
  m_bitmap = nullptr;
  ResetFonts();
  return result;
}

// Without a usable bitmap there is nothing to patch, so the owner is only asked to paint, and its
// next Draw builds the bitmap.
void CSheetPainter::RedrawChanged() {
  if (m_valid && m_bitmap) {
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, m_bitmap);
    DrawChangedCells(mem);
    SelectObject(mem, old);
    DeleteDC(mem);
  } else if (m_owner) {
    InvalidateRect(m_owner, nullptr, FALSE);
  }
}

// Works in two passes. The first only looks for a visibility change and gives up before drawing,
// because the cells' places would be wrong; the second draws the cells whose state word changed.
void CSheetPainter::DrawChangedCells(HDC dc) {
  auto& cells = m_sheet.MutableCells();
  // A cell that appeared or went away moves the layout, and so does another
  // kind's set of cells (they have no places yet).
  const bool rebuilt = cells.size() != m_visibleAtLayout.size();
  for (size_t i = 0; i < cells.size(); ++i) {
    if (!rebuilt && bool(cells[i].state & State::Visible) == m_visibleAtLayout[i]) continue;
    m_valid = false;
    if (m_owner) {
      PostMessageW(m_owner, WM_SHEET_RELAYOUT, kSheetRelayoutVisibility, 0);
      InvalidateRect(m_owner, nullptr, FALSE);
    }
    return;
  }
  for (size_t i = 0; i < cells.size(); ++i) {
    DispRect& c = cells[i];
    // Only kinds signed by their text pay for building it here; the others are compared through
    // the record.
    std::wstring shown = SignedByText(c.kind) ? m_sheet.GetCellText(int(i)) : std::wstring();
    int64_t signature = CellValueSignature(c, m_sheet.Kind(), m_sheet.Record(), shown);
    if (!UpdateCellStateWord(c, c.state, signature)) continue;
    DrawCell(dc, int(i));
    if (m_owner) {
      RECT r = Inflated(c);
      OffsetRect(&r, m_origin.x, m_origin.y);
      InvalidateRect(m_owner, &r, FALSE);
    }
  }
}

void CSheetPainter::InvalidateAllCellStates() {
  // Overwrites the stored signatures with ones, so the next comparison no longer runs against the
  // value last drawn.
  for (DispRect& c : m_sheet.MutableCells()) c.state |= kSignatureMask;
}

// Works without a context too, when only the text origin is wanted. The font stays selected and
// the colours and alignment stay set on return, so the caller has to restore the font, as DrawCell
// does.
POINT CSheetPainter::PrepareCellDC(HDC dc, int cell) {
  const DispRect& c = m_sheet.Cells()[size_t(cell)];
  const CellLook look = PrepareCell(c, m_sheet.ReadOnly());
  if (dc) {
    SelectObject(dc, Font(look.fontSlot));
    SetTextColor(dc, look.textColour);
    SetBkColor(dc, look.background);
    SetBkMode(dc, TRANSPARENT);
    UINT align = look.align == CellAlign::Right ? TA_RIGHT : look.align == CellAlign::Centre ? TA_CENTER : TA_LEFT;
    SetTextAlign(dc, align | TA_TOP);
  }
  return look.hasText ? POINT{look.x, look.y} : POINT{-1, -1};
}

void CSheetPainter::DrawCell(HDC dc, int cell) {
  const auto& cells = m_sheet.Cells();
  if (cell < 0 || cell >= int(cells.size())) return;
  const DispRect& c = cells[size_t(cell)];
  // Selected only to learn the caller's font, which is put back at the end; PrepareCellDC then
  // chooses the real one.
  HGDIOBJ oldFont = SelectObject(dc, m_fonts[0]);
  POINT origin = PrepareCellDC(dc, cell);
  const COLORREF background = GetBkColor(dc);
  const bool ro = m_sheet.ReadOnly();
  // A cell without height gets neither fill nor frame, but its text is still drawn.
  if (c.row != c.rowSpan) {
    RECT r = Inflated(c);
    FillSolidRect(dc, &r, background);
    // An unchanged heading cell shows no frame.
    COLORREF frame = background == DimColour(SheetColour::Heading, ro) ? background
                                                                         : DimColour(SheetColour::FrameLine, ro);
    DrawFrameLines(dc, r, frame, c.frame & 0xFF);
  }
  std::wstring text = (c.state & State::Visible) && origin.x != -1 ? m_sheet.GetCellText(cell) : std::wstring();
  if (!text.empty()) {
    if (c.state & State::Greyed) SetTextColor(dc, DimColour(SheetColour::GreyedText, ro));
    // Parts after tabs go to the following cells, in their own looks;
    // never past the last cell.
    size_t start = 0;
    // The text "12\tmm" puts "12" into this cell and "mm" into the next. An empty part, as in
    // "a\t\tb", leaves its cell without text. PrepareCellDC sets the colour anew for each
    // following cell, so greying applies to the first part only.
    for (int target = cell; target < int(cells.size()); ++target) {
      size_t tab = text.find(L'\t', start);
      std::wstring part = text.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start);
      if (target != cell) origin = PrepareCellDC(dc, target);
      if (origin.x != -1 && !part.empty()) TextOutW(dc, origin.x, origin.y - 1, part.c_str(), int(part.size()));
      if (tab == std::wstring::npos) break;
      start = tab + 1;
    }
  }
  SelectObject(dc, oldFont);
}

// A thick edge is two lines side by side and takes precedence over a thin one on the same side.
// Thick left and top edges grow outwards, to l - 1 and t - 1; right and bottom grow inwards, to r
// - 1 and b - 1. Beside a thick top the thick sides start one pixel higher, so that the corners
// close.
void CSheetPainter::DrawFrameLines(HDC dc, const RECT& rc, COLORREF colour, unsigned bits) {
  LOGBRUSH lb{BS_SOLID, colour, 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE, 1, &lb, 0, nullptr);
  HGDIOBJ old = SelectObject(dc, pen);
  const int l = rc.left, t = rc.top, r = rc.right, b = rc.bottom;
  const bool thickTop = bits & Frame::ThickTop;
  if (bits & Frame::ThickLeft) {
    Line(dc, l, thickTop ? t - 1 : t, l, b);
    Line(dc, l - 1, thickTop ? t - 1 : t, l - 1, b);
  } else if (bits & Frame::Left) {
    Line(dc, l, t, l, b);
  }
  if (bits & Frame::ThickRight) {
    Line(dc, r, thickTop ? t - 1 : t, r, b);
    Line(dc, r - 1, thickTop ? t - 1 : t, r - 1, b);
  } else if (bits & Frame::Right) {
    Line(dc, r, t, r, b);
  }
  if (thickTop) {
    Line(dc, l, t, r, t);
    Line(dc, l, t - 1, r, t - 1);
  } else if (bits & Frame::Top) {
    Line(dc, l, t, r, t);
  }
  if (bits & Frame::ThickBottom) {
    Line(dc, l, b, r, b);
    Line(dc, l, b - 1, r, b - 1);
  } else if (bits & Frame::Bottom) {
    Line(dc, l, b, r, b);
  }
  // DeleteObject fails on a pen that is still selected, and the pen would leak.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void CSheetPainter::DrawGroupFrame(HDC dc, int endCell, int level) {
  const auto& cells = m_sheet.Cells();
  int start = GroupStartCell(cells, endCell, level);
  if (start < 0) return;
  const DispRect &s = cells[size_t(start)], &e = cells[size_t(endCell)];
  RECT r{s.column - 4, s.row - 3, e.span + 4, e.rowSpan + 3};
  // The margins alone add 6 to the height, so less than 7 means the group has none. With both
  // s.row and e.rowSpan at 40 the frame would run from 37 to 43 and is skipped.
  if (r.bottom - r.top < 7) return;
  DrawFrameLines(dc, r, DimColour(SheetColour::FrameLine, m_sheet.ReadOnly()), 0xF0);
}

bool CSheetPainter::GetCellRect(int cell, RECT* out) const {
  const auto& cells = m_sheet.Cells();
  if (cell < 0 || cell >= int(cells.size()) || !(cells[size_t(cell)].state & State::Editable)) return false;
  RECT r = Inflated(cells[size_t(cell)]);
  OffsetRect(&r, m_origin.x, m_origin.y);
  if (out) *out = r;
  return true;
}

int CSheetPainter::HitTest(POINT point, RECT* out) const {
  for (int i = 0; i < int(m_sheet.Cells().size()); ++i) {
    RECT r;
    // The margins can make neighbouring rectangles overlap; the cell with the lower index wins.
    // PtInRect leaves out the right and bottom edges.
    if (GetCellRect(i, &r) && PtInRect(&r, point)) {
      if (out) *out = r;
      return i;
    }
  }
  return -1;
}

int CSheetPainter::SelectCell(int cell) {
  // Any index outside the cells means no selection, and the caller gets back the index actually
  // stored.
  if (cell < 0 || cell >= int(m_sheet.Cells().size())) cell = -1;
  m_sheet.SetSelection(cell);
  return cell;
}

void CSheetPainter::SetReadOnly(bool readOnly) {
  // The application's mode wins: passing false keeps the sheet read-only while that mode is on.
  const bool value = readOnly || WeldSettings().ReadOnlyMode();
  if (value == m_sheet.ReadOnly()) return;
  m_sheet.SetReadOnly(value);
  // Read-only changes the colours of the background, frames and cells, so the whole bitmap has to
  // be drawn again.
  m_valid = false;
  if (m_owner) {
    InvalidateRect(m_owner, nullptr, FALSE);
    PostMessageW(m_owner, WM_SIZE, 0, 0);
  }
}
