#pragma once
// The table exports of a measurement record and of an alarm list: CSV, an
// HTML table (and page) and a text table, as wide texts with CR LF line
// ends (write them with Utf16LeWithBom). Every text is made safe for its
// format (CSV quotes doubled, HTML escaped); the line prefix is text.
#include <string>
#include <vector>

#include "workspace/views/measure/MeasureChannels.h"

namespace measure {

struct TableInput {
  Samples samples;
  bool metric = true;
  int phaseRows = 1;
  TextFn texts;
};

std::wstring MeasureCsv(const TableInput& in, const std::wstring& prefix);
std::wstring MeasureText(const TableInput& in, const std::wstring& prefix);
std::wstring MeasureHtmlTable(const TableInput& in);
// The whole HTML page around a table, with the title escaped.
std::wstring HtmlPage(const std::wstring& title, const std::wstring& table);

using AlarmTableLines = std::vector<std::vector<std::wstring>>;
std::wstring AlarmCsv(const std::vector<std::wstring>& headings, const AlarmTableLines& lines,
                      const std::wstring& prefix);
std::wstring AlarmText(const std::vector<std::wstring>& headings, const AlarmTableLines& lines,
                       const std::wstring& prefix);
std::wstring AlarmHtml(const std::wstring& summary, const std::vector<std::wstring>& headings,
                       const AlarmTableLines& lines);

}  // namespace measure
