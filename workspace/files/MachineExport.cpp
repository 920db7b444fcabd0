#include "workspace/files/MachineExport.h"

#include "foundation/listexport/ListExport.h"

namespace machineexport {

using z4::listexport::CsvField;
using z4::listexport::HtmlEscape;

std::wstring HtmlDocument(const std::wstring& machineName, const std::vector<Sheet>& sheets) {
  std::wstring out =
      L"<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\r\n"
      L"<HTML>\r\n"
      L"<HEAD>\r\n"
      L"<TITLE>" +
      HtmlEscape(machineName) +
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
  for (const Sheet& sheet : sheets) {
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
