#include "devicelink/serial/CachePassword.h"

#include <windows.h>
#include <wincrypt.h>

#include <vector>

const char kDefaultCachePassword[] = "K.T.O.M ab yef Quenvlad7";

namespace {
const wchar_t kKey[] = L"Software\\ZNT\\Z4Tool\\Server";
const wchar_t kValue[] = L"CachePassword";
}  // namespace

std::string GetCachePassword() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return kDefaultCachePassword;
  DWORD type = 0, size = 0;
  LONG r = RegQueryValueExW(key, kValue, nullptr, &type, nullptr, &size);
  std::vector<BYTE> blob(size ? size : 1);
  if (r == ERROR_SUCCESS && type == REG_BINARY && size)
    r = RegQueryValueExW(key, kValue, nullptr, &type, blob.data(), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_BINARY || !size) return kDefaultCachePassword;
  DATA_BLOB in{size, blob.data()}, plain{0, nullptr};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain))
    return std::string();
  std::string password(reinterpret_cast<const char*>(plain.pbData), plain.cbData);
  SecureZeroMemory(plain.pbData, plain.cbData);
  LocalFree(plain.pbData);
  return password;
}

bool SetCachePassword(const std::string& password) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  bool ok;
  if (password.empty() || password == kDefaultCachePassword) {
    LONG r = RegDeleteValueW(key, kValue);
    ok = r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
  } else {
    DATA_BLOB in{DWORD(password.size()), reinterpret_cast<BYTE*>(const_cast<char*>(password.data()))};
    DATA_BLOB out{0, nullptr};
    // Machine scope: the service account and the administrator's tools
    // both read it.
    ok = CryptProtectData(&in, L"Z4Tool cache", nullptr, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN | CRYPTPROTECT_LOCAL_MACHINE, &out) != FALSE;
    if (ok) {
      ok = RegSetValueExW(key, kValue, 0, REG_BINARY, out.pbData, out.cbData) == ERROR_SUCCESS;
      LocalFree(out.pbData);
    }
  }
  RegCloseKey(key);
  return ok;
}
