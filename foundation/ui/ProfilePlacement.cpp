/*
 * Adapts the user's profile to the interface that placement uses, turning a failed read into an
 * empty vector and false.
 */
#include "foundation/ui/ProfilePlacement.h"

bool CProfilePlacementStore::GetProfileBinary(LPCWSTR section, LPCWSTR entry, std::vector<BYTE>& out) {
  LPBYTE data = nullptr;
  UINT bytes = 0;
  out.clear();
  if (!m_profile.GetBinary(section, entry, &data, &bytes)) return false;
  out.assign(data, data + bytes);
  // GetBinary hands over an array, which is released here once copied.
  delete[] data;
  return true;
}

bool CProfilePlacementStore::WriteProfileBinary(LPCWSTR section, LPCWSTR entry, const BYTE* data, UINT size) {
  return m_profile.WriteBinary(section, entry, data, size) != FALSE;
}
