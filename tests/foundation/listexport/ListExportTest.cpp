/*
 * Checks the CSV, HTML and text table exports of tab-separated lines against exact expected
 * strings, from the splitting of a line up to the finished output. Small wrappers feed a fixed
 * two-column header and a case's lines to the exporters, so a table row holds just the input and
 * the result. Further tests cover the progress texts and the UTF-16 bytes. The last test writes
 * files for a separate reader and itself checks only that writing them worked.
 */
#include "foundation/listexport/ListExport.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/listexport/ListFields.h"
#include "foundation/listexport/Utf16File.h"
#include "tests/foundation/listexport/ListCases.h"
#include "tests/support/TestPaths.h"

namespace le = z4::listexport;

namespace {

// The header texts are 1 and 3 characters long, which sets the smallest column widths in the text
// tables expected below.
const std::vector<std::wstring> kHeader = {L"A", L"Bee"};

std::wstring Csv(const std::vector<std::wstring>& lines, const std::wstring& prefix = L"") {
  return le::ExportCsv(kHeader, le::LinesOf(lines), prefix);
}

std::wstring Html(const std::vector<std::wstring>& lines) {
  return le::ExportHtml(kHeader, le::LinesOf(lines));
}

std::wstring Txt(const std::vector<std::wstring>& lines, const std::wstring& prefix = L"") {
  return le::ExportTxt(kHeader, le::LinesOf(lines), prefix);
}

// The opening of the table with the default colours and the cells of kHeader. It has to change
// together with either of them.
const std::wstring kTableStart =
    L"<TABLE SUMMARY=\"&nbsp;\" BORDER=1 BORDERCOLOR=#000000 BGCOLOR=#000000 CELLSPACING=0 "
    L"CELLPADDING=2>\r\n<TR>\r\n"
    L"<TD BGCOLOR=#78A0C8><FONT SIZE=-1 COLOR=#303030>A</FONT></TD>"
    L"<TD BGCOLOR=#78A0C8><FONT SIZE=-1 COLOR=#303030>Bee</FONT></TD></TR>\r\n";

}  // namespace

TEST(ListFields, SplitAndMarks) {
  // A line with n tabs has n + 1 fields, so an empty line still has one. One trailing character
  // below 0x20 is a mark and reads as a blank; a second one before it stays as it is.
  struct Case {
    std::wstring line;
    std::vector<std::wstring> fields;  // after FieldText
  } cases[] = {
      {L"", {L""}},
      {L"a", {L"a"}},
      {L"a\tb", {L"a", L"b"}},
      {L"a\t", {L"a", L""}},
      {L"\t\t", {L"", L"", L""}},
      {L"a\tb\x01", {L"a", L"b "}},
      {L"\x1F", {L" "}},
      {L"a\x01\x02", {L"a\x01 "}},  // only one mark character
      {L"a\x20", {L"a "}},          // a blank is no mark
  };
  for (const Case& c : cases) {
    const std::vector<std::wstring> raw = le::SplitAtTabs(c.line);
    // Stops here on a wrong count, as the loop below indexes both lists by the size of raw.
    ASSERT_EQ(raw.size(), c.fields.size());
    for (std::size_t i = 0; i < raw.size(); ++i) EXPECT_EQ(le::FieldAt(raw, i), c.fields[i]);
    // An index past the last field reads as empty text, the same result the CSV cases expect for a
    // short line.
    EXPECT_EQ(le::FieldAt(raw, raw.size()), L"");
  }
}

TEST(ListExportCsv, Layout) {
  // Each field is quoted and followed by a comma, the last one included. \x09 is the tab itself,
  // so that line splits into three fields, and the empty third one lies beyond the header; this is
  // why its "2" has no blank after it, while "ok" before \x01 does.
  struct Case {
    const char* what;
    std::vector<std::wstring> lines;
    std::wstring prefix;
    std::wstring csv;
  } cases[] = {
      {"header only", {}, L"", L"\"A\",\"Bee\",\r\n"},
      {"prefix on every line", {L"1\t2"}, L",", L",\"A\",\"Bee\",\r\n,\"1\",\"2\",\r\n"},
      {"short line gives empty fields", {L"1"}, L"", L"\"A\",\"Bee\",\r\n\"1\",\"\",\r\n"},
      {"columns beyond the header dropped", {L"1\t2\t3"}, L"", L"\"A\",\"Bee\",\r\n\"1\",\"2\",\r\n"},
      {"quotes doubled", {L"say \"x\"\t\""}, L"",
       L"\"A\",\"Bee\",\r\n\"say \"\"x\"\"\",\"\"\"\",\r\n"},
      {"mark shows as blank", {L"1\t2\x09"}, L"", L"\"A\",\"Bee\",\r\n\"1\",\"2\",\r\n"},
      {"mark on the last field", {L"1\tok\x01"}, L"", L"\"A\",\"Bee\",\r\n\"1\",\"ok \",\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Csv(c.lines, c.prefix), c.csv) << c.what;
}

TEST(ListExportHtml, Layout) {
  // Unlike CSV, a short line is not filled up with empty cells. A lone mark first turns into a
  // blank and then, like any single blank, into &nbsp;. An ampersand is escaped even where it
  // already begins an entity, so &amp; becomes &amp;amp;, while an apostrophe stays.
  struct Case {
    const char* what;
    std::vector<std::wstring> lines;
    std::wstring rows;
  } cases[] = {
      {"header only", {}, L""},
      {"first cell shaded, others plain",
       {L"1\t2"},
       L"<TR><TD BGCOLOR=#F0F0F0><FONT SIZE=-1 COLOR=#303030>1</FONT></TD>"
       L"<TD><FONT SIZE=-1>2</FONT></TD></TR>\r\n"},
      {"short line gives fewer cells",
       {L"1"},
       L"<TR><TD BGCOLOR=#F0F0F0><FONT SIZE=-1 COLOR=#303030>1</FONT></TD></TR>\r\n"},
      {"single blank and lone mark as nbsp",
       {L" \t\x01"},
       L"<TR><TD BGCOLOR=#F0F0F0><FONT SIZE=-1 COLOR=#303030>&nbsp;</FONT></TD>"
       L"<TD><FONT SIZE=-1>&nbsp;</FONT></TD></TR>\r\n"},
      {"markup escaped",
       {L"<b>&amp;\t\"x\"'"},
       L"<TR><TD BGCOLOR=#F0F0F0><FONT SIZE=-1 COLOR=#303030>&lt;b&gt;&amp;amp;</FONT></TD>"
       L"<TD><FONT SIZE=-1>&quot;x&quot;'</FONT></TD></TR>\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Html(c.lines), kTableStart + c.rows + L"</TABLE>\r\n") << c.what;
}

TEST(ListExportHtml, HeaderEscapedAndColoursInHtmlOrder) {
  // The colours are COLORREF values with red in the lowest byte, so 0x00332211 is written as
  // #112233. The first one is the border, the second the background.
  const std::wstring html = le::ExportHtml({L"<&>", L" "}, le::LinesOf({}),
                                           le::HtmlTableColours{0x00332211, 0x00CCBBAA});
  EXPECT_NE(html.find(L"BORDERCOLOR=#112233 BGCOLOR=#AABBCC "), std::wstring::npos);
  EXPECT_NE(html.find(L">&lt;&amp;&gt;</FONT>"), std::wstring::npos);
  EXPECT_NE(html.find(L">&nbsp;</FONT>"), std::wstring::npos);
}

TEST(ListExportTxt, Layout) {
  // A column is as wide as its longest text, header included: "long one" widens A from 1 to 8.
  // Rules stand above and below the header and after the rows, so a table without rows ends in two
  // of them. The prefix starts each line, rules included.
  struct Case {
    const char* what;
    std::vector<std::wstring> lines;
    std::wstring prefix;
    std::wstring txt;
  } cases[] = {
      {"header only", {}, L"", L"+-+---+\r\n|A|Bee|\r\n+-+---+\r\n+-+---+\r\n"},
      {"wide cell widens the column on every line",
       {L"long one\tb", L"x"},
       L"\t",
       L"\t+--------+---+\r\n\t|A       |Bee|\r\n\t+--------+---+\r\n"
       L"\t|long one|b  |\r\n\t|x       |   |\r\n\t+--------+---+\r\n"},
      {"mark counts as a blank", {L"1\tabc\x04"}, L"",
       L"+-+----+\r\n|A|Bee |\r\n+-+----+\r\n|1|abc |\r\n+-+----+\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Txt(c.lines, c.prefix), c.txt) << c.what;
}

TEST(ListExportTxt, ManyColumnsAllMeasured) {
  std::vector<std::wstring> header;
  std::wstring line;
  for (int i = 0; i < 40; ++i) {
    header.push_back(L"c");
    // Only the last of the 40 columns holds five characters. Its header must then be padded to "c"
    // and four blanks, which shows that the measuring reaches the last column.
    line += (i ? L"\t" : L"") + std::wstring(i == 39 ? 5 : 1, L'x');
  }
  const std::vector<std::wstring> lines = {line};
  const std::wstring txt = le::ExportTxt(header, le::LinesOf(lines), L"");
  EXPECT_NE(txt.find(L"|xxxxx|\r\n"), std::wstring::npos);
  EXPECT_NE(txt.find(L"|c    |\r\n"), std::wstring::npos);
}

TEST(ListExportProgress, TextsPerLineAndEmptyAtEnd) {
  const std::vector<std::wstring> lines = {L"a", L"b", L"c"};
  std::vector<std::wstring> seen;
  const le::ProgressFn record = [&](const std::wstring& t) { seen.push_back(t); };
  // One text follows each line, with the percentage rounded down: 1 of 3 is 33, 2 of 3 is 66. The
  // empty text at the end marks completion.
  le::ExportCsv(kHeader, le::LinesOf(lines), L"", record);
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"CSV 33%", L"CSV 66%", L"CSV 100%", L""}));
  seen.clear();
  le::ExportHtml(kHeader, le::LinesOf(lines), {}, record);
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"HTML 33%", L"HTML 66%", L"HTML 100%", L""}));
  seen.clear();
  // Three lines give six steps here, so each line counts twice: 1 of 6 is 16, 5 of 6 is 83.
  le::ExportTxt(kHeader, le::LinesOf(lines), L"", record);
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"TXT 16%", L"TXT 33%", L"TXT 50%", L"TXT 66%",
                                             L"TXT 83%", L"TXT 100%", L""}));
  seen.clear();
  // Without lines there is no percentage at all, just the closing empty text.
  le::ExportCsv(kHeader, le::LinesOf({}), L"", record);
  EXPECT_EQ(seen, (std::vector<std::wstring>{L""}));
}

TEST(ListExportUtf16, BomAndUnitsAsTheyAre) {
  const std::string bytes = le::Utf16LeWithBom(L"A\r\n\u20AC\U0001F600");
  // The literal is split after \xFE because a hex escape would otherwise take in the A. The length
  // 14 is given because the bytes contain NULs. U+1F600 becomes the surrogates D83D and DE00, low
  // byte first.
  const std::string expected("\xFF\xFE" "A\0\r\0\n\0\xAC\x20\x3D\xD8\x00\xDE", 14);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(le::Utf16Length(L"\U0001F600x"), 3u);
  EXPECT_EQ(le::Utf16LeWithBom(L""), std::string("\xFF\xFE"));
}

// The files the peer check reads with Python's csv module and html.parser.
TEST(ListExportPeerFiles, WriteTrickyLines) {
  const std::filesystem::path dir =
      std::filesystem::path(z4test::BinaryPath("test-results/peer/listexport"));
  std::error_code ec;
  // Clears the files of an earlier run, so the reader cannot pick up old output. Errors are not
  // checked here; a directory that could not be made shows up when the first file is written.
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  const auto write = [&](const char* name, const std::wstring& text) {
    std::ofstream f(dir / name, std::ios::binary | std::ios::trunc);
    const std::string bytes = le::Utf16LeWithBom(text);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check lets a failed flush count too. The ASSERT leaves only the lambda,
    // so the remaining files are still attempted.
    f.close();
    ASSERT_TRUE(f) << name;
  };
  const std::vector<std::wstring> all = listcases::AllLines();
  const le::LineSource lines = le::LinesOf(all);
  const le::LineSource flat = le::LinesOf(listcases::FlatLines());
  write("list.csv", le::ExportCsv(listcases::Header(), lines, L""));
  write("list-prefix.csv", le::ExportCsv(listcases::Header(), lines, L","));
  write("list.html", le::ExportHtml(listcases::Header(), lines));
  // The text tables get the lines without line breaks, while CSV and HTML also get the one with
  // breaks inside its cells.
  write("list.txt", le::ExportTxt(listcases::Header(), flat, L""));
  write("list-prefix.txt", le::ExportTxt(listcases::Header(), flat, L"\t"));
  write("empty.csv", le::ExportCsv(listcases::Header(), le::LinesOf({}), L""));
  write("empty.html", le::ExportHtml(listcases::Header(), le::LinesOf({})));
  write("empty.txt", le::ExportTxt(listcases::Header(), le::LinesOf({}), L""));
}
