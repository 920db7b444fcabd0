// Reports of the right pane's view as HTML, text or CSV (Export of an alarm
// list, a measure list or the surveillance log): the window side gathers
// the title, the machine's block and the view's own tables, the layout is
// workspace/files/Reports. Like every export the file is written beside
// its name and moved in, so a failed write keeps the old one.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devicelink/serial/Z4Com.h"
#include "foundation/imaging/DibWriter.h"
#include "foundation/lists/ListWnd.h"
#include "foundation/profile/Profile.h"
#include "foundation/profile/ProfileKeys.h"
#include "foundation/texts/ProgramInfo.h"
#include "foundation/texts/Texts.h"
#include "foundation/waitguards/BusyWork.h"
#include "resources/ids/filecommands.h"
#include "resources/ids/measure.h"
#include "resources/ids/reports.h"
#include "welddata/layout/SheetExport.h"
#include "welddata/record/RecordOps.h"
#include "welddata/view/SchweissView.h"
#include "workspace/container/FileChoice.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/files/Reports.h"
#include "workspace/views/win/AlarmWnd.h"
#include "workspace/views/win/MeasureWnd.h"
#include "workspace/views/win/MessView.h"

using namespace itemflags;

namespace {

// The report types of a list's export, in the dialog's order.
enum ReportFormat { kHtmlReport = 1, kTextReport = 2, kCsvReport = 3 };

// The welding sheet's labels of the machine block, and the printed page's.
constexpr unsigned kFactoryLabel = 60128, kDepartmentLabel = 60129, kProductionLabel = 60130,
                   kMachineIdLabel = 60131, kCreatedLabel = 60133, kAccessedLabel = 60134;

// The machine's texts pass through here with the same limit of 30, so its name reads alike in the
// title and in the machine block.
std::wstring Device(const char* text) {
  return DeviceStringToText(text, 30);
}

// Version 0 marks the stamp as having none: the last member is then false, though the version text
// is still formatted.
reports::Stamp StampOf(const std::wstring& text, uint32_t time, unsigned version) {
  return {text, FormatPackedDate(time), FormatPackedTime(time), FormatVersionText(version), version != 0};
}

// The zeroed buffer holds one character more than the call is told of, so the name ends inside it,
// and a call that writes nothing gives an empty name.
std::wstring LocalUserName() {
  std::vector<wchar_t> name(257, 0);
  DWORD size = 256;
  GetLocalUserNameW(name.data(), &size);
  return name.data();
}

}  // namespace

// The two list kinds are matched by kind alone, the surveillance log by its whole flags word: one
// further flag on it and it no longer matches.
bool CWorkspaceContainer::IsReportedList(uint32_t flags) {
  return KindOf(flags) == kAlarmList || KindOf(flags) == kMeasureList || flags == kSurveillanceTop;
}

// False when the dialog is left without a file or the list cannot be shown; otherwise the answer
// comes from ExportWritten.
bool CWorkspaceContainer::ExportList(uint32_t item) {
  FileChoice choice;
  choice.filter = ResText(IDS_MEAS_TABLE_FILTER);
  choice.extension = ResText(IDS_LIST_EXTENSION);
  choice.folderKey = z4::profile::kLastExportPath;
  // The dialog's filter index is the report format itself, counted from 1: a saved 2 preselects
  // the text report.
  choice.filterIndex = m_setup.profile ? m_setup.profile->GetInt(z4::profile::kSetup,
                                                                 z4::profile::kTextFilterIndex, kHtmlReport)
                                       : kHtmlReport;
  // A saved value outside 1 to 3, such as 0 or 7, falls back to HTML.
  if (choice.filterIndex < kHtmlReport || choice.filterIndex > kCsvReport) choice.filterIndex = kHtmlReport;
  choice.name = DisplayName(item);
  // A double quote cannot stand in a Windows file name, so a list called Line "A" is proposed as
  // Line A.
  choice.name.erase(std::remove(choice.name.begin(), choice.name.end(), L'"'), choice.name.end());
  std::wstring path;
  if (!AskFile(this, m_setup.profile, choice, path)) return false;
  // Remembered as soon as a file is chosen, even if the writing fails afterwards.
  if (m_setup.profile)
    m_setup.profile->WriteInt(z4::profile::kSetup, z4::profile::kTextFilterIndex, choice.filterIndex);
  // The report is of what the right pane shows: the list, shown first when
  // it was chosen in the folder view (the dialog's loop may also have
  // changed the tree meanwhile).
  if (!CanExport(item) || (m_shown != item && !SelectItem(item)) || m_shown != item) return false;
  bool written = false;
  {
    // The inner block ends the busy state before ExportWritten runs.
    CBusyWork busy(IDS_EXPORT_PROGRESS);
    // The writers take no item: they report whatever m_shown and the current view hold, which is
    // why the selection had to succeed first.
    written = choice.filterIndex == kHtmlReport   ? WriteHtmlReport(path)
              : choice.filterIndex == kTextReport ? WriteTextReport(path)
                                                  : WriteCsvReport(path);
  }
  return ExportWritten(written);
}

// The item's own name goes first and the model's label stands in when there is none; both the
// proposed file name and the report's title use it.
std::wstring CWorkspaceContainer::DisplayName(uint32_t item) const {
  std::wstring name;
  if (m_model.GetItemName(item, name)) return name;
  return m_model.Label(item);
}

reports::Labels CWorkspaceContainer::ReportLabels() const {
  reports::Labels l;
  l.factory = ResText(kFactoryLabel);
  l.department = ResText(kDepartmentLabel);
  l.production = ResText(kProductionLabel);
  l.machineId = ResText(kMachineIdLabel);
  l.created = ResText(kCreatedLabel);
  l.accessed = ResText(kAccessedLabel);
  l.user = ResText(IDS_PRINT_USER);
  l.machine = ResText(IDS_PRINT_MACHINE);
  l.group = ResText(IDS_PRINT_GROUP);
  l.partNumber = ResText(IDS_PRINT_PART_NUMBER);
  l.diagram = ResText(IDS_MEAS_DIAGRAM);
  l.part = ResText(IDS_MEAS_PART);
  return l;
}

// Collects the contents for one format. The tables arrive already formatted for it, so a report
// gathered for one format must not be handed to the layout of another.
reports::Report CWorkspaceContainer::GatherReport(int format) {
  const bool html = format == kHtmlReport, csv = format == kCsvReport;
  const std::wstring prefix = html ? L"" : csv ? reports::kCsvPrefix : reports::kTextPrefix;
  reports::Report r;
  wchar_t caption[512] = {};
  ::GetWindowTextW(::GetAncestor(m_hWnd, GA_ROOT), caption, int(std::size(caption)));
  const std::wstring programTitle = caption;
  // The clock is read once, so the report's date and the writer's stamp below cannot differ.
  const uint32_t now = GetDeviceDateTime();
  r.date = FormatPackedDate(now);
  r.time = FormatPackedTime(now);
  DeviceRecord machine{};
  // A failed read may have left something in the record; clearing it makes the test below find no
  // machine.
  if (!MachineRecord(machine)) machine = DeviceRecord{};
  // The text decides, not the read's success: with this line empty, the report gets neither a
  // machine block nor a machine name for its title.
  r.hasDevice = machine.lines[3][0] != 0;
  const DeviceSettingsBlock& b = machine.settings;
  const std::wstring machineName = Device(b.name);
  r.title = reports::ReportTitle(programTitle, r.hasDevice ? &machineName : nullptr, DisplayName(m_shown));
  CMeasureWnd* measure = MeasureWindow();
  if (r.hasDevice) {
    reports::DeviceBlock& d = r.device;
    d.factory = Device(b.factory);
    d.department = Device(b.department);
    d.production = Device(b.production);
    d.machineId = Device(b.machineId);
    d.created = StampOf(Device(b.createdBy), b.createdStamp, b.createdVersion);
    d.accessed = StampOf(Device(b.accessedBy), b.accessedStamp, b.accessedVersion);
    d.writer = StampOf(LocalUserName(), now, GetProductVersionNumber());
    d.machine = machineName;
    int bank = 0, group = 0, part = 0;
    // Over the measurement window the part is that of the selected record, otherwise that of the
    // shown item. A part number of 0 counts as no part and leaves the group and part fields unset.
    const bool placed =
        measure ? measure->GetSelectedRecordPart(&bank, &group, &part) : PartPosition(&bank, &group, &part);
    if (placed && part > 0) {
      // Bank and group become one running number: bank 2, group 5 gives 2 * kGroupsPerBank + 5.
      d.group = bank * kGroupsPerBank + group;
      d.partNumber = unsigned(part);
      if (measure)
        measure->GetPartName(d.partName);
      else
        d.partName = ItemName();
    }
  }
  r.closing = programTitle + ResText(IDS_REPORT_NOTICE);
  // The view's tables.
  const auto sheetOf = [&](CSchweissView& view) {
    return html ? view.GetHtml() : csv ? view.WriteCsv(prefix) : view.WriteText(prefix);
  };
  // The measurement window is asked first, then the record sheet, the alarm list and the log. With
  // another view the report keeps its heading and closing text but has no table.
  if (measure) {
    r.view = reports::View::kMeasure;
    CMessView& diagram = measure->Diagram();
    r.diagram = html ? diagram.HtmlTable() : csv ? diagram.Csv(prefix) : diagram.Text(prefix);
    // A sheet that cannot be printed is left out, and the diagram is reported alone.
    r.hasSheet = measure->Sheet().CanPrint();
    if (r.hasSheet) r.sheet = sheetOf(measure->Sheet());
  } else if (CSchweissView* record = RecordView()) {
    r.view = reports::View::kRecord;
    r.sheet = sheetOf(*record);
  } else if (m_viewKind == ViewKind::kAlarm) {
    auto* alarms = static_cast<CAlarmWnd*>(m_view.get());
    r.list = html ? alarms->Html() : csv ? alarms->Csv(prefix) : alarms->Text(prefix);
  } else if (m_viewKind == ViewKind::kWatch && m_view && m_view->IsKindOf(RUNTIME_CLASS(CListWnd))) {
    // The view kind alone does not settle the window's class here, so the runtime class is tested
    // before the cast.
    auto* log = static_cast<CListWnd*>(m_view.get());
    r.list = log->ExportText(html  ? CListWnd::ExportKind::Html
                             : csv ? CListWnd::ExportKind::Csv
                                   : CListWnd::ExportKind::Txt,
                             prefix.c_str());
  }
  return r;
}

bool CWorkspaceContainer::WriteTextReport(const std::wstring& path) {
  return WriteDocument(path, reports::TextReport(GatherReport(kTextReport), ReportLabels()));
}

bool CWorkspaceContainer::WriteCsvReport(const std::wstring& path) {
  return WriteDocument(path, reports::CsvReport(GatherReport(kCsvReport), ReportLabels()));
}

bool CWorkspaceContainer::WriteHtmlReport(const std::wstring& path) {
  reports::Report r = GatherReport(kHtmlReport);
  // The diagram as a picture in the report's data folder beside it.
  if (CMeasureWnd* measure = MeasureWindow()) {
    // The bitmap belongs to this method and is deleted after saving. Without one the report is
    // still written, with the diagram's table but no picture.
    if (HBITMAP picture = measure->Diagram().RenderBitmap(0)) {
      const std::wstring folder = reports::DataFolder(path);
      ::CreateDirectoryW(folder.c_str(), nullptr);
      SaveBitmapAsBmp(picture, (folder + L"\\diagram.bmp").c_str());
      ::DeleteObject(picture);
      // The link names only the folder, not its full path, and uses the slash of HTML, so the
      // report and its folder can be moved together.
      r.diagramImage = reports::DataFolderName(path) + L"/diagram.bmp";
    }
  }
  return WriteDocument(path, reports::HtmlReport(r, ReportLabels()));
}
