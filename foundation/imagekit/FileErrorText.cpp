/*
 * Builds a file exception that is never thrown, just to read the cause and message the class
 * library derives from the error.
 */
#include "foundation/imagekit/FileErrorText.h"

#include "classlib/core/ClassLib.h"

void DescribeFileError(LPCWSTR path, DWORD error, int* cause, std::wstring* message) {
  CFileException e(CFileException::OsErrorToException(static_cast<LONG>(error)), static_cast<LONG>(error),
                   path);
  WCHAR text[1024] = {};
  e.GetErrorMessage(text, 1024);
  *cause = e.m_cause;
  *message = text;
}
