#pragma once
// The file exception: a cause in the platform class library's numbering,
// the Windows error (or, for the generic cause, whatever number the thrower
// gives, e.g. a string id) and the file's name. Thrown as a pointer.
#include "classlib/core/ClException.h"
#include "classlib/core/ClString.h"

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
 public:
  enum {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14,
  };

  explicit CFileException(int cause = none, LONG osError = -1, LPCWSTR fileName = nullptr);

  // The cause for a Windows error code (genericException when unknown).
  static int OsErrorToException(LONG osError);
  [[noreturn]] static void ThrowOsError(LONG osError, LPCWSTR fileName = nullptr);

  // An English sentence naming the file and what went wrong.
  BOOL GetErrorMessage(LPWSTR error, UINT maxError, PUINT helpContext = nullptr) const override;

  int m_cause;
  LONG m_lOsError;
  CString m_strFileName;
};

[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, LPCWSTR fileName = nullptr);
