/*
 * Answers the sheet's questions about units, groups and read-only mode, and checks and stores the
 * service password. MetricUnits and UseGroups both go through Current, which holds m_lock while it
 * compares a new stamp of the profile file with the last one. The password is not kept in the
 * object: it is fetched for each check and wiped afterwards.
 */
#include "welddata/win/ProfileWeldSettings.h"

#include <cstring>

#include "foundation/profile/MachineSecret.h"
#include "foundation/texts/Texts.h"

namespace {

std::wstring FromAnsi(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), &out[0], n);
  return out;
}

template <typename Text>
void Wipe(Text& text) {
  // The size is in bytes, so wide texts are covered too, and zeroing comes first because clear()
  // sets the size to 0.
  if (!text.empty()) SecureZeroMemory(&text[0], text.size() * sizeof(text[0]));
  text.clear();
}

}  // namespace

std::string GetServicePassword() {
  std::string password;
  // Only an unset value gives the default; one that fails to read must not bring the default back
  // into force.
  if (ReadMachineSecret(weldprofile::kServicePasswordValue, password) == MachineSecretState::kUnset)
    return weldprofile::kDefaultServicePassword;
  return password;
}

bool SetServicePassword(const std::string& password) {
  // Counted in bytes: six pass, seven are refused before anything is written.
  if (password.size() > weldprofile::kLongestServicePassword) return false;
  std::string capitals = password;
  if (!capitals.empty()) CharUpperBuffA(&capitals[0], DWORD(capitals.size()));
  const bool written =
      WriteMachineSecret(weldprofile::kServicePasswordValue, capitals, weldprofile::kDefaultServicePassword);
  Wipe(capitals);
  return written;
}

bool CProfileWeldSettings::FileStamp::operator==(const FileStamp& o) const {
  // A missing file keeps zero times and sizes, so two stamps of the same missing path are equal
  // and the values read then stay in use.
  return path == o.path && exists == o.exists && CompareFileTime(&created, &o.created) == 0 &&
         CompareFileTime(&written, &o.written) == 0 && sizeLow == o.sizeLow && sizeHigh == o.sizeHigh;
}

CProfileWeldSettings::FileStamp CProfileWeldSettings::StampOf(const std::wstring& path) {
  FileStamp stamp;
  stamp.path = path;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!path.empty() && GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    stamp.exists = true;
    stamp.created = data.ftCreationTime;
    stamp.written = data.ftLastWriteTime;
    stamp.sizeLow = data.nFileSizeLow;
    stamp.sizeHigh = data.nFileSizeHigh;
  }
  return stamp;
}

CProfileWeldSettings::Values CProfileWeldSettings::Current() const {
  std::lock_guard<std::mutex> guard(m_lock);
  // Stamped before the values are read: a write in between leaves the older stamp, and the next
  // call reads again.
  FileStamp now = StampOf(m_profile.Path());
  if (m_read && now == m_stamp) return m_values;
  // Without a setting the user's locale decides ("0" metric, "1" U.S.).
  wchar_t measure[4] = L"0";
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, 4);
  m_values.metric =
      m_profile.GetInt(weldprofile::kSection, z4::profile::kUseMetricMeasures, measure[0] != L'1') != 0;
  m_values.useGroups = m_profile.GetInt(weldprofile::kSection, z4::profile::kUseGroups, 1) != 0;
  m_stamp = std::move(now);
  m_read = true;
  return m_values;
}

void CProfileWeldSettings::Refresh() const {
  std::lock_guard<std::mutex> guard(m_lock);
  m_read = false;
}

bool CProfileWeldSettings::MetricUnits() const {
  return Current().metric;
}

bool CProfileWeldSettings::UseGroups() const {
  return Current().useGroups;
}

bool CProfileWeldSettings::ReadOnlyMode() const {
  return IsReadOnlyMode() != FALSE;
}

bool CProfileWeldSettings::CheckServicePassword(const std::wstring& entered) const {
  std::string stored = GetServicePassword();
  std::wstring password = FromAnsi(stored);
  // An empty password is refused before the comparison, so an empty entry cannot match a stored
  // one that failed to read.
  const bool ok = !password.empty() && PasswordsEqual(entered, password);
  Wipe(stored);
  Wipe(password);
  return ok;
}
