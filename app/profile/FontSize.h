#pragma once
// The display font size (tenths of a point) with its rate limit: a change
// within 301 ms of the last accepted one is ignored.
#include <windows.h>

#include "app/profile/Profile.h"

namespace z4 {

class CFontSizeSetting {
 public:
  CFontSizeSetting(CProfile& profile, DWORD startTime) : profile_(profile), last_(startTime) {}

  int Get() const { return size_; }
  // Keeps the value as given and writes it to the profile.
  void Set(int size);
  // Reads the stored value without limits (the limits apply to changes).
  void Load();
  // TRUE when the size changed (the caller then tells every window).
  bool Change(int delta, DWORD now);

 private:
  CProfile& profile_;
  int size_ = 0;
  DWORD last_;
};

}  // namespace z4
