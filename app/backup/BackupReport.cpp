/*
 * Turns a machine image into a readable document, with the file's extension choosing both the
 * table format and the document builder. The image is decoded once into a record; then one sheet
 * object is loaded in turn with the settings and each used part, and the painter bound to it lays
 * out what it currently holds. The layouts gather in memory, and the target is written only after
 * the last one.
 */
#include "app/backup/BackupReport.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "app/backup/BackupEntry.h"
#include "devicelink/tasks/DeviceModel.h"
#include "foundation/listexport/Utf16File.h"
#include "foundation/texts/Texts.h"
#include "resources/ResourceIds.h"
#include "welddata/draw/SheetPainter.h"
#include "welddata/draw/SheetTables.h"
#include "welddata/object/SchweissDaten.h"
#include "welddata/record/GasTable.h"
#include "welddata/record/RecordOps.h"
#include "workspace/files/MachineExport.h"
#include "workspace/files/win/StoreFile.h"
#include "workspace/model/MachineImage.h"

namespace {

enum class Kind { kNone, kHtml, kText, kCsv };

Kind KindOf(const wchar_t* file) {
  const wchar_t* dot = file ? wcsrchr(file, L'.') : nullptr;
  // The last dot may belong to a folder: "C:\a.txt\file" yields ".txt\file", which holds a
  // separator and so is no extension.
  if (!dot || wcspbrk(dot, L"\\/")) return Kind::kNone;
  if (_wcsicmp(dot, L".htm") == 0 || _wcsicmp(dot, L".html") == 0) return Kind::kHtml;
  if (_wcsicmp(dot, L".txt") == 0) return Kind::kText;
  if (_wcsicmp(dot, L".csv") == 0) return Kind::kCsv;
  return Kind::kNone;
}

std::wstring PartLabel(bool useGroups, int group, int part) {
  wchar_t text[64] = L"";
  if (useGroups)
    swprintf(text, 64, LoadResFormat(IDS_LABEL_GROUP_PART).GetString(), group, part);
  else
    swprintf(text, 64, LoadResFormat(IDS_LABEL_SEAM).GetString(), group * 31 + part);
  return text;
}

}  // namespace

bool IsBackupReportName(const wchar_t* file) {
  return KindOf(file) != Kind::kNone;
}

UINT WriteBackupReport(const wchar_t* file, const uint8_t* image, bool useGroups) {
  const Kind kind = KindOf(file);
  if (kind == Kind::kNone || !image) return IDS_BACKUP_WRITE_ERROR;
  // A file that cannot be written there is known before every sheet is laid out.
  const std::wstring aside = std::wstring(file) + L".tmp";
  // CREATE_ALWAYS fails on an existing read-only file, so a leftover's attributes are cleared
  // first.
  SetFileAttributesW(aside.c_str(), FILE_ATTRIBUTE_NORMAL);
  HANDLE probe =
      CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return IDS_BACKUP_WRITE_ERROR;
  CloseHandle(probe);
  DeleteFileW(aside.c_str());
  DeviceRecord record{};
  ImageToRecord(record, image, CurrentGasBlock());
  SchweissDaten sheet;
  CSheetPainter painter(sheet);
  std::vector<machineexport::Sheet> sheets;
  const SheetTableFormat table = kind == Kind::kHtml   ? SheetTableFormat::kHtml
                                 : kind == Kind::kText ? SheetTableFormat::kText
                                                       : SheetTableFormat::kCsv;
  // Lays out whatever the shared sheet holds now, so the data must be set before each call.
  const auto addSheet = [&](std::wstring label) {
    sheets.push_back({std::move(label), LaidOutSheetTable(painter, sheet, table)});
  };
  sheet.SetDeviceData(reinterpret_cast<const uint8_t*>(&record.settings), Redraw::No);
  // The settings sheet comes first and is the one without a label.
  addSheet(std::wstring());
  const uint8_t* id = image + backup::kIdentOffset;
  for (int b = 0; b < ident::Banks(id); ++b)
    for (int g = 0; g < ident::Pages(id); ++g)
      for (int n = 1; n <= 31; ++n) {
        // Parts count from 1 but are stored from index 0; a clear top bit marks an unused part,
        // which gets no sheet.
        if (!(record.parts[b][g][n - 1] & 0x80)) continue;
        uint8_t part[256];
        std::memcpy(part, image + machineimage::PartOffset(unsigned(b), unsigned(g), unsigned(n - 1)), 256);
        sheet.SetData(part, false, Redraw::No);
        // Groups run on across banks, four to a bank: bank 1, page 2 is group 6, and its part 3 is
        // seam 6 * 31 + 3 = 189.
        addSheet(PartLabel(useGroups, g + 4 * b, n));
      }
  const std::wstring name = DeviceStringToText(record.settings.name, 30);
  const std::wstring text = kind == Kind::kHtml   ? machineexport::HtmlDocument(name, sheets)
                            : kind == Kind::kText ? machineexport::TextDocument(sheets)
                                                  : machineexport::CsvDocument(sheets);
  const std::string bytes = z4::listexport::Utf16LeWithBom(text);
  FileErrorInfo error;
  return WriteStoreFile(file, std::vector<uint8_t>(bytes.begin(), bytes.end()), false, error)
             ? 0
             : IDS_BACKUP_WRITE_ERROR;
}
