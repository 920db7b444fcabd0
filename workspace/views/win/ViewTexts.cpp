/*
 * Gives the views their shared helpers: string table texts, settings, export messages and the
 * parts of a save dialog. For saving a picture, the filter list is built first and passed to the
 * dialog, whose 1-based answer the caller maps back to an encoder.
 */
#include "workspace/views/win/ViewTexts.h"

#include <commdlg.h>

#include <vector>

#include "classlib/window/FileDialog.h"
#include "foundation/texts/Texts.h"
#include "welddata/draw/SheetPainter.h"
#include "welddata/object/WeldSettings.h"
#include "welddata/view/ImageEncoders.h"

namespace views {
std::wstring ResourceText(unsigned id) {
  return LoadResString(id).GetString();
}
measure::TextFn ResourceTexts() {
  return [](unsigned id) { return ResourceText(id); };
}

uint64_t ToLocalFileTime(uint64_t utc) {
  FILETIME in{DWORD(utc), DWORD(utc >> 32)}, out{};
  // A failed conversion returns the UTC value unchanged.
  if (!::FileTimeToLocalFileTime(&in, &out)) return utc;
  return uint64_t(out.dwHighDateTime) << 32 | out.dwLowDateTime;
}

int AppFontSize() {
  return CSheetPainter::DisplayFontSize();
}
bool MetricUnits() {
  return WeldSettings().MetricUnits();
}
void ReportExportError(HWND owner, unsigned id) {
  ResMessageBox(owner, id, MB_OK | MB_ICONEXCLAMATION);
}

std::wstring ProgramFolder() {
  wchar_t module[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::wstring path = module;
  // Without a backslash, npos + 1 wraps to 0 and the result is empty.
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

std::wstring FiltersWithEncoders(std::wstring f) {
  auto encoders = ImageEncoders();
  // Starts at 1 and keeps the encoder order, which SaveSelectionGraphics counts on when it turns a
  // filter index into an encoder.
  for (size_t i = 1; i < encoders.size(); ++i)
    f += encoders[i].description + L" (" + encoders[i].extensions + L")|" + encoders[i].extensions + L"|";
  f += L"|";
  return f;
}

bool ChooseSaveFile(HWND owner, const std::wstring& filters, const std::wstring& extension,
                    std::wstring& path, int& filter) {
  size_t slash = path.find_last_of(L'\\');
  std::wstring folder = slash == std::wstring::npos ? L"" : path.substr(0, slash);
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  CFileDialog dialog(FALSE, extension.c_str(), name.c_str(), OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                     filters.c_str(), CWnd::FromHandle(owner));
  // The dialog counts filters from 1, so 0 and negative values select the first.
  dialog.m_ofn.nFilterIndex = DWORD(filter > 0 ? filter : 1);
  dialog.SetInitialFolder(folder.c_str());
  // Cancelling leaves `path` and `filter` as the caller passed them.
  if (dialog.DoModal() != IDOK) return false;
  path = dialog.GetPathName().GetString();
  filter = int(dialog.m_ofn.nFilterIndex);
  return true;
}
}  // namespace views
