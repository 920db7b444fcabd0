#include "foundation/texts/Texts.h"

#include <cwchar>

#include "foundation/texts/Registry.h"

namespace {

void CopyTruncated(WCHAR* buffer, DWORD capacity, LPCWSTR text) {
  if (!capacity) return;
  size_t n = wcslen(text);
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
  if (code >= 2100 && code <= 2999) {
    netmsg = LoadLibraryExW(L"netmsg.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (netmsg) flags |= FORMAT_MESSAGE_FROM_HMODULE;
  }
  FormatMessageW(flags, netmsg, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                 reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (netmsg) FreeLibrary(netmsg);
  CString result;
  result.Format(L"%d(0x%08X): %s", static_cast<int>(code), static_cast<unsigned>(code),
                text ? text : L"");
  if (text) LocalFree(text);
  return result;
}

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
