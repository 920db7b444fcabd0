#pragma once
// The welding sheet's settings as the program keeps them: the units and the
// group display from the user's profile, read again only when the profile
// file changed or the settings-change message said so (Refresh), and the
// service password that guards operator level 2, a setting of this computer
// like the backup password (default "QJ"; a changed one is kept protected
// with CryptProtectData, never in clear, and is never logged or shown; an
// administrator sets it with "Z4Tool /SETPASSWORD SERVICE").
#include <windows.h>

#include <mutex>
#include <string>

#include "foundation/profile/Profile.h"
#include "foundation/profile/ProfileKeys.h"
#include "welddata/object/WeldSettings.h"

namespace weldprofile {
inline constexpr const wchar_t* kSection = z4::profile::kSetup;
// The value of the computer's settings that holds the service password.
inline constexpr wchar_t kServicePasswordValue[] = L"ServicePassword";
inline constexpr char kDefaultServicePassword[] = "QJ";
// The sheet's password prompt takes at most six characters, in capitals.
inline constexpr size_t kLongestServicePassword = 6;
}  // namespace weldprofile

// The service password in force: the computer's setting, else the default;
// empty when a stored one cannot be read back (nothing then opens level 2).
std::string GetServicePassword();
// An empty password returns to the default; the password is kept in
// capitals, as the prompt takes it. False when it is longer than the prompt
// takes or the setting could not be written (it needs administrator rights).
bool SetServicePassword(const std::string& password);

class CProfileWeldSettings : public IWeldSettings {
 public:
  explicit CProfileWeldSettings(const z4::CProfile& profile) : m_profile(profile) {}

  bool MetricUnits() const override;
  bool UseGroups() const override;
  bool ReadOnlyMode() const override;
  bool CheckServicePassword(const std::wstring& entered) const override;
  void Refresh() const override;

 private:
  struct Values {
    bool metric = true;
    bool useGroups = true;
  };
  // What the profile file looked like when it was read: a write replaces
  // the file, which changes its times.
  struct FileStamp {
    std::wstring path;
    bool exists = false;
    FILETIME created{}, written{};
    DWORD sizeLow = 0, sizeHigh = 0;
    bool operator==(const FileStamp& o) const;
  };
  static FileStamp StampOf(const std::wstring& path);
  // The values of the profile as it stands, read again only when its file
  // changed since or Refresh was called.
  Values Current() const;

  const z4::CProfile& m_profile;
  mutable std::mutex m_lock;  // the sheets of every thread ask one object
  mutable bool m_read = false;
  mutable FileStamp m_stamp;
  mutable Values m_values;
};
