/*
 * Wraps one Windows file handle in an object that opens, reads, writes, positions and closes it. A
 * successful Open stores the handle and the path; the transfer and positioning methods then work
 * on that handle, and a failed Windows call goes through ThrowLastError, which puts the stored
 * path into a CFileException. Close and Abort both return the object to its unopened state, so
 * Open can be used again; Close reports a failure, Abort ignores it.
 */
#include "classlib/core/ClFile.h"

IMPLEMENT_DYNAMIC(CFile, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

CFile::CFile(HANDLE file) : m_hFile(file), m_bCloseOnDelete(TRUE) {}

CFile::CFile(LPCWSTR fileName, UINT openFlags) : CFile() {
  // Open fills this stack object; its fields are copied into a heap-made exception because the
  // catcher releases what it gets with Delete().
  CFileException error;
  if (!Open(fileName, openFlags, &error))
    throw new CFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CFile::~CFile() {
  if (m_hFile != hFileNull && m_bCloseOnDelete) Abort();
}

BOOL CFile::Open(LPCWSTR fileName, UINT openFlags, CFileException* error) {
  if (m_hFile != hFileNull) Abort();
  if (error) {
    error->m_cause = CFileException::none;
    error->m_lOsError = 0;
    error->m_strFileName = fileName;
  }
  if (!fileName || !*fileName) {
    if (error) {
      error->m_cause = CFileException::badPath;
      error->m_lOsError = ERROR_INVALID_NAME;
    }
    return FALSE;
  }

  // The full path names the file in later errors.
  WCHAR full[MAX_PATH * 4];
  // The result is 0 on failure and the required size when the buffer is too small, so a full path
  // of 1040 characters or more falls back to the name as given.
  DWORD n = GetFullPathNameW(fileName, MAX_PATH * 4, full, nullptr);
  m_strFileName = (n > 0 && n < MAX_PATH * 4) ? CString(full) : CString(fileName);

  DWORD access = 0;
  switch (openFlags & 3) {
    case modeRead: access = GENERIC_READ; break;
    case modeWrite: access = GENERIC_WRITE; break;
    case modeReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    default: break;
  }
  DWORD share = 0;
  // The share modes are values of one field, not single bits: shareDenyRead (0x30) contains the
  // bits of both 0x10 and 0x20, hence the mask and switch. Flags 0x1021 give GENERIC_WRITE,
  // FILE_SHARE_READ and CREATE_ALWAYS, which empties an existing file.
  switch (openFlags & 0x70) {
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: break;  // compat and exclusive
  }
  DWORD disposition = OPEN_EXISTING;
  if (openFlags & modeCreate) disposition = (openFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (openFlags & osNoBuffer) flags |= FILE_FLAG_NO_BUFFERING;
  if (openFlags & osWriteThrough) flags |= FILE_FLAG_WRITE_THROUGH;
  if (openFlags & osRandomAccess) flags |= FILE_FLAG_RANDOM_ACCESS;
  if (openFlags & osSequentialScan) flags |= FILE_FLAG_SEQUENTIAL_SCAN;
  SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, (openFlags & modeNoInherit) ? FALSE : TRUE};

  HANDLE h = CreateFileW(fileName, access, share, &sa, disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (error) {
      error->m_lOsError = (LONG)code;
      error->m_cause = CFileException::OsErrorToException((LONG)code);
      error->m_strFileName = m_strFileName;
    }
    m_strFileName.Empty();
    return FALSE;
  }
  m_hFile = h;
  m_bCloseOnDelete = TRUE;
  return TRUE;
}

void CFile::ThrowLastError() const {
  // Read the code first, since later calls may change it. Zero is replaced so that the exception
  // never carries the cause none.
  DWORD code = GetLastError();
  CFileException::ThrowOsError(code ? (LONG)code : (LONG)ERROR_INVALID_HANDLE, m_strFileName);
}

UINT CFile::Read(void* buffer, UINT count) {
  if (count == 0) return 0;
  DWORD read = 0;
  if (!ReadFile(m_hFile, buffer, count, &read, nullptr)) ThrowLastError();
  return read;
}

void CFile::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  DWORD written = 0;
  if (!WriteFile(m_hFile, buffer, count, &written, nullptr)) ThrowLastError();
  if (written < count) AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  DWORD method = from == begin ? FILE_BEGIN : from == current ? FILE_CURRENT : FILE_END;
  LARGE_INTEGER distance, result;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(m_hFile, distance, &result, method)) ThrowLastError();
  return (ULONGLONG)result.QuadPart;
}

ULONGLONG CFile::GetPosition() const {
  LARGE_INTEGER zero{}, result;
  if (!SetFilePointerEx(m_hFile, zero, &result, FILE_CURRENT)) ThrowLastError();
  return (ULONGLONG)result.QuadPart;
}

ULONGLONG CFile::GetLength() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(m_hFile, &size)) ThrowLastError();
  return (ULONGLONG)size.QuadPart;
}

void CFile::SetLength(ULONGLONG length) {
  // SetEndOfFile cuts or extends at the current position, so the file is positioned first and
  // stays at its new end afterwards.
  Seek((LONGLONG)length, begin);
  if (!SetEndOfFile(m_hFile)) ThrowLastError();
}

void CFile::Flush() {
  if (m_hFile == hFileNull) return;
  if (!FlushFileBuffers(m_hFile)) ThrowLastError();
}

void CFile::Close() {
  BOOL ok = TRUE;
  if (m_hFile != hFileNull) ok = CloseHandle(m_hFile);
  // The fields are reset before the error is thrown, so the destructor cannot close the same
  // handle twice. The name is emptied last because ThrowLastError still needs it.
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  if (!ok) ThrowLastError();
  m_strFileName.Empty();
}

void CFile::Abort() {
  if (m_hFile != hFileNull) CloseHandle(m_hFile);
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  m_strFileName.Empty();
}

CString CFile::GetFileName() const {
  // The colon counts as a separator too, so "C:b.txt" gives "b.txt". For "C:\a\b.txt" the last
  // separator is at 4 and the name starts at 5.
  int slash = -1;
  for (int i = 0; i < m_strFileName.GetLength(); ++i) {
    wchar_t c = m_strFileName[i];
    if (c == L'\\' || c == L'/' || c == L':') slash = i;
  }
  return slash < 0 ? m_strFileName : m_strFileName.Mid(slash + 1);
}

CString CFile::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind(L'.');
  return dot < 0 ? name : name.Left(dot);
}

void CFile::Rename(LPCWSTR oldName, LPCWSTR newName) {
  if (!MoveFileW(oldName, newName)) CFileException::ThrowOsError((LONG)GetLastError(), oldName);
}

void CFile::Remove(LPCWSTR fileName) {
  if (!DeleteFileW(fileName)) CFileException::ThrowOsError((LONG)GetLastError(), fileName);
}
