/*
 * Drives a CSheetPainter over a SchweissDaten sheet and checks what comes out: bitmap pixels, hit
 * rectangles, the update region and message a window gets, the metafile's size and the exported
 * tables. A test gives the sheet a record with SetData, then has the painter measure or draw it,
 * and reads the cell rectangles after that. The width cache is one instance shared by all
 * painters, so the last test follows its generation number to see when widths are thrown away.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "tests/welddata/FindCell.h"
#include "tests/welddata/RecordFixtures.h"
#include "welddata/draw/SheetPainter.h"
#include "welddata/draw/SheetTables.h"
#include "welddata/layout/CellLook.h"
#include "welddata/layout/WidthCache.h"
#include "welddata/object/SchweissDaten.h"

namespace {

// The pixels of a bitmap as COLORREF values.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> bgra;
  explicit Pixels(HBITMAP bmp) {
    BITMAP b{};
    GetObjectW(bmp, sizeof b, &b);
    width = b.bmWidth;
    height = b.bmHeight;
    BITMAPINFO bi{};
    // The negative height asks for a top-down image, so row 0 of the buffer is the top line and At
    // can index with y * width + x. At 32 bits a pixel the rows have no padding.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
    bgra.resize(size_t(width) * size_t(height));
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, bmp, 0, UINT(height), bgra.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
  }
  COLORREF At(int x, int y) const {
    // A place outside gives 0xFFFFFFFF, which no real pixel equals: RGB leaves the top byte 0, so
    // white is 0x00FFFFFF.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFF;
    // The buffer holds 0x00RRGGBB and a COLORREF is 0x00BBGGRR, so red and blue change places:
    // 0x0078A0C8 read here comes out as 0xC8A078, the heading colour expected below.
    uint32_t v = bgra[size_t(y) * size_t(width) + size_t(x)];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  // Inside the cell's inflated background, left of any text.
  COLORREF Background(const DispRect& c) const { return At(c.column - 2, (c.row + c.rowSpan) / 2); }
};

// Gives the first match in sheet order, or -1 when no cell fits; turned into a size_t, -1 would
// index far outside the vector.
int FirstCell(const SchweissDaten& s, bool (*pick)(const DispRect&)) {
  for (size_t i = 0; i < s.Cells().size(); ++i)
    if (pick(s.Cells()[i])) return int(i);
  return -1;
}

bool EditableValue(const DispRect& c) {
  return (c.state & State::Editable) && c.kind == 6 && (c.format & Fmt::Editable);
}
// The narrower of the two caption tests: it also asks for bit 0 of parameter, so Caption accepts
// every heading too.
bool Heading(const DispRect& c) { return c.kind == kCaption && (c.parameter & 1) && (c.state & State::Visible); }
bool Caption(const DispRect& c) { return c.kind == kCaption && (c.state & State::Visible); }

struct OwnerWindow {
  // The window has to be visible, because Windows collects no update region for a hidden one and
  // GetUpdateRect would find nothing.
  HWND hwnd = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  ~OwnerWindow() { DestroyWindow(hwnd); }
};

}  // namespace

TEST(SheetPainter, BitmapShowsTheSheetColours) {
  Rec r = PlausiblePart(0);
  SchweissDaten sheet;
  CSheetPainter painter(sheet);
  sheet.SetData(r.b);
  // The bitmap belongs to the caller. Pixels copies its contents, so it can be deleted while the
  // copy is still in use.
  HBITMAP bmp = painter.RenderToBitmap(0);
  ASSERT_TRUE(bmp);
  // Rendering ends with the display fonts and cells rebuilt from their
  // templates; the next build at the same size gives the same rectangles.
  painter.GetSheetSize();
  Pixels px(bmp);
  EXPECT_GT(px.width, 200);
  EXPECT_EQ(px.At(0, 0), 0xFFFFFFu);
  int value = FirstCell(sheet, EditableValue), heading = FirstCell(sheet, Heading);
  ASSERT_GE(value, 0);
  ASSERT_GE(heading, 0);
  EXPECT_EQ(px.Background(sheet.Cells()[size_t(value)]), 0xCCCCCCu);
  EXPECT_EQ(px.Background(sheet.Cells()[size_t(heading)]), 0xC8A078u);
  DeleteObject(bmp);

  // A value changed against the original is tinted; read-only dims.
  Rec before = r;
  const int offset = sheet.Cells()[size_t(value)].offset;
  // The original differs from the record in just the byte behind the value cell. The cast wraps
  // 255 to 0, so the two differ whatever the record holds.
  before[offset] = uint8_t(r[offset] + 1);
  sheet.SetOriginal(before.b);
  bmp = painter.RenderToBitmap(0);
  painter.GetSheetSize();
  Pixels tinted(bmp);
  EXPECT_EQ(tinted.Background(sheet.Cells()[size_t(value)]), TintColour(0xCCCCCC, State::ChangedAgainstReference));
  DeleteObject(bmp);
  // The last argument makes the sheet read-only. The dimming covers the ground as well as the
  // cells: the corner pixel, white before, is now 0xD4D4D4.
  sheet.SetData(r.b, false, Redraw::Yes, 0, 0, true);
  bmp = painter.RenderToBitmap(0);
  painter.GetSheetSize();
  Pixels dimmed(bmp);
  EXPECT_EQ(dimmed.At(0, 0), 0xD4D4D4u);
  EXPECT_EQ(dimmed.Background(sheet.Cells()[size_t(FirstCell(sheet, Heading))]), DimColour(0xC8A078, true));
  DeleteObject(bmp);
}

TEST(SheetPainter, HitTestFindsOnlyEditableCells) {
  Rec r = PlausiblePart(0);
  SchweissDaten sheet;
  CSheetPainter painter(sheet);
  sheet.SetData(r.b);
  OwnerWindow owner;
  painter.SetOwner(owner.hwnd);
  SIZE size = painter.GetSheetSize();
  EXPECT_GT(size.cx, 0);
  const DispRect value = sheet.Cells()[size_t(FirstCell(sheet, EditableValue))];
  const DispRect caption = sheet.Cells()[size_t(FirstCell(sheet, Caption))];
  // Once laid out, column and row are the left and top edges and span and rowSpan the right and
  // bottom edges, not sizes, so the mean of each pair is the cell's middle.
  POINT inValue{(value.column + value.span) / 2, (value.row + value.rowSpan) / 2};
  POINT inCaption{(caption.column + caption.span) / 2, (caption.row + caption.rowSpan) / 2};
  RECT hit{};
  EXPECT_EQ(painter.HitTest(inValue, &hit), FirstCell(sheet, EditableValue));
  // The hit rectangle is larger than the cell's own: it begins 4 pixels further left, the same
  // margin that an edit invalidates.
  EXPECT_EQ(hit.left, value.column - 4);
  EXPECT_EQ(painter.HitTest(inCaption), -1);
  // The origin moves the rectangles.
  painter.SetOrigin({100, 50});
  EXPECT_EQ(painter.HitTest(inValue), -1);
  EXPECT_EQ(painter.HitTest({inValue.x + 100, inValue.y + 50}), FirstCell(sheet, EditableValue));
  // An index beyond the last cell is answered with -1.
  EXPECT_EQ(painter.SelectCell(100000), -1);
}

TEST(SheetPainter, AnEditInvalidatesOnlyTheChangedCellsAndAVisibilityChangeAsksForALayout) {
  Rec r = PlausiblePart(0);
  SchweissDaten sheet;
  CSheetPainter painter(sheet);
  OwnerWindow owner;
  sheet.SetData(r.b);
  HDC dc = GetDC(owner.hwnd);
  // Drawing tells the painter the window and the place (10, 20). The update rectangle expected
  // below is shifted by that place, though SetOrigin is not called here.
  painter.Draw(dc, owner.hwnd, 10, 20);
  ReleaseDC(owner.hwnd, dc);
  // Waiting messages are handled and the window validated first, so that the update region found
  // later comes from the edit alone.
  MSG pending;
  while (PeekMessageW(&pending, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&pending);
  ValidateRect(owner.hwnd, nullptr);
  const int cell = FindCell(sheet, 6, 120);  // gas preflow
  ASSERT_GE(cell, 0);
  // Writing through MutableRecord changes only the byte. UpdateStates then brings the cells up to
  // date and RedrawChanged passes the changes to the painter, so the order matters.
  sheet.MutableRecord()[120] = uint8_t(r[120] + 3);
  sheet.UpdateStates();
  sheet.RedrawChanged();
  RECT update{};
  ASSERT_TRUE(GetUpdateRect(owner.hwnd, &update, FALSE));
  const DispRect& c = sheet.Cells()[size_t(cell)];
  // The cell grows by 4 pixels at the sides and 3 above and below, then moves by the drawing
  // place: a column of 100 would give 100 - 4 + 10 = 106. Another invalidated cell outside this
  // area would widen the rectangle and fail the comparison.
  EXPECT_EQ(update.left, c.column - 4 + 10);
  EXPECT_EQ(update.top, c.row - 3 + 20);
  EXPECT_EQ(update.right, c.span + 4 + 10);
  EXPECT_EQ(update.bottom, c.rowSpan + 3 + 20);
  EXPECT_TRUE(painter.BitmapValid());

  // Double wire shows the second wire feed row: the layout is out of date.
  ValidateRect(owner.hwnd, nullptr);
  MSG msg;
  // The queue is emptied without dispatching, so a WM_SHEET_RELAYOUT found below was posted by
  // this change.
  while (PeekMessageW(&msg, owner.hwnd, 0, 0, PM_REMOVE)) {
  }
  sheet.MutableRecord()[Off::Options175] ^= k175DoubleWire;
  sheet.UpdateStates();
  sheet.RedrawChanged();
  // Unlike the edit above, which left the bitmap valid, a change of visibility makes it stale, and
  // the window learns of it by a posted message whose wParam gives the reason.
  EXPECT_FALSE(painter.BitmapValid());
  ASSERT_TRUE(PeekMessageW(&msg, owner.hwnd, WM_SHEET_RELAYOUT, WM_SHEET_RELAYOUT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, kSheetRelayoutVisibility);
  EXPECT_TRUE(GetUpdateRect(owner.hwnd, &update, FALSE));
}

TEST(SheetPainter, PaintIntoAMetafileMatchesTheBitmapAtTheSameSize) {
  Rec r = PlausiblePart(3);
  SchweissDaten sheet;
  CSheetPainter painter(sheet);
  sheet.SetData(r.b);
  HDC emf = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  SIZE painted = painter.Paint(emf, 120);
  HENHMETAFILE meta = CloseEnhMetaFile(emf);
  ASSERT_TRUE(meta);
  // A metafile without drawing records is little more than its header of about a hundred bytes, so
  // more than 1000 shows that something was drawn.
  EXPECT_GT(GetEnhMetaFileBits(meta, 0, nullptr), 1000u);
  DeleteEnhMetaFile(meta);
  HBITMAP bmp = painter.RenderToBitmap(120);
  Pixels px(bmp);
  EXPECT_EQ(px.width, painted.cx);
  EXPECT_EQ(px.height, painted.cy);
  DeleteObject(bmp);
  // An empty sheet draws nothing.
  sheet.SetData(nullptr);
  EXPECT_EQ(painter.GetSheetSize().cx, 0);
  EXPECT_EQ(painter.RenderToBitmap(0), nullptr);
}

// Sheet after sheet of one size, as a machine report lays them out: the
// fonts and the measured widths stay, and each table is the one a fresh
// painter writes. Another font size, or widths emptied by another sheet,
// make them anew.
TEST(SheetPainter, TablesOfOneSizeKeepTheFontsAndWidths) {
  std::vector<Rec> parts;
  for (int process : {0, 3, 9, 10, 5}) parts.push_back(PlausiblePart(process));
  SchweissDaten sheet;
  CSheetPainter painter(sheet);
  // Gives the table as a painter with nothing kept from earlier sheets writes it, for comparison
  // with the one that is used again and again.
  auto fresh = [](Rec& part) {
    SchweissDaten other;
    CSheetPainter own(other);
    other.SetData(part.b, false, Redraw::No);
    own.ResetFonts();
    return LaidOutSheetTable(own, other, SheetTableFormat::kHtml);
  };
  sheet.SetData(parts[0].b, false, Redraw::No);
  LaidOutSheetTable(painter, sheet, SheetTableFormat::kHtml);
  const uint64_t generation = SheetWidthCache::Instance().Generation();
  for (Rec& part : parts) {
    const std::wstring expected = fresh(part);  // empties the widths: the next table measures again
    sheet.SetData(part.b, false, Redraw::No);
    EXPECT_EQ(LaidOutSheetTable(painter, sheet, SheetTableFormat::kHtml), expected) << int(part[Off::Process]);
  }
  // Without another sheet in between: nothing is made again.
  const uint64_t settled = SheetWidthCache::Instance().Generation();
  EXPECT_GT(settled, generation);
  const size_t measured = SheetWidthCache::Instance().Size();
  for (Rec& part : parts) {
    sheet.SetData(part.b, false, Redraw::No);
    LaidOutSheetTable(painter, sheet, SheetTableFormat::kText);
  }
  EXPECT_EQ(SheetWidthCache::Instance().Generation(), settled);
  // The size may grow, because the cache was last emptied before the final part and the other
  // parts can bring texts not measured since.
  EXPECT_GE(SheetWidthCache::Instance().Size(), measured);
  EXPECT_GT(measured, 0u);
  // Painting at another size leaves the display fonts to be made again.
  HDC emf = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  painter.Paint(emf, CSheetPainter::DisplayFontSize() + 40);
  DeleteEnhMetaFile(CloseEnhMetaFile(emf));
  // Taken after Paint, so resets made by Paint itself are allowed; only the table that follows
  // must cause none.
  const uint64_t afterPaint = SheetWidthCache::Instance().Generation();
  LaidOutSheetTable(painter, sheet, SheetTableFormat::kText);
  EXPECT_EQ(SheetWidthCache::Instance().Generation(), afterPaint) << "Paint went back to the display size";
  // The sheet still holds the last part of the loop, which is why the fresh table is made from
  // parts.back().
  EXPECT_EQ(LaidOutSheetTable(painter, sheet, SheetTableFormat::kHtml), fresh(parts.back()));
}
