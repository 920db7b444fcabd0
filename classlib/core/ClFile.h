#pragma once
// CFile: a binary file on a Windows handle. Errors throw CFileException*
// (cause, Windows error, full path); Open reports them in the caller's
// exception object instead.
#include "classlib/core/ClFileException.h"
#include "classlib/core/ClObject.h"
#include "classlib/core/ClString.h"

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,    // CStdioFile only
    typeBinary = 0x8000,  // CStdioFile only
    osNoBuffer = 0x10000,
    osWriteThrough = 0x20000,
    osRandomAccess = 0x40000,
    osSequentialScan = 0x80000,
  };
  enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

  static const HANDLE hFileNull;

  CFile();
  explicit CFile(HANDLE file);  // takes a handle; closes it on destruction
  CFile(LPCWSTR fileName, UINT openFlags);  // throws when it cannot open
  ~CFile() override;  // closes, never throws

  // FALSE on failure, with the details in *error when given.
  virtual BOOL Open(LPCWSTR fileName, UINT openFlags, CFileException* error = nullptr);
  // Bytes read; 0 at the end of the file.
  virtual UINT Read(void* buffer, UINT count);
  // All or an exception (a short write: diskFull).
  virtual void Write(const void* buffer, UINT count);
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetPosition() const;
  virtual ULONGLONG GetLength() const;
  virtual void SetLength(ULONGLONG length);
  virtual void Flush();
  virtual void Close();   // throws when Windows reports an error
  virtual void Abort();   // closes, ignoring errors

  BOOL IsOpen() const { return m_hFile != hFileNull; }
  operator HANDLE() const { return m_hFile; }

  CString GetFilePath() const { return m_strFileName; }
  CString GetFileName() const;   // name and extension
  CString GetFileTitle() const;  // name without the extension
  void SetFilePath(LPCWSTR path) { m_strFileName = path; }

  static void Rename(LPCWSTR oldName, LPCWSTR newName);
  static void Remove(LPCWSTR fileName);

  HANDLE m_hFile;

 protected:
  [[noreturn]] void ThrowLastError() const;

  CString m_strFileName;
  BOOL m_bCloseOnDelete;
};
