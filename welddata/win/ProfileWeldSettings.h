#pragma once
// The welding sheet's settings from the user's profile. The service password
// that guards operator level 2 defaults to "QJ"; a password the user sets is
// stored protected for his account (CryptProtectData), never in clear, and
// is never logged or shown.
#include <string>

#include "foundation/profile/Profile.h"
#include "foundation/profile/ProfileKeys.h"
#include "welddata/object/WeldSettings.h"

namespace weldprofile {
inline constexpr const wchar_t* kSection = z4::profile::kSetup;
inline constexpr wchar_t kServicePassword[] = L"Z4ServicePassword";  // protected binary
inline constexpr wchar_t kDefaultServicePassword[] = L"QJ";
}  // namespace weldprofile

class CProfileWeldSettings : public IWeldSettings {
 public:
  explicit CProfileWeldSettings(const z4::CProfile& profile) : m_profile(profile) {}

  bool MetricUnits() const override;
  bool UseGroups() const override;
  bool ReadOnlyMode() const override;
  bool CheckServicePassword(const std::wstring& entered) const override;

  // Stores a new service password protected; an empty one returns to the
  // default. False when it cannot be protected or written.
  static bool SetServicePassword(z4::CProfile& profile, const std::wstring& password);

 private:
  const z4::CProfile& m_profile;
};
