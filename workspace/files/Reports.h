#pragma once
// The reports of what the workspace's right pane shows (a measurement
// window, a welding record, an alarm list or the surveillance log), as
// HTML, text or CSV: the title, the date and time of writing, the block of
// the machine the item belongs to (its texts and stamps, the writer's own
// stamp, machine, group and part), then the view's own tables. Written as a
// UTF-16 LE file with its byte-order mark (z4::listexport::Utf16LeWithBom).
//
// The view's tables come in the report's format, made with the report's
// line prefix (kTextPrefix, kCsvPrefix) and already safe for it; every other
// text is made safe here: HTML escaped, CSV quoted with quotes doubled.
#include <string>

namespace reports {

// Every line a view writes into a report starts with these: a tab in text
// reports, an empty first column in CSV reports.
inline constexpr wchar_t kTextPrefix[] = L"\t";
inline constexpr wchar_t kCsvPrefix[] = L",";

// A "who, when, with what" stamp of a machine's settings.
struct Stamp {
  std::wstring text, date, time;
  std::wstring version;     // the version text ("unknown" for version 0)
  bool hasVersion = false;  // HTML and text show the version only then
};

struct Labels {
  std::wstring factory, department, production, machineId, created, accessed, user;
  std::wstring machine, group, partNumber;
  std::wstring diagram, part;  // the headings of a measurement window's sections
};

struct DeviceBlock {
  std::wstring factory, department, production, machineId;
  Stamp created, accessed, writer;
  std::wstring machine;
  // The shown part; number 0: none (group and part stay empty).
  int group = 0;
  unsigned partNumber = 0;
  std::wstring partName;
};

enum class View { kMeasure, kRecord, kList };

struct Report {
  std::wstring title, date, time;
  bool hasDevice = false;
  DeviceBlock device;
  View view = View::kList;
  std::wstring diagram;       // a measurement window's values table
  std::wstring diagramImage;  // HTML: the diagram picture's address; empty when there is none
  bool hasSheet = false;      // a measurement window with its part's sheet
  std::wstring sheet;         // the record's sheet
  std::wstring list;          // the list's table
  std::wstring closing;       // HTML and CSV end with it (the program's title and a notice)
};

std::wstring HtmlReport(const Report& report, const Labels& labels);
std::wstring TextReport(const Report& report, const Labels& labels);
std::wstring CsvReport(const Report& report, const Labels& labels);

// The head of every HTML document of the workspace, up to and with <BODY>,
// with the title escaped.
std::wstring HtmlHead(const std::wstring& title);

// The title: the program's title, the machine's name when the device block
// is written, and the item's name without quotes, joined by " - ".
std::wstring ReportTitle(const std::wstring& programTitle, const std::wstring* machine,
                         const std::wstring& itemName);

// The folder of an HTML report's pictures: the report's path with its
// extension (dot included) replaced by "_DATA"; and that folder's name,
// as the page refers to it.
std::wstring DataFolder(const std::wstring& reportPath);
std::wstring DataFolderName(const std::wstring& reportPath);

}  // namespace reports
