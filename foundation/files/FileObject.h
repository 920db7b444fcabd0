#pragma once
// A thin wrapper around one Windows file handle. It remembers the path and
// the CreateFileW parameters, so that it can close the file, copy or move it
// and open it again. Every Windows failure with a last error becomes a
// CFileException (thrown as a pointer) naming the error and the stored path;
// a failure that leaves no last error returns the failed result instead.
#include "classlib/core/ClassLib.h"

class CFileObject {
 public:
  static constexpr size_t kMaxPath = 4096;  // characters, terminator included

  // Stores the path and parameters and opens the file; throws on failure
  // (also for a path of kMaxPath characters or more).
  CFileObject(LPCWSTR path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
  virtual ~CFileObject();
  CFileObject(const CFileObject&) = delete;
  CFileObject& operator=(const CFileObject&) = delete;

  // Closes the handle if open, then opens the stored path again.
  HANDLE Open();
  // Flushes first when opened write-through; a second call does nothing.
  void Close();
  // True only when all count bytes were read; a short read at the end of
  // the file is false without an exception.
  BOOL Read(void* buffer, DWORD count, DWORD* read = nullptr);
  // True when all count bytes were written; flushes when write-through.
  BOOL Write(const void* data, DWORD count, DWORD* written = nullptr);
  // The new position.
  ULONGLONG Seek(LONG low, LONG high, DWORD method);
  ULONGLONG GetSize();
  void Flush();
  // Closes, copies and opens the original again; stays closed when the copy
  // fails.
  BOOL Copy(LPCWSTR newPath, BOOL failIfExists);
  // Moves the file onto newPath, replacing a file there (also a read-only
  // one), and opens it there for reading and writing, shared for reading.
  // The target is replaced only by the move itself: when the move fails, an
  // existing target stays as it was and the object, closed, keeps its path.
  BOOL MoveTo(LPCWSTR newPath);
  // Closes and deletes the file; the result is not checked.
  void Delete();
  LPCWSTR GetFileName() const { return m_path; }

  bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
  HANDLE GetHandle() const { return m_handle; }
  bool IsWriteThrough() const { return (m_flags & FILE_FLAG_WRITE_THROUGH) != 0; }
  // How often the object flushed its buffers (explicitly or write-through).
  unsigned FlushCount() const { return m_flushes; }

 private:
  // Throws the file exception for the thread's last error when there is
  // one; returns otherwise.
  void ThrowLastError() const;
  void FlushQuietly();

  HANDLE m_handle = INVALID_HANDLE_VALUE;
  WCHAR m_path[kMaxPath];
  DWORD m_access;
  DWORD m_share;
  DWORD m_disposition;
  DWORD m_flags;
  unsigned m_flushes = 0;
};
