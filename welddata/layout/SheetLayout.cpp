/*
 * Turns position words into pixel rectangles in passes that depend on each other. Resolve finds
 * each cell's first and last grid column and row, the widths are then collected per column, edges
 * are summed up from them, and group outlines are marked before the rectangles are stored. The
 * rectangles overwrite the position words, so laying out the same cells again needs the words put
 * back first.
 */
#include "welddata/layout/SheetLayout.h"

#include <algorithm>

namespace {

// kMinColumn is both the left edge of column 0 and the least width of a column.
constexpr int kColumnGap = 8, kMinColumn = 4, kXOffset = 4, kYOffset = 3;

// Both ends are inclusive.
struct GridPos {
  int firstColumn, lastColumn, firstRow, lastRow;
};

// Position words into grid positions, in array order.
std::vector<GridPos> Resolve(std::vector<DispRect>& cells) {
  std::vector<GridPos> pos(cells.size());
  // The origin is the start of the latest absolute cell, and relative cells leave it alone.
  // Negative words count from the previous cell's last position: -1 is that position, -2 the one
  // after it.
  int originColumn = 0, originRow = 0, prevLastColumn = 0, prevLastRow = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    DispRect& c = cells[i];
    GridPos p{};
    if (c.style & Sty::Relative) {
      p.firstColumn = c.column >= 0 ? originColumn + c.column : prevLastColumn - c.column - 1;
      p.firstRow = c.row >= 0 ? originRow + c.row : prevLastRow - c.row - 1;
      // A span of 0 covers one column, like a span of 1.
      p.lastColumn = c.span >= 0 ? p.firstColumn + std::max<int>(c.span, 1) - 1 : prevLastColumn - c.span - 1;
      p.lastRow = c.rowSpan >= 0 ? p.firstRow + std::max<int>(c.rowSpan, 1) - 1 : prevLastRow - c.rowSpan - 1;
      c.style &= ~Sty::Relative;
    } else {
      // In an absolute cell span and rowSpan name the last column and row themselves, not a count.
      auto word = [](int v, int prev) { return v < 0 ? prev - v - 1 : v; };
      p.firstColumn = word(c.column, prevLastColumn);
      p.lastColumn = word(c.span, prevLastColumn);
      p.firstRow = word(c.row, prevLastRow);
      p.lastRow = word(c.rowSpan, prevLastRow);
      originColumn = p.firstColumn;
      originRow = p.firstRow;
    }
    prevLastColumn = p.lastColumn;
    prevLastRow = p.lastRow;
    pos[i] = p;
  }
  return pos;
}

}  // namespace

int GroupStartCell(const std::vector<DispRect>& cells, int endCell, int level) {
  const uint16_t bit = Frame::GroupStart(level);
  for (int i = std::min(endCell, int(cells.size())) - 1; i >= 0; --i)
    if (cells[size_t(i)].frame & bit) return i;
  return -1;
}

void MarkGroupOutline(std::vector<DispRect>& cells, const std::vector<int>& lastColumns,
                      const std::vector<int>& lastRows, int endCell, int level) {
  int start = GroupStartCell(cells, endCell, level);
  if (start < 0) return;
  const int left = cells[size_t(start)].gridColumn, top = cells[size_t(start)].gridRow;
  const int right = lastColumns[size_t(endCell)], bottom = lastRows[size_t(endCell)];
  // Goes through the cells from start to end in array order. Those touching an edge of the box
  // swap the thin line on that side for a thick one; cells outside the box's rows or columns keep
  // theirs.
  for (int j = start; j <= endCell; ++j) {
    DispRect& c = cells[size_t(j)];
    const int firstColumn = c.gridColumn, lastColumn = lastColumns[size_t(j)];
    const int firstRow = c.gridRow, lastRow = lastRows[size_t(j)];
    const bool inRows = firstRow >= top && lastRow <= bottom;
    const bool inColumns = firstColumn >= left && lastColumn <= right;
    if (inRows && firstColumn == left) c.frame = uint16_t((c.frame & ~Frame::Left) | Frame::ThickLeft);
    if (inRows && lastColumn == right) c.frame = uint16_t((c.frame & ~Frame::Right) | Frame::ThickRight);
    if (inColumns && firstRow == top) c.frame = uint16_t((c.frame & ~Frame::Top) | Frame::ThickTop);
    if (inColumns && lastRow == bottom) c.frame = uint16_t((c.frame & ~Frame::Bottom) | Frame::ThickBottom);
  }
}

SheetSize LayoutSheet(std::vector<DispRect>& cells, const CellWidthFn& width, int lineHeight) {
  if (cells.empty()) return {};
  for (DispRect& c : cells) c.state |= kSignatureMask;
  std::vector<GridPos> pos = Resolve(cells);
  int maxColumn = 0, maxRow = 0;
  for (const GridPos& p : pos) {
    maxColumn = std::max(maxColumn, p.lastColumn);
    maxRow = std::max(maxRow, p.lastRow);
  }

  // Column widths: narrow cells are settled before wide ones.
  CAutoGrowArray<COLUMN> columns;
  columns.SetSize(maxColumn + 1);
  std::vector<int> widths(cells.size(), -1);
  for (int n = 0; n <= maxColumn; ++n) {
    for (size_t i = 0; i < cells.size(); ++i) {
      const GridPos& p = pos[i];
      // n is the number of columns covered less one. A cell whose last column lies before its
      // first matches no n and is not measured.
      if (p.lastColumn - p.firstColumn != n) continue;
      if (widths[i] < 0) widths[i] = width(int(i));
      int w = widths[i];
      // What remains is the width still missing, shared out from the left: 10 over 3 columns adds
      // 3, 3 and 4. The gaps between columns are not counted, so a spanning cell has them as extra
      // room.
      for (int col = p.firstColumn; col <= p.lastColumn; ++col) w -= columns[col].right;
      for (int col = p.firstColumn, left = n + 1; w > 0 && col <= p.lastColumn; ++col, --left) {
        int share = left == 1 ? w : w / left;
        columns[col].right += share;
        w -= share;
      }
    }
  }
  // Column edges. Columns that only a first column beyond the last reaches
  // are placed the same way.
  int highestColumn = maxColumn;
  for (const GridPos& p : pos) highestColumn = std::max(highestColumn, p.firstColumn);
  for (int col = 0; col <= highestColumn; ++col) {
    COLUMN& c = columns[col];
    c.left = col == 0 ? kMinColumn : columns[col - 1].right + kColumnGap;
    // right changes here from a width to an edge: widths 30 and 2 give the columns 4 to 34 and 42
    // to 46.
    c.right = c.left + std::max(c.right, kMinColumn);
  }
  // Rows, one line each.
  int highestRow = maxRow;
  for (const GridPos& p : pos) highestRow = std::max(highestRow, p.firstRow);
  CAutoGrowArray<ROW> rows;
  int y = 0;
  bool anyHeight = false;
  for (int r = 0; r <= highestRow; ++r) {
    ROW& row = rows[r];
    if (row.collapsed) {
      row.top = row.bottom = y;
      continue;
    }
    // Three pixels stay free above and below: with a line height of 20 the first rows run from 3
    // to 17 and from 23 to 37.
    row.top = y + 3;
    row.bottom = y + lineHeight - 3;
    y += lineHeight;
    if (r <= maxRow) anyHeight = true;
  }
  // Grid positions first, then the group outlines over them.
  std::vector<int> lastColumns(cells.size()), lastRows(cells.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    cells[i].gridColumn = int16_t(pos[i].firstColumn);
    cells[i].gridRow = int16_t(pos[i].firstRow);
    cells[i].columnCount = int16_t(pos[i].lastColumn - pos[i].firstColumn + 1);
    lastColumns[i] = pos[i].lastColumn;
    lastRows[i] = pos[i].lastRow;
  }
  for (size_t i = 0; i < cells.size(); ++i)
    for (int level = 1; level <= 4; ++level)
      if (cells[i].frame & Frame::GroupEnd(level)) MarkGroupOutline(cells, lastColumns, lastRows, int(i), level);
  for (size_t i = 0; i < cells.size(); ++i) {
    DispRect& c = cells[i];
    const GridPos& p = pos[i];
    // From here on the four words are pixel edges, which PrepareCell relies on.
    c.column = int16_t(columns[p.firstColumn].left + kXOffset);
    c.span = int16_t(columns[p.lastColumn].right + kXOffset);
    c.row = int16_t(rows[p.firstRow].top + kYOffset);
    c.rowSpan = int16_t(rows[p.lastRow].bottom + kYOffset);
  }
  int gridWidth = columns[maxColumn].right + 4;
  // Adds back the 3 pixels below the last row, so two rows of 20 make 40.
  int gridHeight = rows[maxRow].bottom + (anyHeight ? 3 : 0);
  return {std::max(gridWidth, 0) + 8, gridHeight + 6};
}
