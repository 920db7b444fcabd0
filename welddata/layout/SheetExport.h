#pragma once
// The three sheet exports, each following the grid of the laid-out sheet
// (every cell at its grid column and row, covering its column count, with
// its text when visible): an HTML table, comma-separated values and a
// plain-text table drawn with ASCII characters. Each returns the whole text
// with CR LF line ends; every line starts with the prefix.
//
// Texts are made safe for their format: CSV quotes inside a text are
// doubled, HTML texts have & < > " escaped.
#include <functional>
#include <string>
#include <vector>

#include "welddata/sheet/DispRect.h"

class SchweissDaten;

// Laid-out cells (grid place, column count, frame and state words) and
// their texts.
struct SheetExportInput {
  const std::vector<DispRect>& cells;
  std::function<std::wstring(int cell)> text;
  bool readOnly = false;
};
std::wstring CellsHtml(const SheetExportInput& in);
std::wstring CellsCsv(const SheetExportInput& in, const std::wstring& prefix);
std::wstring CellsText(const SheetExportInput& in, const std::wstring& prefix);

// The sheet must be laid out (LayoutSchweissDaten, or a built bitmap).
std::wstring SheetHtml(const SchweissDaten& sheet);
std::wstring SheetCsv(const SchweissDaten& sheet, const std::wstring& prefix);
std::wstring SheetText(const SchweissDaten& sheet, const std::wstring& prefix);

// The font face of a font slot (1-6), as the HTML export names it.
const wchar_t* SheetFontFace(int fontSlot);

// The page around the HTML table, titled with the sheet's name (trailing
// blanks cut, escaped).
std::wstring SheetHtmlPage(const std::wstring& title, const std::wstring& table);
