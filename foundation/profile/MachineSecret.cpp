/*
 * Reads and writes a registry value under the local machine key, encrypted with the Windows data
 * protection calls. Reading fetches the blob, closes the key and then decrypts; writing either
 * deletes the value or encrypts and stores it. A missing key, a value of another type and an empty
 * value all count as unset.
 */
#include "foundation/profile/MachineSecret.h"

#include <windows.h>
#include <wincrypt.h>

#include <vector>

namespace {
const wchar_t kKey[] = L"Software\\ZNT\\Z4Tool\\Server";
}  // namespace

MachineSecretState ReadMachineSecret(const wchar_t* value, std::string& out) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return MachineSecretState::kUnset;
  DWORD type = 0, size = 0;
  // Passing no buffer asks for type and size only, so the blob can be sized before the second
  // call.
  LONG r = RegQueryValueExW(key, value, nullptr, &type, nullptr, &size);
  std::vector<BYTE> blob(size ? size : 1);
  if (r == ERROR_SUCCESS && type == REG_BINARY && size)
    r = RegQueryValueExW(key, value, nullptr, &type, blob.data(), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_BINARY || !size) return MachineSecretState::kUnset;
  DATA_BLOB in{size, blob.data()}, plain{0, nullptr};
  // Cleared only here, after the last unset return, so that a default the caller put there
  // survives.
  out.clear();
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain))
    return MachineSecretState::kUnreadable;
  out.assign(reinterpret_cast<const char*>(plain.pbData), plain.cbData);
  // The decrypted buffer is this function's to free; it is wiped first, so that this copy does not
  // linger on the heap.
  SecureZeroMemory(plain.pbData, plain.cbData);
  LocalFree(plain.pbData);
  return MachineSecretState::kStored;
}

bool WriteMachineSecret(const wchar_t* value, const std::string& secret, const char* fallback) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  bool ok;
  if (secret.empty() || (fallback && secret == fallback)) {
    LONG r = RegDeleteValueW(key, value);
    // A value that was not there counts as removed.
    ok = r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
  } else {
    DATA_BLOB in{DWORD(secret.size()), reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()))};
    DATA_BLOB out{0, nullptr};
    // Machine scope: the service account and the administrator's tools
    // both read it.
    ok = CryptProtectData(&in, L"Z4Tool", nullptr, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN | CRYPTPROTECT_LOCAL_MACHINE, &out) != FALSE;
    if (ok) {
      ok = RegSetValueExW(key, value, 0, REG_BINARY, out.pbData, out.cbData) == ERROR_SUCCESS;
      LocalFree(out.pbData);
    }
  }
  RegCloseKey(key);
  return ok;
}
