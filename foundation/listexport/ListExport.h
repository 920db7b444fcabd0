#pragma once
// The three exports of a line list: CSV, an HTML table and a text table.
// Each takes the header's column titles and the list's lines (one text per
// line, columns separated by TAB, an optional trailing mark character) and
// gives the whole export as one wide text with CR LF line ends. Write it as a
// UTF-16 file with Utf16LeWithBom (Utf16File.h).
//
// Fields are made safe for their format: CSV fields are quoted and any quote
// inside is doubled; HTML texts have & < > " escaped.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace z4::listexport {

// Lines handed out one at a time, so that a virtual list never has to hold
// them all: count lines, line(i) for 0 <= i < count.
struct LineSource {
  std::size_t count = 0;
  std::function<std::wstring(std::size_t)> line;
};

LineSource LinesOf(const std::vector<std::wstring>& lines);

// Called with the progress text ("CSV 40%", "HTML 40%", "TXT 40%") after each
// line, and with an empty text when the export is done. May be empty.
using ProgressFn = std::function<void(const std::wstring& text)>;

// Every output line starts with prefix (e.g. "," to start in the second
// column of a spreadsheet). Every field is quoted and followed by a comma;
// a line gets as many fields as the header has columns.
std::wstring ExportCsv(const std::vector<std::wstring>& header, const LineSource& lines,
                       const std::wstring& prefix, const ProgressFn& progress = {});

// Colours of the table as Windows colour values (0x00BBGGRR).
struct HtmlTableColours {
  std::uint32_t border = 0;
  std::uint32_t background = 0;
};

// A bare <TABLE>: the header row, then one row per line with as many cells as
// the line has columns.
std::wstring ExportHtml(const std::vector<std::wstring>& header, const LineSource& lines,
                        const HtmlTableColours& colours = {}, const ProgressFn& progress = {});

// A text table framed by "+---+" lines, columns as wide as their widest text.
std::wstring ExportTxt(const std::vector<std::wstring>& header, const LineSource& lines,
                       const std::wstring& prefix, const ProgressFn& progress = {});

// The building blocks, for callers that write fields of their own.
std::wstring CsvField(const std::wstring& text);    // "text" with quotes doubled
std::wstring HtmlEscape(const std::wstring& text);  // & < > " as entities
std::wstring HtmlColour(std::uint32_t windowsColour);  // "RRGGBB"

}  // namespace z4::listexport
