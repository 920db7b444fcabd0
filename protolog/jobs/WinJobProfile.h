/*
 * Lets the jobs read and write their settings through an interface while the values sit in the
 * program's profile. The class adds no state or locking of its own and only translates argument
 * types.
 */
#pragma once
// The jobs' profile: the program's INI profile (values UTF-8).
#include "foundation/profile/Profile.h"
#include "protolog/jobs/Pro2LogJobEnv.h"

class CWinJobProfile : public IPro2LogJobProfile {
 public:
  explicit CWinJobProfile(z4::CProfile* profile) : m_profile(profile) {}
  std::wstring GetString(const std::wstring& section, const std::wstring& key,
                         const std::wstring& def) override;
  void WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) override;
  int GetInt(const std::wstring& section, const std::wstring& key, int def) override;
  void WriteInt(const std::wstring& section, const std::wstring& key, int value) override;
  bool GetBinary(const std::wstring& section, const std::wstring& key, std::vector<uint8_t>& out) override;
  void WriteBinary(const std::wstring& section, const std::wstring& key,
                   const std::vector<uint8_t>& value) override;
  void DeleteKey(const std::wstring& section, const std::wstring& key) override;
  void DeleteSection(const std::wstring& section) override;

 private:
  // Not owned: the destructor leaves it alone, so the profile must outlive this object. It is used
  // without a null check.
  z4::CProfile* m_profile;
};
