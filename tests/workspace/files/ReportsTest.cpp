// The reports' layout without windows: the text report line by line, the
// CSV report's quoting and the HTML report's escaping and sections, the
// title rule and the picture folder of an HTML report. Python's readers see
// the files the workspace window writes (tests/workspace/container).
#include <gtest/gtest.h>

#include <string>

#include "workspace/files/Reports.h"

namespace {

using reports::Report;
using reports::View;

// Fixed words, so that the expected reports can be spelled out. "Diagramm" differs from the
// picture's alternative text "[Diagram]", which does not come from these labels.
reports::Labels Labels() {
  reports::Labels l;
  l.factory = L"Factory";
  l.department = L"Department";
  l.production = L"Production";
  l.machineId = L"Machine ID";
  l.created = L"Created";
  l.accessed = L"Last accessed";
  l.user = L"User";
  l.machine = L"Z4";
  l.group = L"Group";
  l.partNumber = L"Part number";
  l.diagram = L"Diagramm";
  l.part = L"Part";
  return l;
}

// The report that the tests start from, each changing its own copy. Its texts hold quotes, commas,
// < and &, the characters that CSV has to quote or HTML has to escape.
Report MachineReport() {
  Report r;
  r.title = L"Z4Tool - A<b & \"c\", d - Alarms";
  r.date = L"2024/05/06";
  r.time = L"07:08";
  r.hasDevice = true;
  reports::DeviceBlock& d = r.device;
  d.factory = L"Plant \"North\", 2";
  d.department = L"Body";
  d.production = L"Line";
  d.machineId = L"M-7";
  // The flag at the end decides whether the text report prints the program: "Z4g 2.50" is there,
  // while the "unknown" of the last access is left out. The CSV report prints "unknown" all the
  // same.
  d.created = {L"anna", L"2023/01/02", L"03:04", L"Z4g 2.50", true};
  d.accessed = {L"ben", L"2023/02/03", L"04:05", L"unknown", false};
  d.writer = {L"carl", L"2024/05/06", L"07:08", L"Z4Tool 1.2.7.3", true};
  d.machine = L"A<b & \"c\", d";
  d.group = 2;
  d.partNumber = 5;
  d.partName = L"Root";
  r.view = View::kList;
  // The view's content comes ready in the report's own format and is copied in as it is, so the
  // HTML test puts a table in its place.
  r.list = L"\t+--+\r\n";
  r.closing = L"Z4Tool - written by the device workspace";
  return r;
}

}  // namespace

TEST(Reports, TheTextReportAlignsTheDeviceBlockOnItsLongestLabel) {
  // Values start after 17 characters: 2 of indent, 13 for the label and 2 between. The writer has
  // no label, so its line begins with 17 spaces. Comparing the whole text also shows that the
  // closing line is not part of this report.
  const std::wstring text = reports::TextReport(MachineReport(), Labels());
  // "Last accessed" is the longest label (13 characters).
  EXPECT_EQ(text,
            L"Z4Tool - A<b & \"c\", d - Alarms\t\t2024/05/06, 07:08\r\n\r\n"
            L"  Factory        Plant \"North\", 2\r\n"
            L"  Department     Body\r\n"
            L"  Production     Line\r\n"
            L"  Machine ID     M-7\r\n"
            L"\r\n"
            L"  Created        anna; 2023/01/02, 03:04; Z4g 2.50\r\n"
            L"  Last accessed  ben; 2023/02/03, 04:05\r\n"
            L"                 carl; 2024/05/06, 07:08; Z4Tool 1.2.7.3\r\n"
            L"\r\n"
            L"  Z4             A<b & \"c\", d\r\n"
            L"  Group          2\r\n"
            L"  Part number    5, Root\r\n"
            L"\r\n"
            L"\t+--+\r\n\r\n");
  // Without a part the group and part lines go; without a machine the block does.
  Report r = MachineReport();
  // The group is still 2 here; a part number of 0 alone takes both lines away.
  r.device.partNumber = 0;
  EXPECT_EQ(reports::TextReport(r, Labels()).find(L"Group"), std::wstring::npos);
  r.hasDevice = false;
  EXPECT_EQ(reports::TextReport(r, Labels()),
            L"Z4Tool - A<b & \"c\", d - Alarms\t\t2024/05/06, 07:08\r\n\r\n\t+--+\r\n\r\n");
}

TEST(Reports, TheCsvReportQuotesEveryTextAndDoublesItsQuotes) {
  Report r = MachineReport();
  // The measurement view shows the diagram's values and the part's sheet. Both are CSV text
  // already, with an empty first column as indent.
  r.view = View::kMeasure;
  r.diagram = L",\"Time[s]\",\r\n";
  r.hasSheet = true;
  r.sheet = L",\"Current\",\r\n";
  const std::wstring csv = reports::CsvReport(r, Labels());
  // The five commas put the date in the sixth column and the time in the seventh.
  EXPECT_EQ(csv.rfind(L"\"Z4Tool - A<b & \"\"c\"\", d - Alarms\",,,,,\"2024/05/06\",\"07:08\"\r\n\r\n", 0),
            0u);
  EXPECT_NE(csv.find(L",\"Factory\",\"Plant \"\"North\"\", 2\"\r\n"), std::wstring::npos);
  EXPECT_NE(csv.find(L",\"Last accessed\",\"ben\",\"2023/02/03\",\"04:05\",\"unknown\"\r\n"),
            std::wstring::npos);
  EXPECT_NE(csv.find(L",\"\",\"carl\",\"2024/05/06\",\"07:08\",\"Z4Tool 1.2.7.3\"\r\n\r\n"),
            std::wstring::npos);
  // One string across both headings fixes the order: device block, diagram values, part sheet,
  // with an empty line before each heading.
  EXPECT_NE(
      csv.find(L",\"Part number\",\"5\",\"Root\"\r\n\r\n\"Diagramm\"\r\n,\"Time[s]\",\r\n\r\n\"Part\"\r\n"
               L",\"Current\",\r\n"),
      std::wstring::npos);
  const std::wstring end = L"\r\n\"Z4Tool - written by the device workspace\"\r\n";
  EXPECT_EQ(csv.substr(csv.size() - end.size()), end);
}

TEST(Reports, TheHtmlReportEscapesItsTextsAndKeepsTheViewsTables) {
  Report r = MachineReport();
  r.list = L"<TABLE SUMMARY=\"Alarm message(s)\"><TR><TD>x</TD></TR></TABLE>\r\n";
  std::wstring html = reports::HtmlReport(r, Labels());
  EXPECT_NE(html.find(L"<TITLE>Z4Tool - A&lt;b &amp; &quot;c&quot;, d - Alarms</TITLE>"), std::wstring::npos);
  EXPECT_NE(html.find(L"<H2>Z4Tool - A&lt;b &amp; &quot;c&quot;, d - Alarms</H2><br>\r\n"),
            std::wstring::npos);
  EXPECT_NE(html.find(L"<TD><b>Z4</b></TD><TD WIDTH=20>&nbsp;</TD><TD>A&lt;b &amp; &quot;c&quot;, d</TD>"),
            std::wstring::npos);
  EXPECT_NE(
      html.find(L"<TD><b></b></TD><TD WIDTH=20>&nbsp;</TD><TD>carl; 2024/05/06, 07:08; Z4Tool 1.2.7.3<"),
      std::wstring::npos);
  // The search uses r.list itself, so it fails if the table's tags are escaped like the texts.
  EXPECT_NE(html.find(L"<TR><TD WIDTH=20>&nbsp;</TD><TD>" + r.list + L"</TD></TR>\r\n</TABLE>\r\n"),
            std::wstring::npos);
  // A measurement window: the picture when there is one, the values, the sheet.
  r.view = View::kMeasure;
  r.diagram = L"<TABLE SUMMARY=\"Diagramm\"></TABLE>\r\n";
  r.diagramImage = L"a&b_DATA/diagram.bmp";
  r.hasSheet = true;
  r.sheet = L"<TABLE></TABLE>";
  html = reports::HtmlReport(r, Labels());
  // The path goes into an attribute and is escaped like a text. The picture is the first row of
  // the table under the heading.
  EXPECT_NE(
      html.find(L"<H3>Diagramm</H3><br>\r\n<TABLE SUMMARY=\"&nbsp;\">\r\n<TR><TD WIDTH=20>&nbsp;</TD><TD>"
                L"<IMG SRC=\"a&amp;b_DATA/diagram.bmp\" ALT=\"[Diagram]\"></TD></TR>\r\n"),
      std::wstring::npos);
  EXPECT_NE(html.find(L"<H3>Part</H3>\r\n<TABLE SUMMARY=\"&nbsp;\">\r\n<TR><TD WIDTH=20>&nbsp;</TD><TD>"
                      L"<TABLE></TABLE></TD></TR>\r\n</TABLE>\r\n"),
            std::wstring::npos);
  r.diagramImage.clear();
  EXPECT_EQ(reports::HtmlReport(r, Labels()).find(L"<IMG"), std::wstring::npos);
}

TEST(Reports, TitlesAndPictureFolders) {
  const std::wstring machine = L"Cell 1";
  // Quotes around the view's name are dropped from the title. A null machine leaves out both its
  // name and the separator.
  EXPECT_EQ(reports::ReportTitle(L"Z4Tool", &machine, L"\"Alarms\""), L"Z4Tool - Cell 1 - Alarms");
  EXPECT_EQ(reports::ReportTitle(L"Z4Tool", nullptr, L"Surveillance log"), L"Z4Tool - Surveillance log");
  // A dot starts an extension only in the file name, and only the last one counts: "seam.v2.html"
  // keeps ".v2", and the dot of "out.d" cuts nothing. Both kinds of slash end the folder part.
  const struct {
    const wchar_t *path, *folder, *name;
  } cases[] = {
      {L"C:\\out\\seam.htm", L"C:\\out\\seam_DATA", L"seam_DATA"},
      {L"C:\\out\\seam.v2.html", L"C:\\out\\seam.v2_DATA", L"seam.v2_DATA"},
      {L"C:\\out.d\\seam", L"C:\\out.d\\seam_DATA", L"seam_DATA"},
      {L"C:/out/seam.htm", L"C:/out/seam_DATA", L"seam_DATA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reports::DataFolder(c.path), c.folder);
    EXPECT_EQ(reports::DataFolderName(c.path), c.name);
  }
}
