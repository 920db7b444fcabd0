#include "workspace/container/FileChoice.h"

#include <vector>

#include "classlib/window/FileDialog.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/profile/Profile.h"
#include "foundation/texts/FileHelpers.h"

namespace {
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}
}  // namespace

DWORD FileChoiceFlags(const FileChoice& choice) {
  return OFN_HIDEREADONLY | OFN_LONGNAMES | (choice.open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
}

bool AskFile(CWnd* owner, z4::CProfile* profile, FileChoice& choice, std::wstring& path) {
  std::wstring initial;
  if (!choice.name.empty()) {
    std::vector<WCHAR> valid(choice.name.begin(), choice.name.end());
    valid.push_back(0);
    MakeValidFileName(valid.data());
    initial = std::wstring(valid.data()) + L"." + choice.extension;
  }
  CFileDialog dialog(choice.open, choice.extension.c_str(), initial.empty() ? nullptr : initial.c_str(),
                     FileChoiceFlags(choice), choice.filter.c_str(), owner);
  return RunFileChoice(dialog, profile, choice, path);
}

bool RunFileChoice(CFileDialog& dialog, z4::CProfile* profile, FileChoice& choice, std::wstring& path) {
  if (choice.filterIndex > 0) dialog.m_ofn.nFilterIndex = DWORD(choice.filterIndex);
  std::wstring folder = profile ? profile->GetString(L"Setup", choice.folderKey, L"") : std::wstring();
  if (folder.empty()) folder = z4::ProgramFolder();
  dialog.SetInitialFolder(folder.c_str());
  if (dialog.DoModal() != IDOK) return false;
  path = dialog.GetPathName().GetString();
  choice.filterIndex = int(dialog.m_ofn.nFilterIndex);
  if (profile) profile->WriteString(L"Setup", choice.folderKey, FolderOf(path).c_str());
  return !path.empty();
}
