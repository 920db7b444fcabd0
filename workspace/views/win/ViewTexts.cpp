#include "workspace/views/win/ViewTexts.h"

#include <commdlg.h>

#include <vector>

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
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

std::wstring FiltersWithEncoders(std::wstring f) {
  auto encoders = ImageEncoders();
  for (size_t i = 1; i < encoders.size(); ++i)
    f += encoders[i].description + L" (" + encoders[i].extensions + L")|" + encoders[i].extensions + L"|";
  f += L"|";
  for (wchar_t& c : f)
    if (c == L'|') c = 0;
  return f;
}

bool ChooseSaveFile(HWND owner, const std::wstring& filters, const std::wstring& extension,
                    std::wstring& path, int& filter) {
  size_t slash = path.find_last_of(L'\\');
  std::wstring folder = slash == std::wstring::npos ? L"" : path.substr(0, slash);
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  std::vector<wchar_t> file(4096, 0);
  wcsncpy(file.data(), name.c_str(), 4095);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filters.c_str();
  ofn.nFilterIndex = DWORD(filter > 0 ? filter : 1);
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = 4096;
  ofn.lpstrInitialDir = folder.c_str();
  ofn.lpstrDefExt = extension.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  if (!GetSaveFileNameW(&ofn)) return false;
  path = file.data();
  filter = int(ofn.nFilterIndex);
  return true;
}
}  // namespace views
