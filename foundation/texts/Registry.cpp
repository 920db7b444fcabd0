/*
 * Reads, writes and deletes single registry values, opening the key for each call and closing it
 * before returning. The typed readers and writers go through RegReadValue and RegWriteValue, which
 * do the type check and the key creation. RegReadValue returns a byte count, so a missing value,
 * another type, a buffer that is too small and a value without data all look alike as 0.
 */
#include "foundation/texts/Registry.h"

#include <cstring>

DWORD RegReadValue(HKEY root, LPCWSTR subkey, LPCWSTR name, DWORD type, void* buffer,
                   DWORD bufferBytes) {
  HKEY key;
  if (RegOpenKeyExW(root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD actual = 0, bytes = bufferBytes;
  LONG rc = RegQueryValueExW(key, name, nullptr, &actual, static_cast<BYTE*>(buffer), &bytes);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && actual == type ? bytes : 0;
}

DWORD RegReadDword(HKEY root, LPCWSTR subkey, LPCWSTR name, DWORD defaultValue) {
  DWORD value = 0;
  // A REG_DWORD value stored with fewer than 4 bytes also gives the default.
  return RegReadValue(root, subkey, name, REG_DWORD, &value, 4) == 4 ? value : defaultValue;
}

CString RegReadString(HKEY root, LPCWSTR subkey, LPCWSTR name) {
  // Zero-filled and read with room for a terminator, so a text stored
  // without its terminator still ends.
  WCHAR buffer[2048];
  std::memset(buffer, 0, sizeof(buffer));
  if (RegReadValue(root, subkey, name, REG_SZ, buffer, 4094) ||
      (std::memset(buffer, 0, sizeof(buffer)),
       RegReadValue(root, subkey, name, REG_EXPAND_SZ, buffer, 4094)))
    return CString(buffer);
  return CString();
}

CString RegReadExpandedString(HKEY root, LPCWSTR subkey, LPCWSTR name) {
  WCHAR buffer[2048];
  std::memset(buffer, 0, sizeof(buffer));
  if (RegReadValue(root, subkey, name, REG_SZ, buffer, 4094)) return CString(buffer);
  // The first read may have copied a value of another type here before its type was refused, so
  // the buffer is cleared again.
  std::memset(buffer, 0, sizeof(buffer));
  if (!RegReadValue(root, subkey, name, REG_EXPAND_SZ, buffer, 4094)) return CString();
  WCHAR expanded[2048] = {};
  const DWORD n = ExpandEnvironmentStringsW(buffer, expanded, 2048);
  // n counts the terminator. Above 2048 the expansion did not fit, and the unexpanded text is
  // returned instead.
  return n > 0 && n <= 2048 ? CString(expanded) : CString(buffer);
}

BOOL RegWriteValue(HKEY root, LPCWSTR subkey, LPCWSTR name, DWORD type, const void* data,
                   DWORD bytes) {
  HKEY key;
  if (RegOpenKeyExW(root, subkey, 0, KEY_WRITE, &key) != ERROR_SUCCESS &&
      RegCreateKeyExW(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return FALSE;
  LONG rc = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

BOOL RegWriteDword(HKEY root, LPCWSTR subkey, LPCWSTR name, DWORD value) {
  return RegWriteValue(root, subkey, name, REG_DWORD, &value, 4);
}

BOOL RegWriteString(HKEY root, LPCWSTR subkey, LPCWSTR name, LPCWSTR text) {
  if (!text) text = L"";
  // "abc" is stored as 6 bytes. An empty text is stored as 0 bytes, which RegReadString gives back
  // as empty.
  return RegWriteValue(root, subkey, name, REG_SZ, text, DWORD(wcslen(text) * sizeof(WCHAR)));
}

BOOL RegDeleteEntry(HKEY root, LPCWSTR subkey, LPCWSTR name) {
  HKEY key;
  if (RegOpenKeyExW(root, subkey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return FALSE;
  LONG rc = RegDeleteValueW(key, name);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}
