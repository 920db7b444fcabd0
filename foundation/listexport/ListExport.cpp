/*
 * Turns the lines of a list into one text as CSV, HTML or a framed text table. Each export takes a
 * line from the source by index, cuts it at tabs, replaces a trailing mark by a blank and then
 * escapes or pads the fields. CSV and the text table follow the header's column count, while an
 * HTML row follows the line's own. The text table reads the source twice, the others once.
 */
#include "foundation/listexport/ListExport.h"

#include <algorithm>

#include "foundation/listexport/ListFields.h"
#include "foundation/listexport/Utf16File.h"

namespace z4::listexport {

namespace {

const wchar_t* const kEol = L"\r\n";

// RRGGBB values written as they are.
constexpr std::uint32_t kHeaderBackground = 0x78A0C8;
constexpr std::uint32_t kFirstColumnBackground = 0xF0F0F0;
constexpr std::uint32_t kCellText = 0x303030;

// Fills the six digits from the right, four bits at a time; bits above the lowest 24 are ignored.
std::wstring Hex6(std::uint32_t rrggbb) {
  static const wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring out(6, L'0');
  for (int i = 5; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = digits[rrggbb & 0xF];
    rrggbb >>= 4;
  }
  return out;
}

// done may run past count: the text table passes scale 50 and counts through both passes, so with
// 200 lines the 100th line of its second pass gives 50 x 300 / 200 = 75 percent.
void Report(const ProgressFn& progress, const wchar_t* kind, std::size_t done,
            std::size_t count, unsigned scale) {
  // An empty list reports no percentage, which also avoids dividing by zero.
  if (!progress || count == 0) return;
  const unsigned long long percent =
      static_cast<unsigned long long>(scale) * done / count;
  progress(std::wstring(kind) + L" " + std::to_wstring(percent) + L"%");
}

void Done(const ProgressFn& progress) {
  if (progress) progress(std::wstring());
}

// A cell text: a single blank shows as a non-breaking space.
std::wstring HtmlCellText(const std::wstring& text) {
  // Such a blank is what a field holding just the line's mark becomes; an empty text stays empty.
  return text == L" " ? std::wstring(L"&nbsp;") : HtmlEscape(text);
}

std::wstring HtmlFirstCell(std::uint32_t background, const std::wstring& text) {
  return L"<TD BGCOLOR=#" + Hex6(background) + L"><FONT SIZE=-1 COLOR=#" + Hex6(kCellText) +
         L">" + HtmlCellText(text) + L"</FONT></TD>";
}

}  // namespace

// Keeps a reference to the vector, which must outlive the returned source.
LineSource LinesOf(const std::vector<std::wstring>& lines) {
  return LineSource{lines.size(), [&lines](std::size_t i) { return lines[i]; }};
}

// The text a"b comes out as "a""b", and an empty text as a bare pair of quotes.
std::wstring CsvField(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + 2);
  out.push_back(L'"');
  for (wchar_t ch : text) {
    if (ch == L'"') out.push_back(L'"');
    out.push_back(ch);
  }
  out.push_back(L'"');
  return out;
}

// Works in one pass over the input, so the & of an entity it has just written is not escaped
// again.
std::wstring HtmlEscape(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t ch : text) {
    switch (ch) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'"': out += L"&quot;"; break;
      default: out.push_back(ch);
    }
  }
  return out;
}

// Windows keeps red in the low byte, so 0x00C00000 gives 0000C0.
std::wstring HtmlColour(std::uint32_t windowsColour) {
  const std::uint32_t r = windowsColour & 0xFF;
  const std::uint32_t g = (windowsColour >> 8) & 0xFF;
  const std::uint32_t b = (windowsColour >> 16) & 0xFF;
  return Hex6((r << 16) | (g << 8) | b);
}

std::wstring ExportCsv(const std::vector<std::wstring>& header, const LineSource& lines,
                       const std::wstring& prefix, const ProgressFn& progress) {
  std::wstring out = prefix;
  for (const std::wstring& title : header) out += CsvField(FieldText(title)) + L",";
  out += kEol;
  for (std::size_t i = 0; i < lines.count; ++i) {
    const std::vector<std::wstring> fields = SplitAtTabs(lines.line(i));
    out += prefix;
    // Missing fields come out as empty quotes and surplus ones are dropped, which keeps the
    // columns aligned with the header.
    for (std::size_t c = 0; c < header.size(); ++c) out += CsvField(FieldAt(fields, c)) + L",";
    out += kEol;
    Report(progress, L"CSV", i + 1, lines.count, 100);
  }
  Done(progress);
  return out;
}

std::wstring ExportHtml(const std::vector<std::wstring>& header, const LineSource& lines,
                        const HtmlTableColours& colours, const ProgressFn& progress) {
  std::wstring out = L"<TABLE SUMMARY=\"&nbsp;\" BORDER=1 BORDERCOLOR=#" +
                     HtmlColour(colours.border) + L" BGCOLOR=#" + HtmlColour(colours.background) +
                     L" CELLSPACING=0 CELLPADDING=2>" + kEol + L"<TR>" + kEol;
  for (const std::wstring& title : header) out += HtmlFirstCell(kHeaderBackground, FieldText(title));
  out += L"</TR>";
  out += kEol;
  for (std::size_t i = 0; i < lines.count; ++i) {
    const std::vector<std::wstring> fields = SplitAtTabs(lines.line(i));
    // An empty line still gets one cell, because SplitAtTabs returns at least one field.
    out += L"<TR>" + HtmlFirstCell(kFirstColumnBackground, FieldAt(fields, 0));
    for (std::size_t c = 1; c < fields.size(); ++c)
      out += L"<TD><FONT SIZE=-1>" + HtmlCellText(FieldAt(fields, c)) + L"</FONT></TD>";
    out += L"</TR>";
    out += kEol;
    Report(progress, L"HTML", i + 1, lines.count, 100);
  }
  out += L"</TABLE>";
  out += kEol;
  Done(progress);
  return out;
}

std::wstring ExportTxt(const std::vector<std::wstring>& header, const LineSource& lines,
                       const std::wstring& prefix, const ProgressFn& progress) {
  // First pass: each column as wide as its widest text, header included.
  std::vector<std::size_t> widths(header.size(), 0);
  // Measured after the mark is replaced, as the rows print it.
  for (std::size_t c = 0; c < header.size(); ++c) widths[c] = Utf16Length(FieldText(header[c]));
  for (std::size_t i = 0; i < lines.count; ++i) {
    const std::vector<std::wstring> fields = SplitAtTabs(lines.line(i));
    for (std::size_t c = 0; c < header.size(); ++c)
      widths[c] = std::max(widths[c], Utf16Length(FieldAt(fields, c)));
    Report(progress, L"TXT", i + 1, lines.count, 50);
  }

  std::wstring separator = prefix + L"+";
  // Widths 2 and 4 give "+--+----+" after the prefix.
  for (std::size_t w : widths) separator += std::wstring(w, L'-') + L"+";
  separator += kEol;

  const auto row = [&](const std::vector<std::wstring>& fields, bool isHeader) {
    std::wstring text = prefix + L"|";
    for (std::size_t c = 0; c < widths.size(); ++c) {
      const std::wstring cell =
          isHeader ? FieldText(fields[c]) : FieldAt(fields, c);
      // The subtraction is unsigned and relies on the first pass having measured this text, so the
      // source must return equal lines in both passes.
      text += cell + std::wstring(widths[c] - Utf16Length(cell), L' ') + L"|";
    }
    return text + kEol;
  };

  std::wstring out = separator + row(header, true) + separator;
  // Second pass: the lines.
  for (std::size_t i = 0; i < lines.count; ++i) {
    out += row(SplitAtTabs(lines.line(i)), false);
    Report(progress, L"TXT", lines.count + i + 1, lines.count, 50);
  }
  out += separator;
  Done(progress);
  return out;
}

}  // namespace z4::listexport
