#pragma once
// Exceptions of the class library. They are thrown as heap pointers
// ("throw new CFileException(...)"), caught as pointers and released with
// Delete(), which frees only heap-made exceptions.
#include "classlib/core/ClObject.h"

class CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  // autoDelete: the object was made with new and Delete() frees it.
  explicit CException(BOOL autoDelete = TRUE) : m_bAutoDelete(autoDelete) {}
  void Delete();
  // The message of the exception; FALSE when it has none.
  virtual BOOL GetErrorMessage(LPWSTR error, UINT maxError, PUINT helpContext = nullptr) const;
  // Shows the message in a message box; returns the box's result.
  virtual int ReportError(UINT type = MB_OK, UINT messageId = 0) const;

  BOOL m_bAutoDelete;
};

// An exception with a fixed message, e.g. out of memory.
class CSimpleException : public CException {
  DECLARE_DYNAMIC(CSimpleException)
 public:
  explicit CSimpleException(LPCWSTR message, BOOL autoDelete = TRUE)
      : CException(autoDelete), m_message(message) {}
  BOOL GetErrorMessage(LPWSTR error, UINT maxError, PUINT helpContext = nullptr) const override;

 private:
  LPCWSTR m_message;
};

class CMemoryException : public CSimpleException {
  DECLARE_DYNAMIC(CMemoryException)
 public:
  explicit CMemoryException(BOOL autoDelete = TRUE)
      : CSimpleException(L"Out of memory.", autoDelete) {}
};

class CInvalidArgException : public CSimpleException {
  DECLARE_DYNAMIC(CInvalidArgException)
 public:
  explicit CInvalidArgException(BOOL autoDelete = TRUE)
      : CSimpleException(L"Invalid argument.", autoDelete) {}
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowInvalidArgException();

// Copies text into a caller buffer of max characters (always terminated).
void ClCopyMessage(LPWSTR dest, UINT max, LPCWSTR text);
