/*
 * Defines the runtime class records of the named collections and the hashes for string keys.
 */
#include "classlib/core/ClArray.h"
#include "classlib/core/ClList.h"
#include "classlib/core/ClMap.h"

// CArray has no record of its own, so the named arrays link straight to CObject.
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_DYNAMIC(CByteArray, CObject)
IMPLEMENT_DYNAMIC(CWordArray, CObject)
IMPLEMENT_DYNAMIC(CDWordArray, CObject)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_DYNAMIC(CStringArray, CObject)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_DYNAMIC(CStringList, CObject)
IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapStringToString, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapWordToPtr, CObject)

UINT ClHashString(const wchar_t* s) {
  UINT h = 0;
  // Each step is h * 33 plus the character, wrapping at 32 bits: "AB" gives 65 * 33 + 66 = 2211.
  // Null hashes to 0, like an empty string.
  for (; s && *s; ++s) h = (h << 5) + h + (UINT)*s;
  return h;
}

UINT ClHashString(const char* s) {
  UINT h = 0;
  // Without the unsigned char cast, bytes from 0x80 up could be sign-extended.
  for (; s && *s; ++s) h = (h << 5) + h + (UINT)(unsigned char)*s;
  return h;
}
