/*
 * Writes and reads data files that may end in a check trailer. Writing goes to a temporary file
 * that replaces the target only once data and trailer are written, flushed and closed. Reading
 * comes in two forms: ReadCheckedFile fills the caller's buffer front to back, while
 * LoadCheckedFile reads the trailer from the end first and then the data into a new block. Both
 * accept the data only after VerifyCheckedTrailer agrees, unless the tag says there is no trailer.
 */
#include "foundation/datafile/CheckedDataFile.h"

#include <cstdlib>
#include <cwchar>
#include <string>

#include "foundation/threads/InstanceProbe.h"

namespace {

// Owns one handle and closes it on every way out. Close can also be called early to learn whether
// closing worked; the handle is then marked invalid, so the destructor does not close it twice.
class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : m_h(h) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool IsOpen() const { return m_h != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return m_h; }
  bool Close() {
    if (m_h == INVALID_HANDLE_VALUE) return true;
    BOOL ok = CloseHandle(m_h);
    m_h = INVALID_HANDLE_VALUE;
    return ok != FALSE;
  }

 private:
  HANDLE m_h;
};

HANDLE OpenForReading(LPCWSTR path) {
  // Other readers are let in, but the open fails while someone has the file open for writing.
  return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WriteAll(HANDLE h, const void* data, DWORD count) {
  const BYTE* p = static_cast<const BYTE*>(data);
  while (count) {
    DWORD put = 0;
    // A write that succeeds with 0 bytes counts as failure; otherwise the loop would never end.
    if (!WriteFile(h, p, count, &put, nullptr) || put == 0) return false;
    p += put;
    count -= put;
  }
  return true;
}

// Length of an open file; false for 4 GiB and more (outside the format).
bool FileLength(HANDLE h, DWORD* length) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size) || size.QuadPart > 0xFFFFFFFFLL) return false;
  *length = static_cast<DWORD>(size.QuadPart);
  return true;
}

bool SeekTo(HANDLE h, DWORD offset) {
  LARGE_INTEGER pos;
  // Goes through 64 bits, so offsets of 2 GiB and more do not turn negative.
  pos.QuadPart = offset;
  return SetFilePointerEx(h, pos, nullptr, FILE_BEGIN) != FALSE;
}

}  // namespace

BOOL WriteCheckedFile(LPCWSTR path, const BYTE* data, DWORD n, DWORD tag) {
  if (!path || (!data && n)) return FALSE;
  std::wstring temp = std::wstring(path) + L".tmp";
  bool written;
  {
    // Opened without sharing, so the handle must be closed, by the end of this block, before the
    // file can be moved.
    FileHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) return FALSE;
    written = WriteAll(file.Get(), data, n);
    if (written && tag != kCheckedNoTrailer) {
      uint8_t trailer[kCheckedTrailerSize];
      EncodeCheckedTrailer(trailer, tag, data, n);
      written = WriteAll(file.Get(), trailer, kCheckedTrailerSize);
    }
    written = written && FlushFileBuffers(file.Get());
    // Close stands first so that it runs even after a failed write.
    written = file.Close() && written;
  }
  if (written &&
      MoveFileExW(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return TRUE;
  // Reached after a failed write and after a failed move, so no temporary file is left in either
  // case.
  DeleteFileW(temp.c_str());
  return FALSE;
}

BOOL ReadCheckedFile(LPCWSTR path, BYTE* buffer, int n, DWORD tag, DWORD capacity) {
  if (!path || !buffer) return FALSE;
  FileHandle file(OpenForReading(path));
  if (!file.IsOpen()) return FALSE;
  const DWORD trailerSize = tag == kCheckedNoTrailer ? 0 : kCheckedTrailerSize;
  DWORD count;
  if (n < 0) {
    DWORD length;
    // A file shorter than its trailer is refused here, before the subtraction could wrap. A
    // 268-byte file with a trailer gives 256 data bytes.
    if (!FileLength(file.Get(), &length) || length < trailerSize) return FALSE;
    count = length - trailerSize;
    if (count > capacity) return FALSE;
  } else {
    count = static_cast<DWORD>(n);
  }
  if (!ReadFileFull(file.Get(), buffer, count)) return FALSE;
  if (tag == kCheckedNoTrailer) return TRUE;
  uint8_t trailer[kCheckedTrailerSize];
  if (!ReadFileFull(file.Get(), trailer, kCheckedTrailerSize)) return FALSE;
  // On a mismatch the buffer already holds the data read, so its content counts only when TRUE is
  // returned.
  return VerifyCheckedTrailer(trailer, tag, buffer, count) ? TRUE : FALSE;
}

BYTE* LoadCheckedFile(LPCWSTR path, DWORD* size, DWORD tag) {
  if (!path) return nullptr;
  FileHandle file(OpenForReading(path));
  if (!file.IsOpen()) return nullptr;
  DWORD length;
  if (!FileLength(file.Get(), &length)) return nullptr;
  uint8_t trailer[kCheckedTrailerSize];
  if (tag != kCheckedNoTrailer) {
    if (length < kCheckedTrailerSize) return nullptr;
    length -= kCheckedTrailerSize;
    if (!SeekTo(file.Get(), length) || !ReadFileFull(file.Get(), trailer, kCheckedTrailerSize))
      return nullptr;
  }
  // malloc(0) may return null, which would look like a failure for an empty data part.
  BYTE* block = static_cast<BYTE*>(std::malloc(length ? length : 1));
  if (!block) return nullptr;
  if (!SeekTo(file.Get(), 0) || !ReadFileFull(file.Get(), block, length) ||
      (tag != kCheckedNoTrailer && !VerifyCheckedTrailer(trailer, tag, block, length))) {
    std::free(block);
    return nullptr;
  }
  // Set only on success; after a failure the caller's variable is unchanged.
  if (size) *size = length;
  return block;
}
