/*
 * Runs a file dialog for a FileChoice and returns what was picked. AskFile builds a plain dialog
 * with a suggested name; RunFileChoice takes a ready one, so derived dialogs get the same
 * handling. The starting folder comes from the profile and is stored again after OK.
 */
#include "workspace/container/FileChoice.h"

#include <vector>

#include "classlib/window/FileDialog.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/profile/Profile.h"
#include "foundation/texts/FileHelpers.h"

namespace {
// Characters for the names of a selection of several files.
constexpr DWORD kSelectionBuffer = 65536;

std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}
}  // namespace

DWORD FileChoiceFlags(const FileChoice& choice) {
  return OFN_HIDEREADONLY | OFN_LONGNAMES | (choice.open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT) |
         (choice.multiple ? OFN_ALLOWMULTISELECT : 0);
}

bool AskFile(CWnd* owner, z4::CProfile* profile, FileChoice& choice, std::wstring& path) {
  std::wstring initial;
  if (!choice.name.empty()) {
    // MakeValidFileName gets a writable, zero-terminated copy, so choice.name keeps its original
    // characters.
    std::vector<WCHAR> valid(choice.name.begin(), choice.name.end());
    valid.push_back(0);
    MakeValidFileName(valid.data());
    initial = std::wstring(valid.data()) + L"." + choice.extension;
  }
  CFileDialog dialog(choice.open, choice.extension.c_str(), initial.empty() ? nullptr : initial.c_str(),
                     FileChoiceFlags(choice), choice.filter.c_str(), owner);
  return RunFileChoice(dialog, profile, choice, path);
}

// On cancel, path, filterIndex and the stored folder stay as they were, but choice.paths is
// already emptied. The profile may be null; the program folder is then the start.
bool RunFileChoice(CFileDialog& dialog, z4::CProfile* profile, FileChoice& choice, std::wstring& path) {
  if (choice.filterIndex > 0) dialog.m_ofn.nFilterIndex = DWORD(choice.filterIndex);
  std::wstring folder = profile ? profile->GetString(L"Setup", choice.folderKey, L"") : std::wstring();
  if (folder.empty()) folder = z4::ProgramFolder();
  dialog.SetInitialFolder(folder.c_str());
  // The dialog writes into this buffer, so it must outlive DoModal.
  std::vector<WCHAR> selection;
  if (choice.multiple) {
    selection.assign(kSelectionBuffer, 0);
    dialog.m_ofn.lpstrFile = selection.data();
    dialog.m_ofn.nMaxFile = kSelectionBuffer;
  }
  choice.paths.clear();
  if (dialog.DoModal() != IDOK) return false;
  if (choice.multiple) {
    // One file: its path; several: the folder, then each name, then an empty string.
    std::vector<std::wstring> parts;
    // Forces an end, so that wcslen can't run past the buffer.
    selection.back() = 0;
    for (const WCHAR* p = selection.data(); p < selection.data() + kSelectionBuffer && *p; p += wcslen(p) + 1)
      parts.emplace_back(p);
    if (parts.size() == 1) choice.paths = parts;
    // A drive root already ends in a backslash: "C:\" and "a.bin" give "C:\a.bin", while "C:\data"
    // needs one added.
    const wchar_t* slash = !parts.empty() && !parts[0].empty() && parts[0].back() == L'\\' ? L"" : L"\\";
    for (size_t i = 1; i < parts.size(); ++i) choice.paths.push_back(parts[0] + slash + parts[i]);
    path = choice.paths.empty() ? std::wstring() : choice.paths.front();
  } else {
    path = dialog.GetPathName().GetString();
  }
  // Hands back the file type the user left selected, counted from 1, for the caller to act on or
  // store.
  choice.filterIndex = int(dialog.m_ofn.nFilterIndex);
  // Several files: the folder the dialog gave for them all.
  const std::wstring chosenFolder = choice.paths.size() > 1 ? FolderOf(choice.paths.front()) : FolderOf(path);
  if (profile) profile->WriteString(L"Setup", choice.folderKey, chosenFolder.c_str());
  return !path.empty();
}
