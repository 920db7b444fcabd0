#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/welddata/RecordFixtures.h"
#include "tests/welddata/layout/FixedMeasurer.h"
#include "welddata/layout/AutoGrowArray.h"
#include "welddata/layout/CellKey.h"
#include "welddata/layout/SheetLayout.h"
#include "welddata/layout/WidthCache.h"
#include "welddata/object/SchweissDaten.h"

namespace {

constexpr int kLine = 20;

// Lays out with widths given per cell.
SheetSize Lay(std::vector<DispRect>& cells, const std::vector<int>& widths) {
  return LayoutSheet(cells, [&](int i) { return widths[size_t(i)]; }, kLine);
}

int Width(const DispRect& c) { return c.span - c.column; }

}  // namespace

TEST(CAutoGrowArray, GrowsOnAccessWithZeroedElementsAndRefusesNegativeIndices) {
  CAutoGrowArray<DispRect> cells;
  EXPECT_EQ(cells.GetSize(), 0);
  cells[5].kind = 21;
  EXPECT_EQ(cells.GetSize(), 6);
  EXPECT_EQ(cells.GetAt(2).kind, 0);
  EXPECT_EQ(cells.GetAt(2).offset, cells.DefaultElement().offset);
  EXPECT_EQ(cells.GetAt(9).kind, 0);  // reading past the end grows too
  EXPECT_EQ(cells.GetSize(), 10);
  EXPECT_THROW(cells[-1], std::invalid_argument);
  EXPECT_THROW(cells.SetAtGrow(-3, DispRect{}), std::invalid_argument);
  cells.RemoveAt(0, 5);
  EXPECT_EQ(cells.GetSize(), 5);
  EXPECT_EQ(cells[0].kind, 21);  // elements behind moved down
  EXPECT_THROW(cells.RemoveAt(3, 5), std::invalid_argument);
  cells.SetAtGrow(7, cells[0]);  // an element of the array itself
  EXPECT_EQ(cells[7].kind, 21);
}

TEST(SheetLayout, NarrowCellsSettleFirstAndAWideCellSharesItsShortfall) {
  // Three cells of 20 pixels, then one spanning them that needs 10 more.
  std::vector<DispRect> cells = {GridCell(0, 0, 0, 0), GridCell(1, 1, 0, 0), GridCell(2, 2, 0, 0),
                                 GridCell(0, 2, 1, 1)};
  Lay(cells, {20, 20, 20, 70});
  EXPECT_EQ(Width(cells[0]), 23);
  EXPECT_EQ(Width(cells[1]), 23);
  EXPECT_EQ(Width(cells[2]), 24);
  // Columns 8 pixels apart; the wide cell covers all three and the gaps.
  EXPECT_EQ(cells[1].column - cells[0].span, 8);
  EXPECT_EQ(cells[3].column, cells[0].column);
  EXPECT_EQ(cells[3].span, cells[2].span);
  EXPECT_EQ(cells[3].gridColumn, 0);
  EXPECT_EQ(cells[3].columnCount, 3);
}

TEST(SheetLayout, EmptyColumnsGetFourPixelsAndAnEightPixelGap) {
  std::vector<DispRect> cells = {GridCell(0, 0, 0, 0), GridCell(1, 1, 0, 0)};
  SheetSize size = Lay(cells, {0, 0});
  // Column 0 at 4-8, column 1 at 16-20, cells moved by the x offset 4.
  EXPECT_EQ(cells[0].column, 8);
  EXPECT_EQ(cells[0].span, 12);
  EXPECT_EQ(cells[1].column, 20);
  EXPECT_EQ(cells[1].span, 24);
  // Rows: top 3, bottom line height - 3, moved by the y offset 3.
  EXPECT_EQ(cells[0].row, 6);
  EXPECT_EQ(cells[0].rowSpan, kLine);
  EXPECT_EQ(size, (SheetSize{20 + 4 + 8, kLine - 3 + 3 + 6}));
}

TEST(SheetLayout, RelativeWordsFollowThePreviousCell) {
  DispRect first = GridCell(4, 5, 2, 2);
  auto rel = [](int column, int span, int row, int rowSpan) {
    DispRect c = GridCell(column, span, row, rowSpan);
    c.style |= Sty::Relative;
    return c;
  };
  std::vector<DispRect> cells = {first, rel(-2, 1, -1, 1), rel(-2, 1, -3, 1), rel(0, 2, 0, 1), rel(-1, 0, -1, 0)};
  Lay(cells, {10, 10, 10, 10, 10});
  EXPECT_EQ(cells[1].gridColumn, 6);  // after column 5
  EXPECT_EQ(cells[1].gridRow, 2);     // -1: the previous cell's row
  EXPECT_EQ(cells[2].gridColumn, 7);
  EXPECT_EQ(cells[2].gridRow, 4);  // -3: one empty row between
  // Non-negative words count from the origin (the absolute cell's place).
  EXPECT_EQ(cells[3].gridColumn, 4);
  EXPECT_EQ(cells[3].gridRow, 2);
  EXPECT_EQ(cells[3].columnCount, 2);
  // A span of 0 covers one column.
  EXPECT_EQ(cells[4].gridColumn, 5);
  EXPECT_EQ(cells[4].columnCount, 1);
  for (const DispRect& c : cells) EXPECT_FALSE(c.style & Sty::Relative);
}

TEST(SheetLayout, GroupOutlineThickensOnlyTheOutsideLines) {
  // Start cell: columns 0-1 of row 0; then columns 2-3 of row 0; the end
  // cell columns 0-3 of row 1. All thin lines to begin with.
  std::vector<DispRect> cells = {GridCell(0, 1, 0, 0), GridCell(2, 3, 0, 0), GridCell(0, 3, 1, 1)};
  for (DispRect& c : cells) c.frame = 0x000F;
  cells[0].frame |= Frame::GroupStart(1);
  cells[2].frame |= Frame::GroupEnd(1);
  Lay(cells, {10, 10, 10});
  const uint16_t thick = 0xF0;
  EXPECT_EQ(cells[0].frame & 0xFF, Frame::Bottom | Frame::Right | Frame::ThickTop | Frame::ThickLeft);
  EXPECT_EQ(cells[1].frame & 0xFF, Frame::Bottom | Frame::Left | Frame::ThickTop | Frame::ThickRight);
  EXPECT_EQ(cells[2].frame & 0xFF, Frame::Top | thick - Frame::ThickTop);
}

TEST(SheetLayout, NoCellsGiveNoSizeAndOneCaptionGivesItsWidthAndMargins) {
  std::vector<DispRect> none;
  EXPECT_EQ(Lay(none, {}), (SheetSize{0, 0}));

  SchweissDaten sheet;
  std::vector<DispRect>& cells = sheet.MutableCells();
  cells = {GridCell(0, 0, 0, 0)};
  cells[0].caption = 1;
  FixedMeasurer m;
  SheetWidthCache::Instance().Reset();
  SheetSize size = LayoutSchweissDaten(sheet, m, kLine);
  const int caption = int(sheet.GetCellText(0).size()) * 7 + 4;
  EXPECT_EQ(size.width, 4 + caption + 4 + 8);
  EXPECT_EQ(size.height, kLine + 6);
}

TEST(SheetLayout, RealSheetsPlaceEveryCellWithoutOverlap) {
  FixedMeasurer m;
  for (int process : {0, 1, 3, 5, 8, 9, 10}) {
    Rec r = PlausiblePart(process);
    SchweissDaten sheet;
    sheet.SetData(r.b);
    LayoutSchweissDaten(sheet, m, kLine);
    const auto& cells = sheet.Cells();
    for (size_t i = 0; i < cells.size(); ++i) {
      EXPECT_LE(cells[i].column, cells[i].span) << process << " cell " << i;
      EXPECT_LT(cells[i].row, cells[i].rowSpan);
      for (size_t j = i + 1; j < cells.size(); ++j) {
        const DispRect &a = cells[i], &b = cells[j];
        if (!(a.state & State::Visible) || !(b.state & State::Visible)) continue;
        bool apart = a.span <= b.column || b.span <= a.column || a.rowSpan <= b.row || b.rowSpan <= a.row;
        EXPECT_TRUE(apart) << "process " << process << ": cells " << i << " and " << j << " overlap";
      }
    }
  }
}

TEST(SheetWidthKey, ParameterAndCaptionWordsNeverRunTogether) {
  // With 8-bit steps a parameter of 1 and a caption of 0x100 came out as
  // the same key; they measure different texts.
  DispRect a = GridCell(0, 0, 0, 0, 1), b = a;
  a.parameter = 1;
  a.caption = 0;
  b.parameter = 0;
  b.caption = 0x100;
  EXPECT_NE(CellWidthKey(a), CellWidthKey(b));
  DispRect c = GridCell(0, 0, 0, 0, 2);  // kind 2 with caption 1 vs kind 1 ...
  c.caption = 1;
  DispRect d = GridCell(0, 0, 0, 0, 1);
  d.parameter = 0x200;
  d.caption = 1;
  EXPECT_NE(CellWidthKey(c), CellWidthKey(d));
  // The indent is part of the key; kinds without a rule are not cached.
  DispRect e = a;
  e.indent = 3;
  EXPECT_NE(CellWidthKey(a), CellWidthKey(e));
  EXPECT_EQ(CellWidthKey(GridCell(0, 0, 0, 0, 18)), 0u);
  EXPECT_EQ(CellWidthKey(GridCell(0, 0, 0, 0, 0)), 0u);
  // Kinds keyed by kind alone share one width whatever their words.
  DispRect f = GridCell(0, 0, 0, 0, 16), g = f;
  g.caption = 5;
  g.parameter = 9;
  EXPECT_EQ(CellWidthKey(f), CellWidthKey(g));
  EXPECT_NE(CellWidthKey(f), 0u);
}

TEST(SheetWidthCache, MeasuresOnceAndIsSafeAcrossThreads) {
  SheetWidthCache& cache = SheetWidthCache::Instance();
  cache.Reset();
  Rec r = PlausiblePart(0);
  SchweissDaten sheet;
  sheet.SetData(r.b);
  FixedMeasurer cold, warm;
  SheetSize first = LayoutSchweissDaten(sheet, cold, kLine);
  sheet.SetData(r.b);
  SheetSize second = LayoutSchweissDaten(sheet, warm, kLine);
  EXPECT_EQ(first, second);
  EXPECT_GT(cold.calls, 0);
  EXPECT_LT(warm.calls, cold.calls / 2);
  // Sheets laid out in several threads at once share the cache.
  cache.Reset();
  std::vector<std::thread> threads;
  std::vector<SheetSize> sizes(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      Rec rec = PlausiblePart(0);
      SchweissDaten s;
      s.SetData(rec.b);
      FixedMeasurer m;
      for (int k = 0; k < 5; ++k) {
        s.SetData(rec.b);
        sizes[size_t(t)] = LayoutSchweissDaten(s, m, kLine);
      }
    });
  for (auto& th : threads) th.join();
  for (const SheetSize& s : sizes) EXPECT_EQ(s, first);
}

#include "welddata/layout/ViewPlacement.h"

TEST(ViewPlacement, ScrollRangesCentringAndZoomSteps) {
  viewplace::Axis a = viewplace::ScrollAxis(400, 1000);
  EXPECT_TRUE(a.scrolls);
  EXPECT_EQ(a.maximum, 800);
  EXPECT_EQ(a.page, 200);
  EXPECT_FALSE(viewplace::ScrollAxis(1000, 400).scrolls);
  EXPECT_EQ(viewplace::Origin(1000, 400, 77), 300);  // centred
  EXPECT_EQ(viewplace::Origin(400, 1000, 77), -77);
  // One message of three notches, three of one, and the limits.
  EXPECT_NEAR(viewplace::ZoomedScale(1.0, 3), 1.3, 1e-9);
  EXPECT_NEAR(viewplace::ZoomedScale(viewplace::ZoomedScale(viewplace::ZoomedScale(1.0, 1), 1), 1), 1.331, 1e-9);
  EXPECT_DOUBLE_EQ(viewplace::ZoomedScale(2.9, 5), 3.0);
  EXPECT_DOUBLE_EQ(viewplace::ZoomedScale(0.9, -3), 0.85);
  EXPECT_DOUBLE_EQ(viewplace::ZoomedScale(1.2, 0), 1.2);
}
