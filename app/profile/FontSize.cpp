/*
 * Keeps the display font size, limits how often and how far it can change, and stores accepted
 * changes in the profile.
 */
#include "app/profile/FontSize.h"

#include "app/profile/ProfileKeys.h"

namespace z4 {

void CFontSizeSetting::Set(int size) {
  size_ = size;
  profile_.WriteInt(profile::kMainWindow, profile::kFontSize, size);
}

void CFontSizeSetting::Load() {
  size_ = profile_.GetInt(profile::kMainWindow, profile::kFontSize, profile::kDefaultFontSize);
}

bool CFontSizeSetting::Change(int delta, DWORD now) {
  // Unsigned subtraction stays correct when the tick count wraps: last 0xFFFFFF9C and now 100 are
  // 200 ms apart.
  if (now - last_ < 301) return false;
  // Restarts the interval even when the size already stands at its limit.
  last_ = now;
  int wanted = size_ + delta;
  if (wanted < profile::kMinFontSize) wanted = profile::kMinFontSize;
  if (wanted > profile::kMaxFontSize) wanted = profile::kMaxFontSize;
  if (wanted == size_) return false;
  Set(wanted);
  return true;
}

}  // namespace z4
