/*
 * Writes laid-out cells as CSV, as an HTML table or as a table of ASCII characters. Each writer
 * first puts the cells into a grid by grid row and column, then walks the rows and steps over the
 * columns a cell covers, so a spanning cell's text comes out once. CSV and HTML leave out kinds
 * for which PrepareCell reports no text; the text table takes every cell that starts inside its
 * grid. The functions taking a SchweissDaten wrap it with InputOf and pass it to the matching
 * writer.
 */
#include "welddata/layout/SheetExport.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "foundation/listexport/ListExport.h"
#include "welddata/layout/CellLook.h"
#include "welddata/layout/SheetLayout.h"
#include "welddata/object/SchweissDaten.h"

using z4::listexport::CsvField;
using z4::listexport::HtmlEscape;

namespace {

constexpr int kGrid = 128;      // CSV and HTML
constexpr int kTextGrid = 129;  // the text table, its borders included
const wchar_t* const kEol = L"\r\n";

// Swaps the red and blue bytes and keeps green: the heading colour 0xC8A078 becomes 0x78A0C8, the
// value CellsHtml compares with.
uint32_t ToRgb(uint32_t colorref) {
  return (colorref & 0xFF) << 16 | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}

// At least 1, so that the loops stepping by a cell's count always move on.
int Count(const DispRect& c) { return std::max<int>(c.columnCount, 1); }

// Tests the first position only; a span may still reach past the edge, so the writers have to clip
// it.
bool InGrid(const DispRect& c, int size) {
  return c.gridColumn >= 0 && c.gridColumn < size && c.gridRow >= 0 && c.gridRow < size;
}

const wchar_t* AlignWord(CellAlign a) {
  return a == CellAlign::Centre ? L"CENTER" : a == CellAlign::Right ? L"RIGHT" : L"LEFT";
}

struct HtmlPos {
  // 0 marks a position where no cell starts.
  int count = 0;
  uint32_t text = 0x000000, background = 0xF0F0F0;
  const wchar_t* align = L"LEFT";
  std::wstring html;  // already escaped
  const wchar_t* face = L"";
  bool changed = false;
};

// Appends six hexadecimal digits of an RGB value, as "%06X" writes them.
void AppendHex6(std::wstring& out, uint32_t rgb) {
  static const wchar_t digits[] = L"0123456789ABCDEF";
  for (int shift = 20; shift >= 0; shift -= 4) out += digits[(rgb >> shift) & 15];
}

}  // namespace

const wchar_t* SheetFontFace(int slot) { return slot % 2 == 0 ? L"Lucida Sans Typewriter" : L"Verdana"; }

std::wstring CellsCsv(const SheetExportInput& in, const std::wstring& prefix) {
  // The pairs start with count 0, which the writing loop takes as an empty position.
  std::vector<std::vector<std::pair<int, std::wstring>>> grid(kGrid, std::vector<std::pair<int, std::wstring>>(kGrid));
  const auto& cells = in.cells;
  int lastColumn = 0, lastRow = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    const DispRect& c = cells[i];
    if (!InGrid(c, kGrid) || !PrepareCell(c, in.readOnly).hasText) continue;
    // An invisible cell keeps its place and its span but gives no text.
    std::wstring text = (c.state & State::Visible) ? in.text(int(i)) : L"";
    grid[size_t(c.gridRow)][size_t(c.gridColumn)] = {Count(c), text};
    lastColumn = std::max<int>(lastColumn, c.gridColumn);
    lastRow = std::max<int>(lastRow, c.gridRow);
  }
  std::wstring out;
  for (int r = 0; r <= lastRow; ++r) {
    out += prefix;
    for (int col = 0; col <= lastColumn;) {
      const auto& pos = grid[size_t(r)][size_t(col)];
      if (pos.first > 0) {
        // One comma per covered column keeps later fields in their own columns and also ends the
        // row with a comma: A over two columns followed by B gives "A,,B,".
        out += CsvField(pos.second) + std::wstring(size_t(pos.first), L',');
        col += pos.first;
      } else {
        out += L',';
        ++col;
      }
    }
    out += kEol;
  }
  return out;
}

std::wstring CellsHtml(const SheetExportInput& in) {
  const auto& cells = in.cells;
  const bool ro = in.readOnly;
  // A grid just as large as the cells reach (reports write sheet after
  // sheet: a full-size grid for each costs more than its table).
  int rows = 0, columns = 0;
  for (const DispRect& c : cells) {
    if (!InGrid(c, kGrid)) continue;
    rows = std::max<int>(rows, c.gridRow + 1);
    columns = std::max<int>(columns, std::min(c.gridColumn + Count(c), kGrid));
  }
  // The writing loop visits row 0 and column 0 even without cells, so the grid needs at least one
  // position.
  rows = std::max(rows, 1), columns = std::max(columns, 1);
  std::vector<HtmlPos> grid(size_t(rows) * size_t(columns));
  // No bounds check here: rows and columns must already be clipped to the grid.
  auto at = [&](int r, int col) -> HtmlPos& { return grid[size_t(r) * size_t(columns) + size_t(col)]; };
  int lastColumn = 0, lastRow = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    const DispRect& c = cells[i];
    if (!InGrid(c, kGrid)) continue;
    const CellLook look = PrepareCell(c, ro);
    if (!look.hasText) continue;
    HtmlPos pos;
    pos.count = Count(c);
    // The dimmed plain background goes back to 0xF0F0F0, so the colour test in the writing loop
    // recognises it in a read-only sheet too.
    pos.background = look.background == DimColour(SheetColour::Cell, ro) ? 0xF0F0F0 : ToRgb(look.background);
    pos.text = ToRgb(look.textColour);
    pos.align = AlignWord(look.align);
    pos.face = SheetFontFace(look.fontSlot);
    const bool visible = c.state & State::Visible;
    std::wstring text = visible ? in.text(int(i)) : L"";
    if (text.empty()) {
      pos.html = L"&nbsp;";
      // Equal text and background colours mark a blank cell; the writing loop tests for this and
      // keeps the two equal when it replaces the background.
      pos.text = pos.background;
      pos.align = L"CENTER";
    } else {
      pos.html = HtmlEscape(text);
    }
    pos.changed = visible && (c.state & State::ChangedAgainstReference);
    // Replaces whatever stood there, including a filler from a group that ended earlier.
    at(c.gridRow, c.gridColumn) = std::move(pos);
    lastColumn = std::max<int>(lastColumn, c.gridColumn);
    lastRow = std::max<int>(lastRow, c.gridRow);
    // The empty positions inside a group get the group's background.
    for (int level = 1; level <= 4; ++level) {
      if (!(c.frame & Frame::GroupEnd(level))) continue;
      int s = GroupStartCell(cells, int(i), level);
      if (s < 0) continue;
      const DispRect& start = cells[size_t(s)];
      const bool startEditable = (start.state & State::Visible) && (start.format & Fmt::Editable);
      HtmlPos filler;
      filler.count = 1;
      filler.text = ToRgb(DimColour(SheetColour::Text, ro));
      filler.background = ToRgb(DimColour(startEditable ? SheetColour::EditableCell : SheetColour::Cell, ro));
      filler.align = L"CENTER";
      filler.html = L"&nbsp;";
      // The span of the closing cell may go past the grid, so the last column is cut to the grid's
      // width.
      const int lastCol = std::min(c.gridColumn + Count(c) - 1, columns - 1);
      // Fillers go only where no cell starts. Positions covered by a spanning cell get one as
      // well, but the writing loop steps over them.
      for (int r = std::max<int>(start.gridRow, 0); r <= c.gridRow; ++r)
        for (int col = std::max<int>(start.gridColumn, 0); col <= lastCol; ++col)
          if (at(r, col).count == 0) at(r, col) = filler;
    }
  }
  std::wstring out = L"<TABLE SUMMARY=\"&nbsp;\" style=\"border=1px; border-style=solid; border-color=#F0F0F0; "
                     L"background-color=#F0F0F0;\" CELLPADDING=2 CELLSPACING=0>\r\n";
  out.reserve(out.size() + size_t(lastRow + 1) * size_t(lastColumn + 1) * 160);
  for (int r = 0; r <= lastRow; ++r) {
    out += L"<TR>";
    for (int col = 0; col <= lastColumn;) {
      const HtmlPos& p = at(r, col);
      if (p.count == 0) {
        out += L"<TD>&nbsp;</TD>";
        ++col;
        continue;
      }
      col += p.count;
      uint32_t cell = p.background, text = p.text;
      const bool same = p.text == p.background;
      // The undimmed, untinted backgrounds get export colours: plain 0xE8E8E8, editable 0xD4D4D4,
      // and headings white on black. Other backgrounds, such as tinted ones, are written as they
      // are.
      if (p.background == 0xF0F0F0) cell = 0xE8E8E8, text = same ? 0xE8E8E8 : 0x000000;
      else if (p.background == 0xCCCCCC) cell = 0xD4D4D4, text = same ? 0xD4D4D4 : 0x000000;
      else if (p.background == 0x78A0C8) cell = 0x000000, text = same ? 0x000000 : 0xFFFFFF;
      // An unchanged cell has a border in its own background colour, which makes it invisible; a
      // change against the reference shows as a 0xDCC0C0 frame.
      const uint32_t border = p.changed ? 0xDCC0C0 : cell;
      out += L"<TD ";
      if (p.count > 1) {
        out += L"COLSPAN=";
        out += std::to_wstring(p.count);
        out += L' ';
      }
      if (cell != 0xF0F0F0) {
        out += L"BGCOLOR=#";
        AppendHex6(out, cell);
        out += L' ';
      }
      out += L"style=\"border=1px; border-style=solid; border-color=#";
      AppendHex6(out, border);
      out += L";\" ALIGN=";
      out += p.align;
      out += L"><FONT SIZE=-1 COLOR=#";
      AppendHex6(out, text);
      out += L" FACE=\"";
      out += p.face;
      out += L"\"> ";
      out += p.html;
      out += L" </FONT></TD>";
    }
    out += L"</TR>\r\n";
  }
  out += L"</TABLE>\r\n";
  return out;
}

std::wstring CellsText(const SheetExportInput& in, const std::wstring& prefix) {
  struct Pos {
    uint8_t bits = 0;  // 1: border along the top, 2: border along the left side
    // Unused positions count as one column with a one-blank text, so the walks below need no
    // special case for them.
    int count = 1;
    std::wstring text = L" ";
  };
  std::vector<std::vector<Pos>> grid(kTextGrid, std::vector<Pos>(kTextGrid));
  // Gives null outside the grid, so that mark can be called one past the last row or column.
  auto at = [&](int col, int row) -> Pos* {
    if (col < 0 || row < 0 || col >= kTextGrid || row >= kTextGrid) return nullptr;
    return &grid[size_t(row)][size_t(col)];
  };
  auto mark = [&](int col, int row, uint8_t bit) {
    if (Pos* p = at(col, row)) p->bits |= bit;
  };
  const auto& cells = in.cells;
  int n = 0, m = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    const DispRect& c = cells[i];
    if (!InGrid(c, kTextGrid)) continue;
    const int col = c.gridColumn, row = c.gridRow, count = Count(c);
    Pos& p = grid[size_t(row)][size_t(col)];
    if (c.state & State::Visible) p.text = in.text(int(i));
    p.count = count;
    if (c.frame & (Frame::Left | Frame::ThickLeft)) mark(col, row, 2);
    // Bottom and right borders are stored as the top of the next row and the left side of the next
    // column, so neighbours share one line. A cell at column 2 covering 3 columns puts its right
    // border at column 5.
    for (int k = 0; k < count; ++k) {
      if (c.frame & (Frame::Top | Frame::ThickTop)) mark(col + k, row, 1);
      if (c.frame & (Frame::Bottom | Frame::ThickBottom)) mark(col + k, row + 1, 1);
    }
    if (c.frame & (Frame::Right | Frame::ThickRight)) mark(col + count, row, 2);
    for (int level = 1; level <= 4; ++level) {
      if (!(c.frame & Frame::GroupEnd(level))) continue;
      int s = GroupStartCell(cells, int(i), level);
      if (s < 0) continue;
      const DispRect& start = cells[size_t(s)];
      const int lastCol = col + count - 1;
      // A group's box has its sides on each row from the start cell to this one, then a line along
      // its top and one below its last row.
      for (int r = start.gridRow; r <= row; ++r) {
        mark(start.gridColumn, r, 2);
        mark(lastCol + 1, r, 2);
      }
      for (int k = start.gridColumn; k <= lastCol; ++k) {
        mark(k, start.gridRow, 1);
        mark(k, row + 1, 1);
      }
    }
    // n and m are one past the last used column and row; the loops below include them, which gives
    // the closing borders their place.
    n = std::max(n, col + count);
    m = std::max(m, row + 1);
  }
  // The right and bottom borders get a column and a row of their own; all
  // of it stays inside the grid.
  n = std::min(n, kTextGrid - 1);
  m = std::min(m, kTextGrid - 1);
  std::vector<int> width(size_t(n) + 1, 0);
  auto spanWidth = [&](int col, int count) {
    int sum = 0;
    for (int k = col; k < col + count && k <= n; ++k) sum += width[size_t(k)];
    return sum;
  };
  // Short spans come first, so a wider text adds only what the columns beneath it still lack.
  for (int span = 1; span <= n; ++span)
    for (int r = 0; r <= m; ++r)
      for (int col = 0; col <= n;) {
        const Pos& p = grid[size_t(r)][size_t(col)];
        if (p.count == span) {
          int shortfall = int(p.text.size()) - spanWidth(col, span);
          const int columns = std::min(span, n - col + 1);
          for (int k = 0; shortfall > 0 && k < columns; ++k) {
            // Splits the missing width evenly and leaves the remainder to the later columns: 5
            // over 3 columns becomes 1, 2, 2.
            int share = k == columns - 1 ? shortfall : shortfall / (columns - k);
            width[size_t(col + k)] += share;
            shortfall -= share;
          }
        }
        col += p.count;
      }
  std::wstring out;
  // Each grid row gives two lines, first the borders above it, column by column, then the texts,
  // span by span.
  for (int r = 0; r <= m; ++r) {
    out += prefix;
    for (int col = 0; col <= n; ++col) {
      const Pos& p = grid[size_t(r)][size_t(col)];
      // One character more than the column's width, for the border at its left.
      const size_t cellWidth = size_t(width[size_t(col)]) + 1;
      if (p.bits & 1) {
        // A corner needs a left border in this row or in the one above; a width of 3 then gives
        // "+---", otherwise "----".
        const bool plus = (p.bits & 2) || (r > 0 && (grid[size_t(r - 1)][size_t(col)].bits & 2));
        out += plus ? L"+" + std::wstring(cellWidth - 1, L'-') : std::wstring(cellWidth, L'-');
      } else {
        std::wstring lead;
        // A horizontal line that ended in the column to the left is closed with a plus here.
        if (col > 0 && (grid[size_t(r)][size_t(col - 1)].bits & 1)) lead = L"+";
        else if (p.bits & 2) lead = L"|";
        out += lead + std::wstring(cellWidth - lead.size(), L' ');
      }
    }
    out += kEol;
    out += prefix;
    for (int col = 0; col <= n;) {
      const Pos& p = grid[size_t(r)][size_t(col)];
      std::wstring piece = (p.bits & 2) ? L"|" : L" ";
      piece += p.text;
      // Each covered column adds its width and one border place: widths 4, 5 and 6 take 15 + 3 =
      // 18 characters, the leading border included. This keeps the text line level with the border
      // line.
      const size_t total = size_t(spanWidth(col, p.count)) + size_t(std::min(p.count, n - col + 1));
      if (piece.size() < total) piece.append(total - piece.size(), L' ');
      out += piece;
      col += p.count;
    }
    out += kEol;
  }
  return out;
}

std::wstring SheetHtmlPage(const std::wstring& title, const std::wstring& table) {
  std::wstring name = title;
  while (!name.empty() && name.back() == L' ') name.pop_back();
  // The title is escaped here, but the table goes in unchanged and must already be HTML, as
  // CellsHtml returns it.
  return L"<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\r\n<HTML>\r\n<HEAD>\r\n<TITLE>" + HtmlEscape(name) +
         L"</TITLE>\r\n<STYLE TYPE=\"text/css\">\r\nTABLE{empty-cells:show;border-width:0;}\r\nBODY\r\n{\r\n"
         L"  font-family:Arial;\r\n  font-size:12px;\r\n  color:#000000; \r\n  background-color: #FFFFFF;\r\n}\r\n"
         L"</STYLE>\r\n</HEAD>\r\n<BODY>\r\n" +
         table + L"</BODY>\r\n</HTML>\r\n";
}

namespace {
// The input refers to the sheet's cells and its lambda captures the sheet by reference, so it must
// not outlive the sheet; the callers below use it within one expression.
SheetExportInput InputOf(const SchweissDaten& sheet) {
  return {sheet.Cells(), [&sheet](int cell) { return sheet.GetCellText(cell); }, sheet.ReadOnly()};
}
}  // namespace

std::wstring SheetCsv(const SchweissDaten& sheet, const std::wstring& prefix) { return CellsCsv(InputOf(sheet), prefix); }
std::wstring SheetHtml(const SchweissDaten& sheet) { return CellsHtml(InputOf(sheet)); }
std::wstring SheetText(const SchweissDaten& sheet, const std::wstring& prefix) { return CellsText(InputOf(sheet), prefix); }
