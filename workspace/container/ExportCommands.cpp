// Export (Ctrl+E) of the focused item to a file the user chooses: a machine
// as a pool file of its own or as an HTML, text or CSV document of its
// sheets; device-pool and part-pool folders as pool files; a part shown in
// the record view through the view's own export, another part and the gas
// list as checked data files; alarm and measure lists and the
// surveillance log as reports (ReportCommands.cpp). Every file is written beside its name
// first and moved into place, so a failed write ("Export failed!") leaves
// no half file and the old one as it was; the files of the folder written
// to are never rotated into backups.
#include <windows.h>

#include <string>
#include <vector>

#include "devicelink/tasks/DeviceModel.h"
#include "foundation/datafile/CheckedDataFile.h"
#include "foundation/listexport/Utf16File.h"
#include "foundation/profile/Profile.h"
#include "foundation/profile/ProfileKeys.h"
#include "foundation/texts/Texts.h"
#include "foundation/waitguards/BusyWork.h"
#include "resources/ids/filecommands.h"
#include "resources/ids/measure.h"
#include "welddata/draw/SheetPainter.h"
#include "welddata/draw/SheetTables.h"
#include "welddata/object/SchweissDaten.h"
#include "welddata/view/SchweissView.h"
#include "workspace/container/FileChoice.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/files/MachineExport.h"
#include "workspace/files/PoolFormat.h"
#include "workspace/files/win/StoreFile.h"
#include "workspace/views/win/MeasureWnd.h"
#include "workspace/model/Gases.h"

using namespace itemflags;

namespace {
// The file types of a machine's export, in the dialog's order.
enum MachineFormat { kPoolFile = 1, kHtmlDocument = 2, kTextDocument = 3, kCsvDocument = 4 };

bool IsPortMachine(uint32_t flags) {
  return (flags & (kDevice | kTypeMask)) == (kDevice | kComputers);
}

bool WriteFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  FileErrorInfo error;
  return WriteStoreFile(path, bytes, false, error);
}

}  // namespace

bool CWorkspaceContainer::WriteDocument(const std::wstring& path, const std::wstring& text) {
  const std::string bytes = z4::listexport::Utf16LeWithBom(text);
  return WriteFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

bool CWorkspaceContainer::CanExport(uint32_t item) const {
  if (item == kTreeItemNone) return false;
  const uint32_t flags = m_model.Flags(item);
  if (flags & kPreset) return false;
  if (flags && TypeOf(flags) == kSurveillanceLog) return true;
  // The shown measured values: the seam chosen in their record list.
  if (m_viewKind == ViewKind::kMeasure && m_view && m_view->m_hWnd)
    return static_cast<const CMeasureWnd*>(m_view.get())->ChosenRecord() >= 0;
  if (flags == 0) return false;
  const bool exported = (flags & (kDeviceFolder | kDevice | kPart | kAlarmList | kPartFolder)) != 0 ||
                        item == m_model.FindRoot(kGasList);
  if (!exported) return false;
  // A port's machine still to be read (or any item of it) has nothing to give yet.
  if (IsPortMachine(flags)) {
    if (flags & kNotCurrent) return false;
    const CTree& tree = m_model.Store().Tree();
    for (uint32_t h = tree.GetNextItem(kTreeItemNone, item); h != kTreeItemNone;
         h = tree.GetNextItem(h, item))
      if (m_model.Flags(h) & kNotCurrent) return false;
  }
  return true;
}

bool CWorkspaceContainer::OnExportCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  if (id != kExportCommand) return false;
  if (code == (int)CN_UPDATE_COMMAND_UI) {
    if (auto* ui = static_cast<CCmdUI*>(extra)) ui->Enable(CanExport(FocusedItem()));
    return true;
  }
  if (code != (int)CN_COMMAND) return false;
  if (!handlerInfo) OnExport();
  return true;
}

void CWorkspaceContainer::OnExport() {
  const uint32_t item = FocusedItem();
  if (item == kTreeItemNone) return;
  const uint32_t flags = m_model.Flags(item);
  if (flags & kPreset) return;
  // Any other item, and a port's machine still to be read, is refused.
  if (!CanExport(item)) {
    ResMessageBox(m_hWnd, IDS_EXPORT_FAILED, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // A part shown in the record view goes out through the view's own export
  // and its save dialog: the part file, the HTML page, text, CSV or a
  // picture of the sheet as it shows, a value being typed included.
  if (KindOf(flags) == kPart && item == m_shown) {
    if (CSchweissView* view = RecordView()) {
      if (!view->CanSaveToFile())
        ResMessageBox(m_hWnd, IDS_EXPORT_FAILED, MB_OK | MB_ICONEXCLAMATION);
      else
        view->SaveToFile();
      return;
    }
  }
  if (IsReportedList(flags))
    ExportList(item);
  else if (KindOf(flags) == kDevice)
    ExportDevice(item);
  else
    ExportBinary(item);
}

bool CWorkspaceContainer::ExportWritten(bool written) {
  if (!written) ResMessageBox(m_hWnd, IDS_EXPORT_FAILED, MB_OK | MB_ICONEXCLAMATION);
  return written;
}

bool CWorkspaceContainer::ExportBinary(uint32_t item) {
  if (!CanExport(item)) return false;
  FileChoice choice;
  choice.filter = ResText(IDS_BINARY_FILTER);
  choice.extension = ResText(IDS_BINARY_EXTENSION);
  choice.folderKey = z4::profile::kLastExportPath;
  choice.filterIndex = 1;
  m_model.GetItemName(item, choice.name);
  std::wstring path;
  if (!AskFile(this, m_setup.profile, choice, path)) return false;
  // The dialog ran its own message loop: the item may have gone meanwhile.
  if (!CanExport(item)) return false;
  bool written = false;
  {
    CBusyWork busy(IDS_EXPORT_PROGRESS);
    const uint32_t kind = KindOf(m_model.Flags(item));
    if (kind == kDevice || kind == kDeviceFolder) {
      written = WriteFile(path, WritePool(m_model, item, PoolKind::kDevices));
    } else if (kind == kPartFolder) {
      written = WriteFile(path, WritePool(m_model, item, PoolKind::kParts));
    } else if (kind == kPart) {
      PartRecord part{};
      written = m_model.GetPartRecord(item, part) &&
                WriteCheckedFile(path.c_str(), part.record.bytes, sizeof(part.record.bytes), kCheckedTagPart);
    } else {
      // The gas list: its byte count and its entries in tree order.
      const std::vector<uint8_t> gases = BuildGasArray(m_model);
      written = gases.size() > 4 &&
                WriteCheckedFile(path.c_str(), gases.data(), DWORD(gases.size()), kCheckedTagVariable);
    }
  }
  return ExportWritten(written);
}

bool CWorkspaceContainer::ExportDevice(uint32_t machine) {
  if (!CanExport(machine)) return false;
  // The binary type first, then the document types.
  std::wstring binary = ResText(IDS_BINARY_FILTER);
  if (!binary.empty() && binary.back() == L'|') binary.pop_back();
  FileChoice choice;
  choice.filter = binary + ResText(IDS_MEAS_TABLE_FILTER);
  choice.extension = ResText(IDS_BINARY_EXTENSION);
  choice.folderKey = z4::profile::kLastExportPath;
  choice.filterIndex =
      m_setup.profile ? m_setup.profile->GetInt(z4::profile::kSetup, z4::profile::kStdFilterIndex, kPoolFile)
                      : kPoolFile;
  if (choice.filterIndex < kPoolFile || choice.filterIndex > kCsvDocument) choice.filterIndex = kPoolFile;
  m_model.GetItemName(machine, choice.name);
  std::wstring path;
  if (!AskFile(this, m_setup.profile, choice, path)) return false;
  if (m_setup.profile)
    m_setup.profile->WriteInt(z4::profile::kSetup, z4::profile::kStdFilterIndex, choice.filterIndex);
  if (!CanExport(machine)) return false;
  bool written = false;
  {
    CBusyWork busy(IDS_EXPORT_PROGRESS);
    written = choice.filterIndex == kPoolFile
                  ? WriteFile(path, WritePool(m_model, machine, PoolKind::kDevices))
                  : WriteDocument(path, MachineDocument(machine, choice.filterIndex, &busy));
  }
  return ExportWritten(written);
}

std::wstring CWorkspaceContainer::MachineDocument(uint32_t machine, int format, CBusyWork* busy) {
  // One sheet per machine or part in the order of the tree: the machine's
  // settings without a label, each part under its position's label.
  SchweissDaten sheet;
  CSheetPainter painter(sheet);
  std::vector<machineexport::Sheet> sheets;
  const SheetTableFormat table = format == kHtmlDocument   ? SheetTableFormat::kHtml
                                 : format == kTextDocument ? SheetTableFormat::kText
                                                           : SheetTableFormat::kCsv;
  const auto addSheet = [&](std::wstring label) {
    sheets.push_back({std::move(label), LaidOutSheetTable(painter, sheet, table)});
  };
  const CTree& tree = m_model.Store().Tree();
  size_t items = 0, done = 0;
  for (uint32_t h = machine; h != kTreeItemNone; h = tree.GetNextItem(h, machine)) ++items;
  for (uint32_t h = machine; h != kTreeItemNone; h = tree.GetNextItem(h, machine)) {
    if (busy) busy->Step(done++, items);
    const uint32_t flags = m_model.Flags(h);
    if (KindOf(flags) == kDevice) {
      DeviceRecord record{};
      if (!m_model.GetDeviceRecord(h, record)) continue;
      sheet.SetDeviceData(reinterpret_cast<const uint8_t*>(&record.settings), Redraw::No);
      addSheet(std::wstring());
    } else if (KindOf(flags) == kPart) {
      PartRecord part{};
      unsigned bank = 0, group = 0, number = 0;
      if (!m_model.GetPartRecord(h, part) || !m_model.GetPartPosition(h, &bank, &group, &number)) continue;
      sheet.SetData(part.record.bytes, ReducedProgramSet(h), Redraw::No);
      addSheet(
          DescribeBlock(uint8_t(0x20 + number), int(bank * kGroupsPerBank + group), m_model.UseGroups()));
    }
  }
  std::wstring name;
  m_model.GetItemName(machine, name);
  return format == kHtmlDocument   ? machineexport::HtmlDocument(name, sheets)
         : format == kTextDocument ? machineexport::TextDocument(sheets)
                                   : machineexport::CsvDocument(sheets);
}
