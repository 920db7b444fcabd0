/*
 * Passes the jobs' profile calls on to the program's profile object, turning wide strings into C
 * strings and byte vectors into pointer and length. Nothing is cached here, so each call goes
 * straight to the profile.
 */
#include "protolog/jobs/WinJobProfile.h"

std::wstring CWinJobProfile::GetString(const std::wstring& section, const std::wstring& key,
                                       const std::wstring& def) {
  return m_profile->GetString(section.c_str(), key.c_str(), def.c_str());
}

void CWinJobProfile::WriteString(const std::wstring& section, const std::wstring& key,
                                 const std::wstring& value) {
  m_profile->WriteString(section.c_str(), key.c_str(), value.c_str());
}

int CWinJobProfile::GetInt(const std::wstring& section, const std::wstring& key, int def) {
  return m_profile->GetInt(section.c_str(), key.c_str(), def);
}

void CWinJobProfile::WriteInt(const std::wstring& section, const std::wstring& key, int value) {
  m_profile->WriteInt(section.c_str(), key.c_str(), value);
}

bool CWinJobProfile::GetBinary(const std::wstring& section, const std::wstring& key,
                               std::vector<uint8_t>& out) {
  LPBYTE data = nullptr;
  UINT bytes = 0;
  // A failed read leaves out as it was, so the caller's earlier content survives.
  if (!m_profile->GetBinary(section.c_str(), key.c_str(), &data, &bytes)) return false;
  out.assign(data, data + bytes);
  // The profile hands over a buffer made for this call; it is freed only after assign has copied
  // it.
  delete[] data;
  return true;
}

void CWinJobProfile::WriteBinary(const std::wstring& section, const std::wstring& key,
                                 const std::vector<uint8_t>& value) {
  m_profile->WriteBinary(section.c_str(), key.c_str(), value.data(), static_cast<UINT>(value.size()));
}

void CWinJobProfile::DeleteKey(const std::wstring& section, const std::wstring& key) {
  // A null value, unlike an empty string, removes the key.
  m_profile->WriteString(section.c_str(), key.c_str(), nullptr);
}

void CWinJobProfile::DeleteSection(const std::wstring& section) {
  // With the key null as well, the whole section goes.
  m_profile->WriteString(section.c_str(), nullptr, nullptr);
}
