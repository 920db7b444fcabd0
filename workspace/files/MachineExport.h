#pragma once
// The documents of a machine's export as HTML, text or CSV: one sheet after
// the other in the order of the machine's tree (the machine's own settings
// first, then its parts, each under its label), written as a UTF-16 LE file
// with its byte-order mark (z4::listexport::Utf16LeWithBom).
//
// The sheets come as their tables in the document's format (welddata's
// SheetHtml, SheetText, SheetCsv), already safe for it; the machine's name
// and the labels are made safe here: HTML escaped, CSV quoted with quotes
// doubled.
#include <string>
#include <vector>

namespace machineexport {

struct Sheet {
  std::wstring label;  // a part's ("Group 0 Part 1", "Seam 125"); empty for the machine itself
  std::wstring table;  // the sheet in the document's format
};

std::wstring HtmlDocument(const std::wstring& machineName, const std::vector<Sheet>& sheets);
std::wstring TextDocument(const std::vector<Sheet>& sheets);
std::wstring CsvDocument(const std::vector<Sheet>& sheets);

}  // namespace machineexport
