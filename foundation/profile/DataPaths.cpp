/*
 * Builds the program's file paths by appending a name to one folder, and finds the user name that
 * the profile file is called after. The path functions all go through ProgramFolder, so an
 * override redirects them from the next call on; no result is cached. When the folder can't be
 * determined, the paths shrink to bare names.
 */
#include "foundation/profile/DataPaths.h"

#include "foundation/profile/ProfileKeys.h"

#include <windows.h>

namespace z4 {
namespace {
std::wstring& Override() {
  static std::wstring folder;
  return folder;
}
}  // namespace

std::wstring ProgramFolder() {
  if (!Override().empty()) return Override();
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // A result equal to the buffer size means the path was cut, so only a smaller one ends the
    // loop; otherwise the buffer doubles, from 260 to 520 and on.
    DWORD n = GetModuleFileNameW(nullptr, &path[0], DWORD(path.size()));
    if (n == 0) return std::wstring();
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

void SetProgramFolderOverride(const std::wstring& folder) {
  Override() = folder;
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') Override() += L'\\';
}

std::wstring GetDataFilePath(const wchar_t*, const wchar_t*, const wchar_t* defaultName) {
  return ProgramFolder() + (defaultName ? defaultName : L"");
}

std::wstring ServerActivityProtocolPath() {
  return GetDataFilePath(profile::kPaths, profile::kServerLogFile, L"Z4ToolServer.Log");
}

std::wstring ProfileUserName() {
  wchar_t name[257] = {};
  DWORD size = 257;
  if (GetUserNameW(name, &size) && name[0]) return name;
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\MS Setup (ACME)\\User Info", 0, KEY_READ,
                    &key) == ERROR_SUCCESS) {
    wchar_t value[257] = {};
    // Leaving out the last character keeps the zeroed buffer terminated even if the stored text
    // has no terminator.
    DWORD bytes = sizeof(value) - sizeof(wchar_t), type = 0;
    LONG r = RegQueryValueExW(key, L"DefName", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(key);
    if (r == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && value[0]) return value;
  }
  return L"Z4Tool user";
}

std::wstring ProfileFileName() {
  return ProgramFolder() + ProfileUserName() + L".INI";
}

}  // namespace z4
