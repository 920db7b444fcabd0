/*
 * Checks an entry against the password in force and stores a new one. Both work on one profile
 * value, which holds a CryptProtectData blob in the profile's binary form. Without a stored value
 * the built-in default counts. The protected bytes are the bare wchar_t characters with no
 * terminator, so the reader takes the length from the blob.
 */
#include "foundation/profile/UnlockPassword.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstring>

#include "foundation/profile/ProfileKeys.h"

namespace z4 {
namespace {

// The password in force into the buffer; false when a stored value cannot
// be read back (then nothing unlocks: a damaged setting never falls back to
// the default).
bool PasswordInForce(const CProfile& profile, std::wstring& out) {
  out = profile::kDefaultUnlockPassword;
  LPBYTE data = nullptr;
  UINT bytes = 0;
  if (!profile.GetBinary(profile::kMainWindow, profile::kReadOnlyPassword, &data, &bytes))
    return true;
  DATA_BLOB in{bytes, data}, plain{0, nullptr};
  // With the user interface forbidden the call fails instead of opening a prompt.
  bool ok = CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                               &plain) != FALSE;
  delete[] data;
  if (!ok) return false;
  out.assign(reinterpret_cast<const wchar_t*>(plain.pbData), plain.cbData / sizeof(wchar_t));
  // The system allocated this plain copy; it is wiped before LocalFree gives the memory back.
  SecureZeroMemory(plain.pbData, plain.cbData);
  LocalFree(plain.pbData);
  return true;
}

}  // namespace

bool CheckUnlockPassword(const CProfile& profile, const wchar_t* entry) {
  if (!entry) return false;
  std::wstring password;
  // The test for an empty password keeps an empty entry from matching a stored blob of no
  // characters.
  bool ok = PasswordInForce(profile, password) && !password.empty() && password == entry;
  if (!password.empty()) SecureZeroMemory(&password[0], password.size() * sizeof(wchar_t));
  return ok;
}

bool SetUnlockPassword(CProfile& profile, const wchar_t* password) {
  // Deleting the key is what brings the default back, since GetBinary then finds nothing.
  if (!password || !*password)
    return profile.WriteString(profile::kMainWindow, profile::kReadOnlyPassword, nullptr) != FALSE;
  DATA_BLOB in{DWORD(wcslen(password) * sizeof(wchar_t)),
               reinterpret_cast<BYTE*>(const_cast<wchar_t*>(password))};
  DATA_BLOB out{0, nullptr};
  if (!CryptProtectData(&in, L"Z4Tool", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return false;
  bool ok = profile.WriteBinary(profile::kMainWindow, profile::kReadOnlyPassword, out.pbData,
                                out.cbData) != FALSE;
  LocalFree(out.pbData);
  return ok;
}

}  // namespace z4
