#pragma once
// Window placements kept in the user's profile, in the profile's own form of
// binary values (two letters per byte).
#include "foundation/profile/Profile.h"
#include "foundation/ui/Placement.h"

class CProfilePlacementStore : public IPlacementProfile {
 public:
  explicit CProfilePlacementStore(z4::CProfile& profile) : m_profile(profile) {}
  bool GetProfileBinary(LPCWSTR section, LPCWSTR entry, std::vector<BYTE>& out) override;
  bool WriteProfileBinary(LPCWSTR section, LPCWSTR entry, const BYTE* data, UINT size) override;

 private:
  z4::CProfile& m_profile;
};
