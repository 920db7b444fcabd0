/*
 * Implements exceptions that are thrown as heap pointers and can show themselves in a message box.
 * ReportError asks GetErrorMessage for the text, which the base class leaves empty and
 * CSimpleException takes from m_message.
 */
#include "classlib/core/ClException.h"

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CSimpleException, CException)
IMPLEMENT_DYNAMIC(CMemoryException, CSimpleException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CSimpleException)

void ClCopyMessage(LPWSTR dest, UINT max, LPCWSTR text) {
  if (!dest || max == 0) return;
  // The copy is cut to max - 1 characters and still ends in a zero.
  lstrcpynW(dest, text ? text : L"", (int)max);
}

void CException::Delete() {
  // The object may be gone after this call, so the caller must not touch it again.
  if (m_bAutoDelete) delete this;
}

BOOL CException::GetErrorMessage(LPWSTR error, UINT maxError, PUINT helpContext) const {
  if (helpContext) *helpContext = 0;
  ClCopyMessage(error, maxError, L"");
  return FALSE;
}

int CException::ReportError(UINT type, UINT messageId) const {
  WCHAR text[1024];
  if (!GetErrorMessage(text, 1024) || !text[0]) {
    text[0] = 0;
    // The caller's string resource is the second choice; if it cannot be loaded, text stays empty
    // and the fixed sentence is used.
    if (messageId) LoadStringW(AfxGetResourceHandle(), messageId, text, 1024);
    if (!text[0]) lstrcpyW(text, L"An unknown error has occurred.");
  }
  return MessageBoxW(GetActiveWindow(), text, nullptr, type | MB_ICONEXCLAMATION);
}

BOOL CSimpleException::GetErrorMessage(LPWSTR error, UINT maxError, PUINT helpContext) const {
  if (helpContext) *helpContext = 0;
  ClCopyMessage(error, maxError, m_message);
  return TRUE;
}

void AfxThrowMemoryException() { throw new CMemoryException(); }
// Handlers must catch a pointer type, not a reference.
void AfxThrowInvalidArgException() { throw new CInvalidArgException(); }
