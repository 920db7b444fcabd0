/*
 * Lays the sheet out, then writes it as HTML, text or CSV. The painter must belong to the same
 * sheet, since it lays out its own cells.
 */
#include "welddata/draw/SheetTables.h"

#include "welddata/draw/SheetPainter.h"
#include "welddata/layout/SheetExport.h"

std::wstring LaidOutSheetTable(CSheetPainter& painter, const SchweissDaten& sheet, SheetTableFormat format) {
  painter.UseDisplayFonts();
  painter.LayOutCells();  // the tables follow the laid-out grid
  switch (format) {
    case SheetTableFormat::kHtml:
      return SheetHtml(sheet);
    case SheetTableFormat::kText:
      return SheetText(sheet, L"");
    case SheetTableFormat::kCsv:
      break;
  }
  return SheetCsv(sheet, L"");
}
