#include "app/backup/BackupTarget.h"

#include <filesystem>

#include "foundation/zip/ZipArchive.h"
#include "resources/ResourceIds.h"

namespace {

bool Exists(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES;
}

// Absent, or present and unknowable, which counts as in the way.
bool Absent(const std::wstring& path) {
  if (Exists(GetFileAttributesW(path.c_str()))) return false;
  const DWORD e = GetLastError();
  return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
}

}  // namespace

bool IsBackupArchiveFile(const std::wstring& file) {
  CZipArchive zip;
  if (!zip.Open(std::filesystem::path(file), CZipArchive::zipOpenReadOnly)) return false;
  CZipFileHeader entry;
  const bool ours =
      zip.GetCount() == 1 && zip.GetFileInfo(0, entry) && (entry.m_name == "0" || entry.m_name == "1");
  zip.Close();
  return ours;
}

UINT CheckScheduledBackupTarget(const std::wstring& folder, const std::wstring& file, bool archive) {
  // The folders the pattern names below the backup folder, outermost first.
  for (size_t at = file.find(L'\\', folder.size() + 1); at != std::wstring::npos;
       at = file.find(L'\\', at + 1)) {
    const DWORD a = GetFileAttributesW(file.substr(0, at).c_str());
    if (!Exists(a)) break;  // made by the run
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return IDS_BACKUP_TARGET_LINK;
  }
  const DWORD a = GetFileAttributesW(file.c_str());
  if (Exists(a)) {
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return IDS_BACKUP_TARGET_LINK;
    if ((a & FILE_ATTRIBUTE_DIRECTORY) || !archive || !IsBackupArchiveFile(file))
      return IDS_BACKUP_TARGET_FOREIGN;
  } else if (!Absent(file)) {
    return IDS_BACKUP_TARGET_FOREIGN;
  }
  // The names the archive and report writers write first.
  for (const wchar_t* aside : {L".new", L".tmp"})
    if (!Absent(file + aside)) return IDS_BACKUP_TARGET_FOREIGN;
  return 0;
}
