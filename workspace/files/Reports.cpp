/*
 * Builds the text, CSV and HTML forms of a filled Report as one string, and derives the title and
 * the picture folder that go with it. The three builders keep the same order: title with date and
 * time, the machine block if hasDevice is set, then the tables chosen by view. Text and HTML draw
 * the machine block from one shared row list, while CSV lays it out itself in fixed columns. The
 * view's tables are inserted unchanged, so the caller must have made them for the format it asks
 * for.
 */
#include "workspace/files/Reports.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/listexport/ListExport.h"
#include "foundation/listexport/Utf16File.h"

namespace reports {

using z4::listexport::CsvField;
using z4::listexport::HtmlEscape;

namespace {

constexpr wchar_t kEol[] = L"\r\n";

// "text; date, time" and "; version" when the stamp has one.
std::wstring Joined(const Stamp& s) {
  std::wstring out = s.text + L"; " + s.date + L", " + s.time;
  if (s.hasVersion) out += L"; " + s.version;
  return out;
}

// The device block as the text and HTML reports show it: label and value
// per line, an empty label pair standing for a blank line.
struct Line {
  std::wstring label, value;
  bool blank = false;
};

// Without a part the list has 11 rows, with one 13: the group and part rows are left out, not
// shown empty. The writer's stamp has no label and so reads as a continuation of the accessed row.
std::vector<Line> DeviceLines(const DeviceBlock& d, const Labels& l) {
  std::vector<Line> lines = {{l.factory, d.factory},
                             {l.department, d.department},
                             {l.production, d.production},
                             {l.machineId, d.machineId},
                             {{}, {}, true},
                             {l.created, Joined(d.created)},
                             {l.accessed, Joined(d.accessed)},
                             {{}, Joined(d.writer)},
                             {{}, {}, true},
                             {l.machine, d.machine}};
  if (d.partNumber != 0) {
    lines.push_back({l.group, std::to_wstring(d.group)});
    lines.push_back({l.partNumber, std::to_wstring(d.partNumber) + L", " + d.partName});
  }
  lines.push_back({{}, {}, true});
  return lines;
}

// The width counts UTF-16 units. Text that is already long enough comes back uncut, which also
// keeps the unsigned subtraction from wrapping; "ab" at width 5 gets three spaces.
std::wstring Padded(const std::wstring& text, std::size_t width) {
  const std::size_t length = z4::listexport::Utf16Length(text);
  return length >= width ? text : text + std::wstring(width - length, L' ');
}

// The comma goes before each field, so the first column stays empty and the fields start in column
// 2, in line with kCsvPrefix.
std::wstring CsvLine(std::initializer_list<std::wstring> fields) {
  std::wstring out;
  for (const std::wstring& f : fields) out += L"," + CsvField(f);
  return out + kEol;
}

// Unlike Joined, this writes the version field whether or not hasVersion is set, so a stamp row
// has the same number of columns in both cases.
std::wstring CsvStamp(const std::wstring& label, const Stamp& s) {
  return CsvLine({label, s.text, s.date, s.time, s.version});
}

}  // namespace

std::wstring TextReport(const Report& r, const Labels& l) {
  std::wstring out = r.title + L"\t\t" + r.date + L", " + r.time + kEol + kEol;
  if (r.hasDevice) {
    // The width is taken over the labels before a row is written, the group and part labels
    // included even when no part is shown. The value column therefore does not move with the
    // presence of a part.
    std::size_t width = 0;
    for (const std::wstring* label : {&l.factory, &l.department, &l.production, &l.machineId, &l.created,
                                      &l.accessed, &l.user, &l.machine, &l.group, &l.partNumber})
      width = std::max(width, z4::listexport::Utf16Length(*label));
    for (const Line& line : DeviceLines(r.device, l))
      out += line.blank ? std::wstring(kEol) : L"  " + Padded(line.label, width) + L"  " + line.value + kEol;
  }
  switch (r.view) {
    case View::kMeasure:
      out += l.diagram + kEol + r.diagram + kEol;
      if (r.hasSheet) out += l.part + kEol + r.sheet + kEol;
      break;
    case View::kRecord:
      out += r.sheet + kEol;
      break;
    case View::kList:
      out += r.list + kEol;
      break;
  }
  return out;
}

std::wstring CsvReport(const Report& r, const Labels& l) {
  // Five commas after the title put the date in column 6 and the time in column 7.
  std::wstring out = CsvField(r.title) + L",,,,," + CsvField(r.date) + L"," + CsvField(r.time) + kEol + kEol;
  if (r.hasDevice) {
    const DeviceBlock& d = r.device;
    // With part number 0 the group and part rows are still written, with empty values, so the rows
    // below keep their position. The text and HTML reports drop these rows instead.
    const bool part = d.partNumber != 0;
    out += CsvLine({l.factory, d.factory}) + CsvLine({l.department, d.department}) +
           CsvLine({l.production, d.production}) + CsvLine({l.machineId, d.machineId}) + kEol;
    out += CsvStamp(l.created, d.created) + CsvStamp(l.accessed, d.accessed) + CsvStamp({}, d.writer) + kEol;
    out += CsvLine({l.machine, d.machine}) + CsvLine({l.group, part ? std::to_wstring(d.group) : L""}) +
           CsvLine({l.partNumber, part ? std::to_wstring(d.partNumber) : L"", part ? d.partName : L""}) +
           kEol;
  }
  switch (r.view) {
    case View::kMeasure:
      // Headings pass through CsvField but the tables do not: they already hold separators and
      // line ends, and quoting them again would turn a whole table into one field.
      out += CsvField(l.diagram) + kEol + r.diagram;
      if (r.hasSheet) out += kEol + CsvField(l.part) + kEol + r.sheet;
      break;
    case View::kRecord:
      out += r.sheet;
      break;
    case View::kList:
      out += r.list;
      break;
  }
  return out + kEol + CsvField(r.closing) + kEol;
}

std::wstring HtmlReport(const Report& r, const Labels& l) {
  std::wstring out = HtmlHead(r.title);
  out += L"<DIV align=RIGHT><FONT SIZE=-1>" + HtmlEscape(r.date) + L", " + HtmlEscape(r.time) +
         L"<br>\n</FONT></DIV>\r\n";
  out += L"<H2>" + HtmlEscape(r.title) + L"</H2><br>\r\n";
  if (r.hasDevice) {
    out += L"<TABLE SUMMARY=\"&nbsp;\" BORDER=0 CELLSPACING=0 CELLPADDING=2>\r\n";
    for (const Line& line : DeviceLines(r.device, l))
      out += line.blank
                 ? L"<TR><TD COLSPAN=4>&nbsp;</TD></TR>\r\n"
                 : L"<TR><TD WIDTH=20>&nbsp;</TD><TD><b>" + HtmlEscape(line.label) +
                       L"</b></TD><TD WIDTH=20>&nbsp;</TD><TD>" + HtmlEscape(line.value) + L"</TD></TR>\r\n";
    out += L"</TABLE><br>\r\n";
  }
  // The narrow first cell indents the sheet. The sheet goes in unescaped because it is already
  // markup; a measurement window and a welding record share this frame.
  const auto sheetTable = [&] {
    return L"<TABLE SUMMARY=\"&nbsp;\">\r\n<TR><TD WIDTH=20>&nbsp;</TD><TD>" + r.sheet +
           L"</TD></TR>\r\n</TABLE>\r\n";
  };
  switch (r.view) {
    case View::kMeasure:
      out += L"<H3>" + HtmlEscape(l.diagram) + L"</H3><br>\r\n<TABLE SUMMARY=\"&nbsp;\">\r\n" +
             L"<TR><TD WIDTH=20>&nbsp;</TD><TD>";
      // Without a picture the cell stays empty but the row is still written, so the values table
      // below keeps its place.
      if (!r.diagramImage.empty())
        out += L"<IMG SRC=\"" + HtmlEscape(r.diagramImage) + L"\" ALT=\"[Diagram]\">";
      out += L"</TD></TR>\r\n<TR HEIGHT=20><TD COLSPAN=2>&nbsp;</TD></TR><TR><TD WIDTH=20>&nbsp;</TD><TD>" +
             r.diagram + L"</TD></TR>\r\n</TABLE>\r\n";
      if (r.hasSheet) out += L"<H3>" + HtmlEscape(l.part) + L"</H3>\r\n" + sheetTable();
      break;
    case View::kRecord:
      out += sheetTable();
      break;
    case View::kList:
      out += L"<TABLE SUMMARY=\"&nbsp;\">\r\n<TR><TD WIDTH=20>&nbsp;</TD><TD>" + r.list +
             L"</TD></TR>\r\n</TABLE>\r\n";
      break;
  }
  out += L"<DIV align=RIGHT><FONT SIZE=-1>" + HtmlEscape(r.closing) + L"<br>\n</FONT></DIV>\r\n";
  return out + L"</BODY>\r\n</HTML>\r\n";
}

std::wstring HtmlHead(const std::wstring& title) {
  return L"<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\r\n"
         L"<HTML>\r\n"
         L"<HEAD>\r\n"
         L"<TITLE>" +
         HtmlEscape(title) +
         L"</TITLE>\r\n"
         L"<STYLE TYPE=\"text/css\">\r\n"
         L"TABLE{empty-cells:show;border-width:0;}\r\n"
         L"BODY\r\n"
         L"{\r\n"
         L"  font-family:Arial;\r\n"
         L"  font-size:12px;\r\n"
         L"  color:#000000; \r\n"
         L"  background-color: #FFFFFF;\r\n"
         L"}\r\n"
         L"</STYLE>\r\n"
         L"</HEAD>\r\n"
         L"<BODY>\r\n";
}

std::wstring ReportTitle(const std::wstring& programTitle, const std::wstring* machine,
                         const std::wstring& itemName) {
  std::wstring name = itemName;
  // std::remove moves the kept characters to the front and leaves the length as it was; erase then
  // cuts off the rest. The machine's name is added afterwards and keeps its quotes.
  name.erase(std::remove(name.begin(), name.end(), L'"'), name.end());
  if (machine) name = *machine + L" - " + name;
  return programTitle + L" - " + name;
}

namespace {
// Where the file name starts and where its extension does (npos: none).
std::pair<std::size_t, std::size_t> NameAndExtension(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::size_t name = slash == std::wstring::npos ? 0 : slash + 1;
  const std::size_t dot = path.find_last_of(L'.');
  // A dot before the file name belongs to a folder: in "C:\a.b\report" the name starts at 7 and
  // the last dot is at 4, so there is no extension.
  return {name, dot == std::wstring::npos || dot < name ? std::wstring::npos : dot};
}
}  // namespace

std::wstring DataFolder(const std::wstring& reportPath) {
  // With no extension the position is npos, and substr then takes the whole path, so "report"
  // becomes "report_DATA" without a case of its own.
  const std::size_t dot = NameAndExtension(reportPath).second;
  return reportPath.substr(0, dot) + L"_DATA";
}

std::wstring DataFolderName(const std::wstring& reportPath) {
  // The name is cut from the finished folder path, so the page's reference and the folder cannot
  // differ: "C:\out\run.htm" gives "C:\out\run_DATA" and from it "run_DATA".
  const std::wstring folder = DataFolder(reportPath);
  return folder.substr(NameAndExtension(folder).first);
}

}  // namespace reports
