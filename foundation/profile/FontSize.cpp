/*
 * Holds the font size and mirrors it into the profile; Change clamps a step and passes it to Set,
 * which saves it.
 */
#include "foundation/profile/FontSize.h"

#include "foundation/profile/ProfileKeys.h"

namespace z4 {

void CFontSizeSetting::Set(int size) {
  m_size = size;
  m_profile.WriteInt(profile::kMainWindow, profile::kFontSize, size);
}

void CFontSizeSetting::Load() {
  m_size = m_profile.GetInt(profile::kMainWindow, profile::kFontSize, profile::kDefaultFontSize);
}

bool CFontSizeSetting::Change(int delta, DWORD now) {
  if (now - m_last < 301) return false;
  // Updated before the clamp, so a step that ends at a limit without changing anything still
  // restarts the wait.
  m_last = now;
  int wanted = m_size + delta;
  if (wanted < profile::kMinFontSize) wanted = profile::kMinFontSize;
  if (wanted > profile::kMaxFontSize) wanted = profile::kMaxFontSize;
  if (wanted == m_size) return false;
  Set(wanted);
  return true;
}

}  // namespace z4
