/*
 * Turns Windows error numbers into the small set of file causes and words them as sentences.
 * ThrowOsError derives the cause through OsErrorToException, while AfxThrowFileException takes the
 * cause from its caller; both throw a heap-made object holding cause, number and file name.
 * GetErrorMessage later builds its text from the cause and the name alone, so the Windows number
 * never appears in it.
 */
#include "classlib/core/ClFileException.h"

IMPLEMENT_DYNAMIC(CFileException, CException)

CFileException::CFileException(int cause, LONG osError, LPCWSTR fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

// Many codes share one cause, so the mapping cannot be reversed; a caller who needs the exact
// reason reads m_lOsError. An already existing file, for example, comes out as accessDenied, just
// like a write-protected disk.
int CFileException::OsErrorToException(LONG osError) {
  switch (osError) {
    case NO_ERROR:
      return none;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_MOD_NOT_FOUND:
      return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return badPath;
    case ERROR_TOO_MANY_OPEN_FILES:
      return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CANNOT_MAKE:
    case ERROR_INVALID_ACCESS:
    case ERROR_NETWORK_ACCESS_DENIED:
      return accessDenied;
    case ERROR_INVALID_HANDLE:
    case ERROR_BAD_FORMAT:
    case ERROR_INVALID_DATA:
      return invalidFile;
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_DIR_NOT_EMPTY:
      return removeCurrentDir;
    case ERROR_NO_MORE_FILES:
      return directoryFull;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK_ON_DEVICE:
      return badSeek;
    case ERROR_NOT_READY:
    case ERROR_BAD_UNIT:
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return hardIO;
    case ERROR_SHARING_VIOLATION:
    case ERROR_SHARING_BUFFER_EXCEEDED:
      return sharingViolation;
    case ERROR_LOCK_VIOLATION:
    case ERROR_LOCK_FAILED:
      return lockViolation;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return diskFull;
    case ERROR_HANDLE_EOF:
      return endOfFile;
    default:
      return genericException;
  }
}

void CFileException::ThrowOsError(LONG osError, LPCWSTR fileName) {
  throw new CFileException(OsErrorToException(osError), osError, fileName);
}

BOOL CFileException::GetErrorMessage(LPWSTR error, UINT maxError, PUINT helpContext) const {
  if (helpContext) *helpContext = 0;
  // Indexed by cause, so the order must follow the enum from none (0) to endOfFile (14). Each text
  // holds exactly one %s, matching the single argument passed to Format.
  static const wchar_t* const texts[] = {
      L"No error occurred while accessing %s.",
      L"An unexpected error occurred while accessing %s.",
      L"%s was not found.",
      L"%s contains an invalid path.",
      L"%s could not be opened because there are too many open files.",
      L"Access to %s was denied.",
      L"An invalid file handle was associated with %s.",
      L"%s could not be removed because it is the current directory.",
      L"%s could not be created because the directory is full.",
      L"Seek failed on %s.",
      L"A hardware I/O error was reported while accessing %s.",
      L"A sharing violation occurred while accessing %s.",
      L"A locking violation occurred while accessing %s.",
      L"Disk full while accessing %s.",
      L"An attempt was made to access %s past its end.",
  };
  // The cause is a plain int that a thrower can set freely; a number outside the table, such as 20
  // or -1, gets the text of genericException instead of reading past the array.
  int cause = m_cause >= 0 && m_cause <= endOfFile ? m_cause : genericException;
  CString message;
  message.Format(texts[cause], m_strFileName.IsEmpty() ? L"an unnamed file" : m_strFileName.GetString());
  ClCopyMessage(error, maxError, message);
  return TRUE;
}

// For failures that Windows did not report as such: CFile::Write, for instance, passes diskFull
// itself after a short write that returned success.
void AfxThrowFileException(int cause, LONG osError, LPCWSTR fileName) {
  throw new CFileException(cause, osError, fileName);
}
