#pragma once
// A sheet laid out afresh at the display size and taken as one of its
// export tables, for documents that put many sheets one after the other.
#include <string>

class CSheetPainter;
class SchweissDaten;

enum class SheetTableFormat { kHtml, kText, kCsv };

// Text and CSV lines start with no prefix.
std::wstring LaidOutSheetTable(CSheetPainter& painter, const SchweissDaten& sheet, SheetTableFormat format);
