/*
 * Checks the CSV, HTML and text-table exports of sheet cells. Most tests build a few cells by hand
 * at grid places and supply their texts through a callback by cell index, so the expected output
 * can be spelled out. The last test takes a whole record through layout and export instead and
 * leaves the results as files in the working directory.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/listexport/Utf16File.h"
#include "tests/support/TestPaths.h"
#include "tests/welddata/RecordFixtures.h"
#include "tests/welddata/layout/FixedMeasurer.h"
#include "welddata/layout/SheetExport.h"
#include "welddata/layout/WidthCache.h"
#include "welddata/object/SchweissDaten.h"

namespace {

// A laid-out cell at a grid place, all four lines thin.
DispRect At(int column, int row, int count, uint32_t state = State::Visible, int kind = 21) {
  DispRect c;
  c.kind = uint16_t(kind);
  c.gridColumn = int16_t(column);
  c.gridRow = int16_t(row);
  c.columnCount = int16_t(count);
  c.frame = 0x000F;
  c.state = state;
  return c;
}

// texts runs parallel to cells and is indexed without a check, so it needs an entry for a hidden
// cell as well.
std::wstring Csv(const std::vector<DispRect>& cells, const std::vector<std::wstring>& texts) {
  return CellsCsv({cells, [&](int i) { return texts[size_t(i)]; }, false}, L"");
}
std::wstring Html(const std::vector<DispRect>& cells, const std::vector<std::wstring>& texts) {
  return CellsHtml({cells, [&](int i) { return texts[size_t(i)]; }, false});
}

// Binary mode keeps the line ends as they are stored. A file that cannot be opened gives an empty
// string, which then fails the comparison with the table.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary);
  out << bytes;
}

// Encodes each wchar_t on its own in one to three bytes, which covers characters up to U+FFFF:
// U+00E4 becomes C3 A4.
std::string Utf8(const std::wstring& w) {
  std::string out;
  for (wchar_t ch : w) {
    unsigned c = unsigned(ch);
    if (c < 0x80) out += char(c);
    else if (c < 0x800) out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
    else out += char(0xE0 | c >> 12), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

TEST(SheetCsv, SpansEmptyPositionsQuotesAndAnEmptySheet) {
  std::vector<DispRect> cells = {At(0, 0, 2), At(3, 0, 1), At(0, 1, 1, 0)};
  std::wstring csv = Csv(cells, {L"Head", L"say \"hi\"", L"hidden"});
  // Each of the four grid columns ends with a comma. "Head" spans two, so an empty position
  // follows it, then comes the empty column 2, then the text with its quotes doubled. The hidden
  // cell gives an empty quoted field, not its text.
  EXPECT_EQ(csv, L"\"Head\",,,\"say \"\"hi\"\"\",\r\n\"\",,,,\r\n");
  EXPECT_EQ(Csv({}, {}), L",\r\n");
  // A cell placed beyond the grid is left out.
  std::vector<DispRect> far = {At(130, 0, 1)};
  EXPECT_EQ(Csv(far, {L"x"}), L",\r\n");
}

TEST(SheetHtml, ColoursOfHiddenChangedAndHeadingCellsAndEscapedTexts) {
  DispRect hidden = At(0, 0, 1, 0);
  DispRect changed = At(1, 0, 1, State::Visible | State::ChangedAgainstReference, 1);
  DispRect heading = At(2, 0, 2);
  // Bit 0 makes the cell a heading, which is expected in white on black and aligned left.
  heading.parameter = 1;
  std::wstring html = Html({hidden, changed, heading}, {L"x", L"<b>&", L"Title"});
  // A hidden cell keeps its place in the row but shows a non-breaking space in grey; its text is
  // not written.
  EXPECT_NE(html.find(L"ALIGN=CENTER><FONT SIZE=-1 COLOR=#E8E8E8 FACE=\"Verdana\"> &nbsp; </FONT>"), std::wstring::npos)
      << std::string(html.begin(), html.end());
  // The change against the original shows in the border colour, while the text stays black.
  EXPECT_NE(html.find(L"border-color=#DCC0C0;\" ALIGN=RIGHT><FONT SIZE=-1 COLOR=#000000 FACE=\"Verdana\"> &lt;b&gt;&amp; "),
            std::wstring::npos);
  EXPECT_NE(html.find(L"<TD COLSPAN=2 BGCOLOR=#000000 style=\"border=1px; border-style=solid; border-color=#000000;\" "
                      L"ALIGN=LEFT><FONT SIZE=-1 COLOR=#FFFFFF FACE=\"Verdana\"> Title </FONT></TD>"),
            std::wstring::npos);
  EXPECT_EQ(html.find(L"<b>"), std::wstring::npos);
  std::wstring empty = Html({}, {});
  EXPECT_NE(empty.find(L"<TR><TD>&nbsp;</TD></TR>\r\n</TABLE>\r\n"), std::wstring::npos);
}

TEST(SheetTextTable, MatchesAHandCheckedTable) {
  std::vector<DispRect> cells = {At(0, 0, 1), At(1, 0, 1), At(0, 1, 2)};
  std::vector<std::wstring> texts = {L"ab", L"cde", L"long text!"};
  std::wstring table = CellsText({cells, [&](int i) { return texts[size_t(i)]; }, false}, L"");
  std::string golden = ReadFile(z4test::SourcePath("tests/welddata/layout/small_text_table.txt"));
  std::string expected;
  // CellsText ends its lines with \r\n and the golden file is expected to hold bare \n, so each
  // one is widened before comparing.
  for (char ch : golden) expected += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_EQ(Utf8(table), expected);
}

TEST(SheetTextTable, StaysInsideItsGridWhateverTheCounts) {
  // A count below 1 and cells at the grid's edge: no endless walk, no
  // write past the grid.
  std::vector<DispRect> cells = {At(0, 0, 0), At(2, 0, -5), At(127, 128, 40), At(128, 3, 1)};
  std::vector<std::wstring> texts = {L"a", L"b", L"edge", L"c"};
  std::wstring table = CellsText({cells, [&](int i) { return texts[size_t(i)]; }, false}, L">");
  EXPECT_FALSE(table.empty());
  EXPECT_EQ(table.substr(0, 1), L">");
  // This cell starts at column 127 and asks for 40 columns, more than the grid has left, yet its
  // text must still come out.
  EXPECT_NE(table.find(L"edge"), std::wstring::npos);
}

// Writes a real sheet's exports for the independent readers
// (check_sheet_exports.py): CSV and HTML page as UTF-16 with a byte-order
// mark, and the visible cells' texts at their grid places.
TEST(SheetExports, RealSheetForTheIndependentReaders) {
  // The cache is shared by the whole process and may hold widths from another test's measurer, so
  // it is emptied before FixedMeasurer is used.
  SheetWidthCache::Instance().Reset();
  Rec r = PlausiblePart(0);
  // The name carries a quote, an angle bracket and an ampersand, so the readers meet characters
  // that CSV or HTML has to escape.
  r.Text(176, "Q<&\"> part", 20);
  SchweissDaten sheet;
  sheet.SetData(r.b);
  Rec before = r;
  before[120] = uint8_t(r[120] + 1);  // one value changed against the original
  sheet.SetOriginal(before.b);
  FixedMeasurer m;
  // The exports and the cell list below use the grid places that the layout sets, so it has to run
  // before them.
  LayoutSchweissDaten(sheet, m, 20);
  std::wstring csv = SheetCsv(sheet, L"");
  std::wstring html = SheetHtmlPage(L"Q<&\"> part   ", SheetHtml(sheet));
  WriteFile("welddata_sheet.csv", z4::listexport::Utf16LeWithBom(csv));
  WriteFile("welddata_sheet.html", z4::listexport::Utf16LeWithBom(html));
  std::string cells;
  for (size_t i = 0; i < sheet.Cells().size(); ++i) {
    const DispRect& c = sheet.Cells()[i];
    if (!(c.state & State::Visible) || c.gridColumn >= 128 || c.gridRow >= 128) continue;
    std::wstring text = sheet.GetCellText(int(i));
    // The list has one cell a line with tabs between row, column and text, so a text with a tab of
    // its own would upset the fields and is left out.
    if (text.empty() || text.find(L'\t') != std::wstring::npos) continue;
    cells += std::to_string(c.gridRow) + "\t" + std::to_string(c.gridColumn) + "\t" + Utf8(text) + "\n";
  }
  WriteFile("welddata_sheet_cells.tsv", cells);
  EXPECT_GT(cells.size(), 100u);
}
