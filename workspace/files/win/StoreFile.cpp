#include "workspace/files/win/StoreFile.h"

#include "foundation/files/FileObject.h"
#include "foundation/texts/FileHelpers.h"

namespace {
constexpr ULONGLONG kLargestStore = 0x40000000;  // 1 GB: anything larger is no store of ours

FileErrorInfo ErrorOf(CFileException* e) {
  FileErrorInfo info = FileErrorFromException(*e);
  e->Delete();
  return info;
}

#ifdef Z4_TEST_SEAMS
// In test builds only: a test stops a save at one of its steps ("tmp-half",
// "tmp", "bak", "move") to kill the process there: Z4_TEST_STORE_PAUSE names
// the step; the writer then signals the event "Z4StorePause-<step>" and
// waits for its end.
void PauseForTest(const wchar_t* step) {
  static const std::wstring wanted = [] {
    wchar_t value[32] = {};
    DWORD n = GetEnvironmentVariableW(L"Z4_TEST_STORE_PAUSE", value, 32);
    return n && n < 32 ? std::wstring(value) : std::wstring();
  }();
  if (wanted.empty() || wanted != step) return;
  HANDLE paused = CreateEventW(nullptr, TRUE, FALSE, (L"Z4StorePause-" + wanted).c_str());
  if (!paused) return;
  SetEvent(paused);
  Sleep(INFINITE);
}
#else
void PauseForTest(const wchar_t*) {}
#endif

FileErrorInfo OsError(const std::wstring& path, DWORD code) {
  CFileException e(CFileException::OsErrorToException(LONG(code)), LONG(code), path.c_str());
  return FileErrorFromException(e);
}
}  // namespace

std::wstring BackupNameOf(const std::wstring& path) {
  return std::wstring(GetBackupFileName(path.c_str()));
}

ULONGLONG StoreFileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, bool createMissing,
                   FileErrorInfo& error, bool* missing) {
  bytes.clear();
  if (missing) *missing = false;
  if (!createMissing && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (missing) *missing = true;
    return true;
  }
  try {
    CFileObject f(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    ULONGLONG size = f.GetSize();
    if (size > kLargestStore) AfxThrowFileException(CFileException::genericException, 64162, path.c_str());
    bytes.resize(size_t(size));
    if (size && !f.Read(bytes.data(), DWORD(size)))
      AfxThrowFileException(CFileException::endOfFile, -1, path.c_str());
    f.Close();
  } catch (CFileException* e) {
    error = ErrorOf(e);
    bytes.clear();
    return false;
  }
  return true;
}

bool WriteStoreFile(const std::wstring& path, const std::vector<uint8_t>& bytes, bool rotate,
                    FileErrorInfo& error) {
  std::wstring tmp = path + L".tmp";
  // A stale ".tmp" of an earlier run may be read-only.
  SetFileAttributesW(tmp.c_str(), FILE_ATTRIBUTE_NORMAL);
  try {
    CFileObject f(tmp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH);
    size_t half = bytes.size() / 2;
    if (half && !f.Write(bytes.data(), DWORD(half)))
      AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, tmp.c_str());
    PauseForTest(L"tmp-half");
    if (bytes.size() > half && !f.Write(bytes.data() + half, DWORD(bytes.size() - half)))
      AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, tmp.c_str());
    f.Flush();
    f.Close();
  } catch (CFileException* e) {
    error = ErrorOf(e);
    DeleteFileW(tmp.c_str());
    return false;
  }
  PauseForTest(L"tmp");
  // An empty old file holds nothing worth a backup: it would only replace a
  // good one.
  if (rotate && StoreFileSize(path) > 0) {
    std::wstring bak = BackupNameOf(path);
    if (!bak.empty()) {
      SetFileAttributesW(bak.c_str(), FILE_ATTRIBUTE_NORMAL);
      // The old file is only replaced as the move lands: a failure keeps the older backup.
      MoveFileExW(path.c_str(), bak.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
  }
  PauseForTest(L"bak");
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = OsError(path, GetLastError());
    DeleteFileW(tmp.c_str());
    return false;
  }
  PauseForTest(L"move");
  return true;
}
