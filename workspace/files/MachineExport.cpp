/*
 * Builds a machine's export documents by joining finished sheet tables in the order given. HTML
 * puts each sheet in an outer table of its own, while text and CSV share one loop that differs
 * only in how the label is written.
 */
#include "workspace/files/MachineExport.h"

#include "foundation/listexport/ListExport.h"
#include "workspace/files/Reports.h"

namespace machineexport {

using z4::listexport::CsvField;
using z4::listexport::HtmlEscape;

std::wstring HtmlDocument(const std::wstring& machineName, const std::vector<Sheet>& sheets) {
  std::wstring out = reports::HtmlHead(machineName);
  for (const Sheet& sheet : sheets) {
    // A labelled sheet takes three rows: a blank one, the label and the table. Without a label the
    // sheet's table goes straight into this first cell.
    out += L"<TABLE SUMMARY=\"&nbsp;\"><TR><TD>\r\n";
    if (!sheet.label.empty())
      out += L"&nbsp;</TD></TR><TR><TD><FONT SIZE=-1 FACE=\"Arial\"> " + HtmlEscape(sheet.label) +
             L" </FONT></TD></TR><TR><TD>\r\n";
    out += sheet.table + L"</TD></TR></TABLE>\r\n";
  }
  out += L"</BODY>\r\n</HTML>\r\n";
  return out;
}

namespace {
std::wstring Sheets(const std::vector<Sheet>& sheets, bool csv) {
  std::wstring out;
  for (const Sheet& sheet : sheets) {
    // A label with a comma or a quote stays one field of its line.
    if (!sheet.label.empty()) out += L"\r\n" + (csv ? CsvField(sheet.label) : sheet.label) + L"\r\n";
    out += sheet.table + L"\r\n";
  }
  return out;
}
}  // namespace

std::wstring TextDocument(const std::vector<Sheet>& sheets) {
  return Sheets(sheets, false);
}

std::wstring CsvDocument(const std::vector<Sheet>& sheets) {
  return Sheets(sheets, true);
}

}  // namespace machineexport
