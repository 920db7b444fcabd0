/*
 * Builds texts from system state: error messages, IPv4 addresses and the names of the user and the
 * computer. The wide name getters try their sources in turn and fall back to a fixed text when
 * none gives a name. The ANSI getters hand a wide getter to NarrowName, which converts its result.
 * In the name getters *size is the capacity on entry and is not updated with the length, so
 * callers must go by the terminator.
 */
#include "foundation/texts/Texts.h"

#include <cstring>
#include <cwchar>
#include <vector>

#include "foundation/texts/Registry.h"

namespace {

void CopyTruncated(WCHAR* buffer, DWORD capacity, LPCWSTR text) {
  if (!capacity) return;
  size_t n = wcslen(text);
  // Keeps one place for the terminator: capacity 4 and "abcdef" give "abc".
  if (n >= capacity) n = capacity - 1;
  wmemcpy(buffer, text, n);
  buffer[n] = 0;
}

}  // namespace

CString GetErrorText(DWORD code) {
  WCHAR* text = nullptr;
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                FORMAT_MESSAGE_FROM_SYSTEM;
  HMODULE netmsg = nullptr;
  // Codes 2100 to 2999 are the network management errors, whose texts are in netmsg.dll. With both
  // source flags set, the module is searched before the system.
  if (code >= 2100 && code <= 2999) {
    netmsg = LoadLibraryExW(L"netmsg.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (netmsg) flags |= FORMAT_MESSAGE_FROM_HMODULE;
  }
  FormatMessageW(flags, netmsg, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                 reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (netmsg) FreeLibrary(netmsg);
  CString result;
  // text is still NULL when no message was found; the result then holds just the code in both
  // notations.
  result.Format(L"%d(0x%08X): %s", static_cast<int>(code), static_cast<unsigned>(code),
                text ? text : L"");
  if (text) LocalFree(text);
  return result;
}

// Call it before another API call can replace the thread's last error.
CString GetLastErrorText() { return GetErrorText(GetLastError()); }

CString IpToText(DWORD ipv4) {
  if (ipv4 == 0xFFFFFFFF || ipv4 == 0x0100007F) return CString(L"localhost");
  const BYTE* b = reinterpret_cast<const BYTE*>(&ipv4);
  CString text;
  text.Format(L"%u.%u.%u.%u", unsigned(b[0]), unsigned(b[1]), unsigned(b[2]), unsigned(b[3]));
  return text;
}

void GetLocalUserNameW(WCHAR* buffer, DWORD* size) {
  if (!size) return;
  if (!buffer) {
    *size = 0;
    return;
  }
  DWORD capacity = *size;
  if (!capacity) return;
  buffer[0] = 0;
  // A separate copy, because GetUserNameW overwrites it while CopyTruncated still needs the
  // capacity.
  DWORD n = capacity;
  if (!GetUserNameW(buffer, &n)) buffer[0] = 0;
  if (!buffer[0]) {
    CString name = RegReadString(HKEY_CURRENT_USER,
                                 L"Software\\Microsoft\\MS Setup (ACME)\\User Info", L"DefName");
    CopyTruncated(buffer, capacity, name.IsEmpty() ? L"Z4Tool user" : static_cast<LPCWSTR>(name));
  }
}

void GetLocalComputerNameW(WCHAR* buffer, DWORD* size) {
  if (!size) return;
  if (!buffer) {
    *size = 0;
    return;
  }
  DWORD capacity = *size;
  if (!capacity) return;
  buffer[0] = 0;
  CString name = RegReadString(HKEY_CURRENT_USER,
                               L"System\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                               L"ComputerName");
  if (!name.IsEmpty()) {
    CopyTruncated(buffer, capacity, name);
    return;
  }
  DWORD n = capacity;
  if (!GetComputerNameW(buffer, &n)) buffer[0] = 0;
  if (buffer[0]) return;
  name = RegReadString(HKEY_CURRENT_USER, L"Software\\Microsoft\\MS Setup (ACME)\\User Info",
                       L"DefCompany");
  CopyTruncated(buffer, capacity, name.IsEmpty() ? L"local machine" : static_cast<LPCWSTR>(name));
}

namespace {

// Runs the wide getter into a buffer as large as the caller's and converts
// the result into the caller's buffer (truncated, always terminated).
void NarrowName(void (*wide)(WCHAR*, DWORD*), char* buffer, DWORD* size) {
  if (!size) return;
  if (!buffer) {
    *size = 0;
    return;
  }
  DWORD capacity = *size;
  if (!capacity) return;
  buffer[0] = 0;
  std::vector<WCHAR> text(capacity + 1, 0);
  DWORD n = capacity;
  wide(text.data(), &n);
  // With length -1 the terminator is converted too, so the result is 0 when the text and its
  // terminator do not fit.
  int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), -1, buffer, int(capacity), nullptr, nullptr);
  if (bytes == 0) {
    // Too long for the buffer: convert what fits, then cut at the last whole character.
    std::vector<char> all(size_t(capacity) * 4 + 4);
    WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), -1, all.data(), int(all.size()), nullptr, nullptr);
    size_t keep = 0;
    for (const char* p = all.data(); *p;) {
      const char* next = CharNextExA(WORD(CP_ACP), p, 0);
      // With capacity 4 and two-byte characters, the first step ends at 2 and is kept; the second
      // ends at 4, beyond the 3 bytes available, so keep stays 2.
      if (next == p || size_t(next - all.data()) > capacity - 1) break;
      keep = size_t(next - all.data());
      p = next;
    }
    memcpy(buffer, all.data(), keep);
    buffer[keep] = 0;
  }
}

}  // namespace

void GetLocalUserNameA(char* buffer, DWORD* size) { NarrowName(GetLocalUserNameW, buffer, size); }
void GetLocalComputerNameA(char* buffer, DWORD* size) { NarrowName(GetLocalComputerNameW, buffer, size); }
