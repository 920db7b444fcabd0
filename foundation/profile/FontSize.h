#pragma once
// The display font size (tenths of a point) with its rate limit: a change
// within 301 ms of the last accepted one is ignored.
#include <windows.h>

#include "foundation/profile/Profile.h"

namespace z4 {

class CFontSizeSetting {
 public:
  CFontSizeSetting(CProfile& profile, DWORD startTime) : m_profile(profile), m_last(startTime) {}

  int Get() const { return m_size; }
  // Keeps the value as given and writes it to the profile.
  void Set(int size);
  // Reads the stored value without limits (the limits apply to changes).
  void Load();
  // TRUE when the size changed (the caller then tells every window).
  bool Change(int delta, DWORD now);

 private:
  CProfile& m_profile;
  int m_size = 0;
  DWORD m_last;
};

}  // namespace z4
