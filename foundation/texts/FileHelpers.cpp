/*
 * File helpers that report failure through their return value: FALSE, 0 or an empty string.
 * Loading checks the size before it allocates, and writing repeats until all bytes are out. The
 * resource functions build on that writer: one picks a path from a folder and the resource's name,
 * then passes it to the other, which loads the bytes and writes them.
 */
#include "foundation/texts/FileHelpers.h"

#include <cstdlib>
#include <cwchar>
#include <cwctype>

#include "foundation/paths/PathHelpers.h"
#include "foundation/texts/ProgramInfo.h"
#include "foundation/threads/InstanceProbe.h"

// Directories count as existing too. The error mode is changed so that a drive without a disk
// brings up no system dialog, then put back.
BOOL FileExists(LPCWSTR path) {
  if (!path) return FALSE;
  UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
  DWORD attributes = GetFileAttributesW(path);
  SetErrorMode(old);
  return attributes != INVALID_FILE_ATTRIBUTES;
}

CString GetBackupFileName(LPCWSTR path) {
  if (!path) return CString();
  size_t len = wcslen(path);
  if (len >= z4path::kPathMax) return CString();
  WCHAR name[z4path::kPathMax];
  wmemcpy(name, path, len + 1);
  z4path::PathRemoveExtension(name);
  size_t cut = wcslen(name);
  if (cut + 4 >= z4path::kPathMax) return CString();  // no room for ".bak"
  wmemcpy(name + cut, L".bak", 5);
  // A path that already ends in .bak, in any case, would be its own backup, so it gives an empty
  // string.
  if (_wcsicmp(name, path) == 0) return CString();
  return CString(name);
}

namespace {

// Looks only at the part before the first dot, without trailing spaces, so "nul .txt" counts as
// NUL. "COM10" has five characters and does not match.
bool IsDeviceName(const WCHAR* text) {
  size_t base = 0;
  while (text[base] && text[base] != L'.') ++base;
  while (base && text[base - 1] == L' ') --base;
  auto is = [&](const WCHAR* name) {
    return base == wcslen(name) && _wcsnicmp(text, name, base) == 0;
  };
  if (is(L"CON") || is(L"PRN") || is(L"AUX") || is(L"NUL")) return true;
  if (base == 4 && (_wcsnicmp(text, L"COM", 3) == 0 || _wcsnicmp(text, L"LPT", 3) == 0) &&
      text[3] >= L'1' && text[3] <= L'9')
    return true;
  return false;
}

}  // namespace

void MakeValidFileName(WCHAR* text) {
  if (!text) return;
  z4path::PathRemoveBlanks(text);
  for (WCHAR* p = text; *p; ++p) {
    WCHAR c = *p;
    if (c < 32 || c == L'"' || c == L'/' || c == L'<' || c == L'>' || c == L'|' || c == L'*' ||
        c == L'?' || c == L':' || c == L'\\')
      *p = L'_';
  }
  bool onlyDots = text[0] != 0;
  for (const WCHAR* p = text; *p; ++p)
    if (*p != L'.') onlyDots = false;
  // Changing the first character is enough: "CON.txt" becomes "_ON.txt" and ".." becomes "_.".
  if (onlyDots || IsDeviceName(text)) text[0] = L'_';
}

// The caller releases the block with free(). An expected value of 0xFFFFFFFF accepts any size;
// otherwise the size must match exactly. An empty file returns 0 like a failure, but with a
// non-null block.
DWORD LoadFileToMemory(LPCWSTR path, BYTE** out, DWORD expected) {
  if (!out) return 0;
  *out = nullptr;
  if (!FileExists(path)) return 0;
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER size;
  BYTE* block = nullptr;
  DWORD total = 0;
  bool ok = GetFileSizeEx(h, &size) && size.QuadPart <= 0xFFFFFFFFLL &&
            (expected == 0xFFFFFFFF || size.QuadPart == expected);
  if (ok) {
    total = static_cast<DWORD>(size.QuadPart);
    block = static_cast<BYTE*>(std::calloc(total ? total : 1, 1));
    ok = block != nullptr;
    ok = ok && ReadFileFull(h, block, total);
  }
  CloseHandle(h);
  if (!ok) {
    std::free(block);
    return 0;
  }
  *out = block;
  return total;
}

BOOL WriteBufferToFile(const void* data, DWORD bytes, LPCWSTR path) {
  if (!data || !path) return FALSE;
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  const BYTE* p = static_cast<const BYTE*>(data);
  bool ok = true;
  for (DWORD done = 0; ok && done < bytes;) {
    DWORD put = 0;
    // A write that reports success but moves no bytes counts as failure, or the loop would never
    // end.
    ok = WriteFile(h, p + done, bytes - done, &put, nullptr) && put;
    done += put;
  }
  // CloseHandle comes first so that the handle is closed even after a failed write.
  return CloseHandle(h) && ok;
}

BOOL ExtractResourceBytesToFile(LPCWSTR type, LPCWSTR name, LPCWSTR path, HMODULE module) {
  if (!path) return FALSE;
  BYTE* bytes = nullptr;
  const DWORD size = LoadResourceData(type, name, &bytes, module);
  if (!size) return FALSE;
  const BOOL written = WriteBufferToFile(bytes, size, path);
  std::free(bytes);
  return written;
}

BOOL ExtractResourceToFile(LPCWSTR type, LPCWSTR name, LPCWSTR folder) {
  // Integer ids are ruled out before the name is dereferenced, as they are not pointers to text.
  if (IS_INTRESOURCE(name) || !*name) return FALSE;
  // The name becomes the file's name in the folder, never a path of its own.
  for (LPCWSTR p = name; *p; ++p)
    if (*p == L'\\' || *p == L'/' || *p == L':') return FALSE;
  if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0) return FALSE;
  WCHAR path[z4path::kPathMax];
  if (folder) {
    if (wcslen(folder) >= z4path::kPathMax) return FALSE;
    wcscpy(path, folder);
  } else {
    DWORD n = GetModuleFileNameW(nullptr, path, z4path::kPathMax);
    // A result equal to the buffer size means the path was cut off.
    if (n == 0 || n >= z4path::kPathMax) return FALSE;
    z4path::PathRemoveFileSpec(path);
  }
  if (!z4path::PathAppend(path, name)) return FALSE;
  return ExtractResourceBytesToFile(type, name, path, nullptr);
}
