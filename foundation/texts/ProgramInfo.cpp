/*
 * Answers questions about the running program from its own module (version, path, resources) and
 * enables privileges in its tokens. The version text and the version number both come from one
 * reader of the fixed version block, and only the text is cached. Menus are looked up in the
 * resource module first, while raw resources default to the program file.
 * DuplicateHandleFromProcess builds on EnablePrivilege, which applies EnableTokenPrivilege to the
 * thread's and the process's token.
 */
#include "foundation/texts/ProgramInfo.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool ReadProductVersion(WORD parts[4]) {
  WCHAR path[MAX_PATH + 1] = {};
  if (!GetModuleFileNameW(nullptr, path, MAX_PATH)) return false;
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  if (!size) return false;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path, 0, size, block.data())) return false;
  // Will point into block, not to a copy, so the parts must be read before block is destroyed.
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info)
    return false;
  // Each DWORD packs two parts, high word first: an MS value of 0x00030002 gives 3 and 2.
  parts[0] = HIWORD(info->dwProductVersionMS);
  parts[1] = LOWORD(info->dwProductVersionMS);
  parts[2] = HIWORD(info->dwProductVersionLS);
  parts[3] = LOWORD(info->dwProductVersionLS);
  return true;
}

}  // namespace

DWORD ProductVersionNumberFrom(WORD a, WORD b, WORD c, WORD d) {
  return (a % 16) * 1000u + (b % 16) * 100u + (c % 16) * 10u + (d % 16);
}

CString GetProductVersionText() {
  static CString cache;  // filled on first use; two threads write the same text
  if (cache.IsEmpty()) {
    WORD p[4];
    if (ReadProductVersion(p)) {
      CString text;
      text.Format(L"%d.%d.%d.%d", p[0], p[1], p[2], p[3]);
      cache = text;
    }
  }
  return cache;
}

CStringA GetProductVersionTextA() { return CStringA(GetProductVersionText()); }

DWORD GetProductVersionNumber() {
  WORD p[4];
  return ReadProductVersion(p) ? ProductVersionNumberFrom(p[0], p[1], p[2], p[3]) : 0;
}

CString GetOwnCommandLine(LPCWSTR arguments) {
  std::vector<WCHAR> path(4096);
  DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size() - 1));
  path[n] = 0;
  CString line = L"\"";
  line += path.data();
  line += L"\"";
  if (arguments && *arguments) {
    line += L" ";
    line += arguments;
  }
  return line;
}

HMENU LoadResMenu(UINT id) {
  HINSTANCE resources = AfxGetResourceHandle();
  if (FindResourceW(resources, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(4)))
    return LoadMenuW(resources, MAKEINTRESOURCEW(id));
  return LoadMenuW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(id));
}

DWORD LoadResourceData(LPCWSTR type, LPCWSTR name, BYTE** out, HMODULE module) {
  if (!out) return 0;
  *out = nullptr;
  if (!module) module = AfxGetInstanceHandle();
  HRSRC found = FindResourceW(module, name, type);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  DWORD size = found ? SizeofResource(module, found) : 0;
  if (!bytes || !size) return 0;
  BYTE* block = static_cast<BYTE*>(std::malloc(size + 1));
  if (!block) return 0;
  std::memcpy(block, bytes, size);
  // The extra zero byte lets a byte text be read as a C string; the returned size leaves it out.
  block[size] = 0;
  *out = block;
  return size;
}

BOOL EnableTokenPrivilege(HANDLE token, LPCWSTR privilege) {
  TOKEN_PRIVILEGES tp = {};
  if (!LookupPrivilegeValueW(nullptr, privilege, &tp.Privileges[0].Luid)) return FALSE;
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // AdjustTokenPrivileges reports success even when the token does not hold the privilege. Only
  // the last error tells the difference, so it is cleared first and tested afterwards.
  SetLastError(0);
  AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
  return GetLastError() == 0;
}

BOOL EnablePrivilege(LPCWSTR privilege) {
  HANDLE token;
  BOOL result;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, FALSE, &token)) {
    result = EnableTokenPrivilege(token, privilege);
    CloseHandle(token);
  } else {
    result = GetLastError() == ERROR_NO_TOKEN;
  }
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return FALSE;
  // The call stands before "&& result" so that the process token is adjusted even when the thread
  // token failed.
  result = EnableTokenPrivilege(token, privilege) && result;
  CloseHandle(token);
  return result;
}

HANDLE DuplicateHandleFromProcess(DWORD processId, HANDLE handle) {
  EnablePrivilege(L"SeDebugPrivilege");
  const DWORD allAccess = 0x1FFFFF;
  HANDLE other = OpenProcess(allAccess, FALSE, processId);
  HANDLE self = OpenProcess(allAccess, FALSE, GetCurrentProcessId());
  HANDLE copy = nullptr;
  if (other && self &&
      !DuplicateHandle(other, handle, self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
    copy = nullptr;
  // Tells a process that could not be opened from a failed duplication, which leaves 0; a caller
  // has to test for both.
  if (!other || !self) copy = INVALID_HANDLE_VALUE;
  // The copy does not depend on these process handles; it stays open until the caller closes it.
  if (other) CloseHandle(other);
  if (self) CloseHandle(self);
  return copy;
}
