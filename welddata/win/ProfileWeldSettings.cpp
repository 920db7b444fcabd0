#include "welddata/win/ProfileWeldSettings.h"

#include <windows.h>
#include <wincrypt.h>

#include "foundation/texts/Texts.h"

namespace {

// The password in force; false when a stored value cannot be read back (a
// damaged setting then grants nothing rather than falling back to the
// default).
bool PasswordInForce(const z4::CProfile& profile, std::wstring& out) {
  out = weldprofile::kDefaultServicePassword;
  LPBYTE data = nullptr;
  UINT bytes = 0;
  if (!profile.GetBinary(weldprofile::kSection, weldprofile::kServicePassword, &data, &bytes)) return true;
  DATA_BLOB in{bytes, data}, plain{0, nullptr};
  bool ok = CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain) != FALSE;
  delete[] data;
  if (!ok) {
    out.clear();
    return false;
  }
  out.assign(reinterpret_cast<const wchar_t*>(plain.pbData), plain.cbData / sizeof(wchar_t));
  SecureZeroMemory(plain.pbData, plain.cbData);
  LocalFree(plain.pbData);
  return true;
}

}  // namespace

bool CProfileWeldSettings::MetricUnits() const {
  // Without a setting the user's locale decides ("0" metric, "1" U.S.).
  wchar_t measure[4] = L"0";
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, 4);
  return m_profile.GetInt(weldprofile::kSection, z4::profile::kUseMetricMeasures, measure[0] != L'1') != 0;
}

bool CProfileWeldSettings::UseGroups() const {
  return m_profile.GetInt(weldprofile::kSection, z4::profile::kUseGroups, 1) != 0;
}

bool CProfileWeldSettings::ReadOnlyMode() const { return IsReadOnlyMode() != FALSE; }

bool CProfileWeldSettings::CheckServicePassword(const std::wstring& entered) const {
  std::wstring password;
  bool ok = PasswordInForce(m_profile, password) && !password.empty() && PasswordsEqual(entered, password);
  if (!password.empty()) SecureZeroMemory(&password[0], password.size() * sizeof(wchar_t));
  return ok;
}

bool CProfileWeldSettings::SetServicePassword(z4::CProfile& profile, const std::wstring& password) {
  if (password.empty())
    return profile.WriteString(weldprofile::kSection, weldprofile::kServicePassword, nullptr) != FALSE;
  DATA_BLOB in{DWORD(password.size() * sizeof(wchar_t)),
               reinterpret_cast<BYTE*>(const_cast<wchar_t*>(password.data()))};
  DATA_BLOB out{0, nullptr};
  if (!CryptProtectData(&in, L"Z4Tool", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
  bool ok = profile.WriteBinary(weldprofile::kSection, weldprofile::kServicePassword, out.pbData, out.cbData) != FALSE;
  LocalFree(out.pbData);
  return ok;
}
