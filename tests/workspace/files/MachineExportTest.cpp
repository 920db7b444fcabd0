// A machine's export documents built from its sheets: the HTML page, the
// text and the CSV file as the program writes them (UTF-16 LE with its
// byte-order mark). The files are left in out/ for Python's html.parser and
// csv (machine_export_peer.py), which read back the name, the labels and
// every cell.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/listexport/Utf16File.h"
#include "tests/support/TestPaths.h"
#include "workspace/files/MachineExport.h"

namespace {

using machineexport::Sheet;

// A name and labels that are unsafe in both formats.
const std::wstring kName = L"Cell <3> & \"Robot\" \u00c4";
const std::vector<Sheet> kHtmlSheets = {
    {L"", L"<TABLE><TR><TD>Machine</TD><TD>5 &amp; 6</TD></TR></TABLE>\r\n"},
    {L"Group 0 Part 1", L"<TABLE><TR><TD>Current</TD><TD>120 A</TD></TR></TABLE>\r\n"},
    {L"Seam <125> & \"x\"", L"<TABLE><TR><TD>Wire</TD><TD>&lt;1.2&gt;</TD></TR></TABLE>\r\n"},
};
const std::vector<Sheet> kCsvSheets = {
    {L"", L"\"Machine\",\"5, 6\",\r\n"},
    {L"Group 0 Part 1", L"\"Current\",\"120 A\",\r\n"},
    {L"Seam \"125\", hidden", L"\"Wire\",\"say \"\"1.2\"\"\",\r\n"},
};

void Write(const std::string& name, const std::wstring& text) {
  std::ofstream f(z4test::BinaryPath("tests/workspace/files/out/" + name), std::ios::binary);
  const std::string bytes = z4::listexport::Utf16LeWithBom(text);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  ASSERT_TRUE(f.good()) << name;
}

}  // namespace

TEST(MachineExport, TheHtmlPageHoldsEverySheetUnderItsLabel) {
  const std::wstring html = machineexport::HtmlDocument(kName, kHtmlSheets);
  EXPECT_EQ(html.rfind(L"<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\r\n<HTML>\r\n<HEAD>\r\n", 0),
            0u);
  EXPECT_NE(html.find(L"<TITLE>Cell &lt;3&gt; &amp; &quot;Robot&quot; \u00c4</TITLE>\r\n"),
            std::wstring::npos);
  // The machine's own sheet has no label; each part's stands above its table.
  EXPECT_NE(html.find(L"<BODY>\r\n<TABLE SUMMARY=\"&nbsp;\"><TR><TD>\r\n<TABLE><TR><TD>Machine"),
            std::wstring::npos);
  EXPECT_NE(html.find(L"<FONT SIZE=-1 FACE=\"Arial\"> Group 0 Part 1 </FONT></TD></TR><TR><TD>\r\n<TABLE>"),
            std::wstring::npos);
  EXPECT_NE(html.find(L"> Seam &lt;125&gt; &amp; &quot;x&quot; <"), std::wstring::npos);
  const std::wstring end = L"</BODY>\r\n</HTML>\r\n";
  EXPECT_EQ(html.substr(html.size() - end.size()), end);
  Write("machine_export.htm", html);
}

TEST(MachineExport, TextAndCsvPutEachLabelOnALineOfItsOwn) {
  const std::wstring csv = machineexport::CsvDocument(kCsvSheets);
  EXPECT_EQ(csv.rfind(L"\"Machine\",\"5, 6\",\r\n\r\n\r\n\"Group 0 Part 1\"\r\n", 0), 0u);
  EXPECT_NE(csv.find(L"\r\n\"Seam \"\"125\"\", hidden\"\r\n"), std::wstring::npos);
  Write("machine_export.csv", csv);
  const std::wstring text = machineexport::TextDocument({{L"", L"+--+\r\n"}, {L"Seam 125", L"+-+\r\n"}});
  EXPECT_EQ(text, L"+--+\r\n\r\n\r\nSeam 125\r\n+-+\r\n\r\n");
  // Every character as UTF-16 LE, after the byte-order mark.
  const std::string bytes = z4::listexport::Utf16LeWithBom(L"\u00c4\r\n");
  EXPECT_EQ(bytes, std::string("\xFF\xFE\xC4\x00\r\x00\n\x00", 8));
}
