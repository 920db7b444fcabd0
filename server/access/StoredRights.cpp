/*
 * Moves a small file's bytes to and from memory, judging only their number. Failures come back as
 * false with the thread's last error set, which CSecureObject uses to tell a missing file from an
 * unusable one.
 */
#include "server/access/StoredRights.h"

#include <windows.h>

#include "server/access/DescriptorBlob.h"

bool ReadStoredRights(const CString& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (path.IsEmpty()) {
    // Counts as a missing file, for which CSecureObject's constructor builds the default rights.
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  // Sharing deletion lets WriteStoredRights replace the file while it is being read here.
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size);
  // Checked before the allocation; an empty file counts as damaged too.
  if (ok && (size.QuadPart <= 0 || size.QuadPart > static_cast<LONGLONG>(rights::kMaxStoredBytes))) {
    SetLastError(ERROR_INVALID_DATA);
    ok = false;
  }
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    if (ok && read != bytes.size()) {
      SetLastError(ERROR_HANDLE_EOF);
      ok = false;
    }
  }
  const DWORD error = GetLastError();  // the caller reports why
  CloseHandle(file);
  if (!ok) {
    bytes.clear();
    SetLastError(error);
  }
  return ok;
}

bool WriteStoredRights(const CString& path, const std::vector<uint8_t>& bytes) {
  CString temporary = path + L".new";
  HANDLE file = CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Flushed to disk before the swap, so that the final name does not stand for data not yet
  // written.
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size() && FlushFileBuffers(file);
  // Opened without sharing, the file has to be closed before it can be renamed.
  CloseHandle(file);
  if (ok) {
    // ReplaceFileW keeps the replaced file's permissions; without a file
    // yet there is nothing to keep.
    ok = ReplaceFileW(path, temporary, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) ||
         (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES &&
          MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  }
  if (!ok) {
    const DWORD error = GetLastError();  // the caller reports why
    DeleteFileW(temporary);
    SetLastError(error);
  }
  return ok;
}
