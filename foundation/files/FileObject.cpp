/*
 * Wraps one file handle together with the path and parameters needed to open it again. Open and
 * Close are the base of the rest: Copy and MoveTo close the file, work on it by path and reopen
 * it. The methods that report errors clear the thread's last error before the Windows call,
 * because ThrowLastError throws only for a nonzero value and otherwise returns to let the caller
 * pass on a failed result.
 */
#include "foundation/files/FileObject.h"

#include <cwchar>

namespace {

// The full path, for telling whether two names are one file.
bool SameFile(LPCWSTR a, LPCWSTR b) {
  WCHAR fa[CFileObject::kMaxPath], fb[CFileObject::kMaxPath];
  DWORD na = GetFullPathNameW(a, CFileObject::kMaxPath, fa, nullptr);
  DWORD nb = GetFullPathNameW(b, CFileObject::kMaxPath, fb, nullptr);
  // If either name cannot be expanded into the buffer, the names are compared as given.
  if (na == 0 || nb == 0 || na >= CFileObject::kMaxPath || nb >= CFileObject::kMaxPath)
    return _wcsicmp(a, b) == 0;
  return _wcsicmp(fa, fb) == 0;
}

[[noreturn]] void ThrowTooLong(LPCWSTR path) {
  AfxThrowFileException(CFileException::badPath, ERROR_FILENAME_EXCED_RANGE, path);
}

}  // namespace

CFileObject::CFileObject(LPCWSTR path, DWORD access, DWORD share, DWORD disposition, DWORD flags)
    : m_access(access), m_share(share), m_disposition(disposition), m_flags(flags) {
  m_path[0] = 0;
  if (!path) AfxThrowFileException(CFileException::badPath, ERROR_INVALID_NAME);
  // A shortened path would name another file.
  if (wcslen(path) >= kMaxPath) ThrowTooLong(path);
  wcscpy(m_path, path);
  // Reached with a failure only when Windows left no error code; with one, Open has already
  // thrown.
  if (Open() == INVALID_HANDLE_VALUE)
    AfxThrowFileException(CFileException::genericException, -1, m_path);
}

CFileObject::~CFileObject() {
  try {
    Close();
  } catch (CException* e) {
    e->Delete();  // a destructor reports nothing
  }
}

void CFileObject::ThrowLastError() const {
  DWORD error = GetLastError();
  if (error != 0) CFileException::ThrowOsError(static_cast<LONG>(error), m_path);
}

HANDLE CFileObject::Open() {
  Close();
  SetLastError(0);
  m_handle = CreateFileW(m_path, m_access, m_share, nullptr, m_disposition, m_flags, nullptr);
  if (m_handle == INVALID_HANDLE_VALUE) ThrowLastError();
  return m_handle;
}

void CFileObject::FlushQuietly() {
  // Counts attempts: the result of the flush is ignored here, unlike in Flush.
  ++m_flushes;
  FlushFileBuffers(m_handle);
}

void CFileObject::Close() {
  if (!IsOpen()) return;
  // Has to happen while the handle is still open.
  if (IsWriteThrough()) FlushQuietly();
  HANDLE handle = m_handle;
  // Cleared before CloseHandle, so that if the close throws the object already counts as closed
  // and the destructor does not try again.
  m_handle = INVALID_HANDLE_VALUE;
  SetLastError(0);
  if (!CloseHandle(handle)) ThrowLastError();
}

BOOL CFileObject::Read(void* buffer, DWORD count, DWORD* read) {
  DWORD done = 0;
  SetLastError(0);
  BOOL ok = ReadFile(m_handle, buffer, count, &done, nullptr);
  if (read) *read = done;
  if (!ok) {
    ThrowLastError();
    // Reached only when the failure left no last error.
    return FALSE;
  }
  return done == count;
}

BOOL CFileObject::Write(const void* data, DWORD count, DWORD* written) {
  DWORD done = 0;
  SetLastError(0);
  BOOL ok = WriteFile(m_handle, data, count, &done, nullptr);
  if (written) *written = done;
  if (!ok) {
    ThrowLastError();
    return FALSE;
  }
  if (IsWriteThrough()) FlushQuietly();
  return done == count;
}

ULONGLONG CFileObject::Seek(LONG low, LONG high, DWORD method) {
  LONG newHigh = high;
  SetLastError(0);
  DWORD newLow = SetFilePointer(m_handle, low, &newHigh, method);
  // This value is also a valid low half, so the last error decides. Position 0x1FFFFFFFF gives low
  // 0xFFFFFFFF and high 1 with no error, and is returned as it is.
  if (newLow == INVALID_SET_FILE_POINTER) ThrowLastError();
  // The cast to DWORD keeps a negative LONG from spreading its sign over the upper half.
  return (static_cast<ULONGLONG>(static_cast<DWORD>(newHigh)) << 32) | newLow;
}

ULONGLONG CFileObject::GetSize() {
  DWORD high = 0;
  SetLastError(0);
  DWORD low = GetFileSize(m_handle, &high);
  // As in Seek, a size whose low half is 0xFFFFFFFF is told from a failure by the last error.
  if (low == INVALID_FILE_SIZE) ThrowLastError();
  return (static_cast<ULONGLONG>(high) << 32) | low;
}

void CFileObject::Flush() {
  ++m_flushes;
  SetLastError(0);
  if (!FlushFileBuffers(m_handle)) ThrowLastError();
}

BOOL CFileObject::Copy(LPCWSTR newPath, BOOL failIfExists) {
  Close();
  SetLastError(0);
  BOOL ok = CopyFileW(m_path, newPath, failIfExists);
  if (!ok) {
    ThrowLastError();
    return FALSE;
  }
  Open();
  return TRUE;
}

BOOL CFileObject::MoveTo(LPCWSTR newPath) {
  // Comes before the checks, so a refused newPath also leaves the object closed.
  Close();
  if (!newPath) AfxThrowFileException(CFileException::badPath, ERROR_INVALID_NAME, m_path);
  if (wcslen(newPath) >= kMaxPath) ThrowTooLong(newPath);

  // When both names are one file there is nothing to move, and the file is only reopened with the
  // parameters below.
  if (!SameFile(m_path, newPath)) {
    // A read-only target cannot be replaced; its attributes come back when
    // the move fails, so a failed move leaves it exactly as it was.
    DWORD targetAttributes = GetFileAttributesW(newPath);
    bool cleared = false;
    if (targetAttributes != INVALID_FILE_ATTRIBUTES && (targetAttributes & FILE_ATTRIBUTE_READONLY) &&
        !(targetAttributes & FILE_ATTRIBUTE_DIRECTORY))
      cleared = SetFileAttributesW(newPath, FILE_ATTRIBUTE_NORMAL) != FALSE;
    SetLastError(0);
    if (!MoveFileExW(m_path, newPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
      // Saved first, because restoring the attributes may overwrite the last error.
      DWORD error = GetLastError();
      if (cleared) SetFileAttributesW(newPath, targetAttributes);
      if (error != 0) CFileException::ThrowOsError(static_cast<LONG>(error), m_path);
      return FALSE;
    }
  }
  // Path and parameters change only after the move succeeded. OPEN_ALWAYS opens the moved file
  // without emptying it, here and in later calls of Open.
  wcscpy(m_path, newPath);
  m_access = GENERIC_READ | GENERIC_WRITE;
  m_share = FILE_SHARE_READ;
  m_disposition = OPEN_ALWAYS;
  m_flags = 0;
  Open();
  return TRUE;
}

void CFileObject::Delete() {
  Close();
  // The handle was closed first, since an open handle without delete sharing would block this.
  DeleteFileW(m_path);
}
