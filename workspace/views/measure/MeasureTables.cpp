/*
 * Writes a measurement record or an alarm list as CSV, bordered text or HTML. The three
 * measurement writers start from ColumnsOf, which fixes the column order, and fill each sample row
 * in that order with ValueCells and then MarkActive. Alarm rows arrive as finished cells: for CSV
 * and text they are joined with tabs and handed to the list export, while the HTML is built here.
 * HtmlPage wraps a finished table into a page.
 */
#include "workspace/views/measure/MeasureTables.h"

#include <algorithm>

#include "foundation/listexport/ListExport.h"
#include "foundation/listexport/Utf16File.h"
#include "resources/ids/measure.h"

namespace measure {
namespace lx = z4::listexport;
namespace {
const wchar_t* const kEol = L"\r\n";
constexpr uint32_t kHeadBackground = Rgb(0x78, 0xA0, 0xC8);
constexpr uint32_t kHeadText = Rgb(0x30, 0x30, 0x30);
constexpr uint32_t kTimeBackground = Rgb(0xF0, 0xF0, 0xF0);

// The writers index by position and rely on headings holding 1 + channels.size() + marks entries.
struct Columns {
  std::vector<std::wstring> headings;  // time, channels, phases, events
  std::vector<int> channels;           // the available ones
  size_t marks = 0;                    // phase and event columns
};

Columns ColumnsOf(const TableInput& in) {
  Columns c;
  c.headings.push_back(TimeHeading(in.texts));
  for (int ch = 0; ch < kChannels; ++ch)
    if (ChannelAvailable(in.samples.flags, ch)) {
      c.channels.push_back(ch);
      c.headings.push_back(ChannelHeading(in.samples.flags, ch, in.metric, in.texts));
    }
  for (int p = 0; p < in.phaseRows; ++p) c.headings.push_back(PhaseName(p, in.texts));
  for (int e = 0; e < kEvents; ++e) c.headings.push_back(EventName(e, in.texts));
  // The marks are counted apart from the values because the writers show them as flags and number
  // them from 0 again.
  c.marks = size_t(in.phaseRows + kEvents);
  return c;
}

// Whether phase row / event column k is active at sample i.
bool MarkActive(const TableInput& in, uint32_t i, int k) {
  const uint8_t* s = in.samples.at(i);
  // Phases come first, then events: with 3 phase rows, k 0 to 2 are phases and k 3 is event 0. The
  // caller keeps i below the sample count.
  return k < in.phaseRows ? PhaseOf(s) == k : EventOf(s, k - in.phaseRows);
}
uint32_t MarkColour(const TableInput& in, int k) {
  return k < in.phaseRows ? PhaseColour(k) : EventColour(k - in.phaseRows);
}

std::vector<std::wstring> ValueCells(const TableInput& in, const Columns& c, uint32_t i) {
  // The time takes cell 0, so the channel at c.channels[k] is found in cells[k + 1].
  std::vector<std::wstring> cells{TimeText(in.samples.flags, i, in.samples.count)};
  for (int ch : c.channels)
    cells.push_back(
        ValueText(in.samples.flags, ch, RawValue(in.samples.flags, in.samples.at(i), ch), in.metric));
  return cells;
}

std::wstring Pad(const std::wstring& text, size_t width, bool right) {
  size_t n = lx::Utf16Length(text);
  // The lengths are unsigned, so a text longer than its column must be caught here; width - n
  // would wrap to a huge count. Such a text is not cut.
  std::wstring fill(width > n ? width - n : 0, L' ');
  return right ? fill + text : text + fill;
}
}  // namespace

std::wstring MeasureCsv(const TableInput& in, const std::wstring& prefix) {
  Columns c = ColumnsOf(in);
  std::wstring out = prefix;
  // The comma follows each field, the last one too, so heading and sample lines end alike and have
  // the same number of fields. An inactive mark is an empty field.
  for (const auto& h : c.headings) out += lx::CsvField(h) + L",";
  out += kEol;
  for (uint32_t i = 0; i < in.samples.count; ++i) {
    out += prefix;
    for (const auto& cell : ValueCells(in, c, i)) out += lx::CsvField(cell) + L",";
    for (size_t k = 0; k < c.marks; ++k) out += MarkActive(in, i, int(k)) ? L"1," : L",";
    out += kEol;
  }
  return out;
}

std::wstring MeasureText(const TableInput& in, const std::wstring& prefix) {
  Columns c = ColumnsOf(in);
  size_t values = 1 + c.channels.size();
  std::vector<size_t> widths;
  for (const auto& h : c.headings) widths.push_back(lx::Utf16Length(h));
  // The heading line already needs the final widths, so all samples are formatted once just to
  // measure them and again when written. Mark columns keep the width of their heading.
  for (uint32_t i = 0; i < in.samples.count; ++i) {
    auto cells = ValueCells(in, c, i);
    for (size_t k = 0; k < values; ++k) widths[k] = std::max(widths[k], lx::Utf16Length(cells[k]));
  }
  std::wstring border = prefix + L"+";
  // Widths 4 and 2 give +----+--+ behind the prefix.
  for (size_t w : widths) border += std::wstring(w, L'-') + L"+";
  border += kEol;
  std::wstring out = border + prefix + L"|";
  // Value headings are set right, above their right-aligned numbers; phase and event headings are
  // set left.
  for (size_t k = 0; k < widths.size(); ++k) out += Pad(c.headings[k], widths[k], k < values) + L"|";
  out += kEol;
  out += border;
  for (uint32_t i = 0; i < in.samples.count; ++i) {
    auto cells = ValueCells(in, c, i);
    out += prefix + L"|";
    for (size_t k = 0; k < values; ++k) out += Pad(cells[k], widths[k], true) + L"|";
    // Mark widths start behind the time and the channels: with 2 channels, values is 3 and phase 0
    // uses widths[3].
    for (size_t k = 0; k < c.marks; ++k)
      out += Pad(MarkActive(in, i, int(k)) ? L"X" : L"", widths[values + k], true) + L"|";
    out += kEol;
  }
  return out + border;
}

std::wstring MeasureHtmlTable(const TableInput& in) {
  Columns c = ColumnsOf(in);
  // Closes the table cell as well, so callers open a TD and append this. The text goes in
  // unchanged and must already be HTML, which is why callers escape it or pass an entity.
  auto font = [](uint32_t colour, const std::wstring& text) {
    return L"<FONT SIZE=-1 COLOR=#" + lx::HtmlColour(colour) + L">" + text + L"</FONT></TD>";
  };
  std::wstring out = L"<TABLE SUMMARY=\"" + lx::HtmlEscape(in.texts(IDS_MEAS_DIAGRAM)) +
                     L"\" BORDER=1 BORDERCOLOR=#000000 BGCOLOR=#000000 CELLSPACING=0 CELLPADDING=2>" + kEol;
  out += L"<TR><TD BGCOLOR=#" + lx::HtmlColour(kHeadBackground) + L">" +
         font(kHeadText, lx::HtmlEscape(c.headings[0]));
  for (size_t k = 1; k < c.headings.size(); ++k)
    out += L"<TD BGCOLOR=#" + lx::HtmlColour(kHeadBackground) + L" ALIGN=CENTER>" +
           font(kHeadText, lx::HtmlEscape(c.headings[k]));
  out += L"</TR>";
  out += kEol;
  for (uint32_t i = 0; i < in.samples.count; ++i) {
    auto cells = ValueCells(in, c, i);
    out += L"<TR><TD BGCOLOR=#" + lx::HtmlColour(kTimeBackground) + L" ALIGN=RIGHT>" +
           font(0, lx::HtmlEscape(cells[0]));
    for (size_t k = 0; k < c.channels.size(); ++k)
      out += L"<TD ALIGN=CENTER>" + font(ChannelColour(c.channels[k]), lx::HtmlEscape(cells[k + 1]));
    for (size_t k = 0; k < c.marks; ++k) {
      if (MarkActive(in, i, int(k))) {
        uint32_t colour = MarkColour(in, int(k));
        // Text and background share one colour, so an active mark shows as a solid block. The
        // non-breaking space keeps the cell from counting as empty.
        out += L"<TD BGCOLOR=#" + lx::HtmlColour(colour) + L" ALIGN=CENTER>" + font(colour, L"&nbsp;");
      } else {
        out += L"<TD ALIGN=CENTER>" + font(kTimeBackground, L"&nbsp;");
      }
    }
    out += L"</TR>";
    out += kEol;
  }
  out += L"</TABLE>";
  out += kEol;
  return out;
}

std::wstring HtmlPage(const std::wstring& title, const std::wstring& table) {
  // The null entry holds the place of the title line, which depends on the argument and is built
  // in the loop.
  static const wchar_t* const kHead[] = {L"<HTML>",
                                         L"<HEAD>",
                                         nullptr,
                                         L"<STYLE TYPE=\"text/css\">",
                                         L"TABLE{empty-cells:show;border-width:0;}",
                                         L"BODY",
                                         L"{",
                                         L"  font-family:Arial;",
                                         L"  font-size:12px;",
                                         L"  color:#000000; ",
                                         L"  background-color: #FFFFFF;",
                                         L"}",
                                         L"</STYLE>",
                                         L"</HEAD>",
                                         L"<BODY>"};
  std::wstring out = L"<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">";
  out += kEol;
  for (const wchar_t* line : kHead) {
    out += line ? std::wstring(line) : L"<TITLE>" + lx::HtmlEscape(title) + L"</TITLE>";
    out += kEol;
  }
  // The table goes in as it is: it must be finished HTML and end with its own line break, as both
  // table writers here provide.
  out += table;
  out += L"</BODY>";
  out += kEol;
  out += L"</HTML>";
  out += kEol;
  return out;
}

namespace {
std::vector<std::wstring> Joined(const AlarmTableLines& lines) {
  std::vector<std::wstring> out;
  for (const auto& cells : lines) {
    std::wstring line;
    // The tab goes before each cell but the first, so a, b, c has two tabs and a row without cells
    // gives an empty line.
    for (size_t k = 0; k < cells.size(); ++k) line += (k ? L"\t" : L"") + cells[k];
    out.push_back(line);
  }
  return out;
}
}  // namespace

std::wstring AlarmCsv(const std::vector<std::wstring>& headings, const AlarmTableLines& lines,
                      const std::wstring& prefix) {
  // The joined lines stay in a local until the export returns, so what LinesOf gives may refer to
  // them.
  auto joined = Joined(lines);
  return lx::ExportCsv(headings, lx::LinesOf(joined), prefix);
}

std::wstring AlarmText(const std::vector<std::wstring>& headings, const AlarmTableLines& lines,
                       const std::wstring& prefix) {
  auto joined = Joined(lines);
  return lx::ExportTxt(headings, lx::LinesOf(joined), prefix);
}

std::wstring AlarmHtml(const std::wstring& summary, const std::vector<std::wstring>& headings,
                       const AlarmTableLines& lines) {
  // HTML collapses a lone blank and the cell would look empty, so it becomes a non-breaking space;
  // other texts are escaped.
  auto cell = [](const std::wstring& text) {
    return text == L" " ? std::wstring(L"&nbsp;") : lx::HtmlEscape(text);
  };
  std::wstring out = L"<TABLE SUMMARY=\"" + lx::HtmlEscape(summary) +
                     L"\" BORDER=1 BORDERCOLOR=#000000 BGCOLOR=#000000 CELLSPACING=0 CELLPADDING=2>" + kEol;
  out += L"<TR>";
  out += kEol;
  for (const auto& h : headings)
    out += L"<TD BGCOLOR=#" + lx::HtmlColour(kHeadBackground) + L"><FONT COLOR=#" +
           lx::HtmlColour(kHeadText) + L">" + cell(h) + L"</FONT></TD>";
  out += L"</TR>";
  out += kEol;
  for (const auto& cells : lines) {
    out += L"<TR>";
    out += kEol;
    // The row's own cell count is used, so a short row is not filled up to the headings. Cell 0
    // gets the light background that the measurement table gives its time column.
    for (size_t k = 0; k < cells.size(); ++k)
      out += k ? L"<TD>" + cell(cells[k]) + L"</TD>"
               : L"<TD BGCOLOR=#" + lx::HtmlColour(kTimeBackground) + L">" + cell(cells[k]) + L"</TD>";
    out += L"</TR>";
    out += kEol;
  }
  out += L"</TABLE>";
  out += kEol;
  return out;
}

}  // namespace measure
