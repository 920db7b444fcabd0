/*
 * Resolves the generic bits of an access mask and finds the texts for the rights it holds.
 */
#include "server/access/AccessRights.h"

namespace rights {

uint32_t MapServerRights(uint32_t mask) {
  // Taken before the generic bits are cleared, which would lose it. 0x80000004 becomes 0x04;
  // generic all alone becomes 0xFFFF.
  const bool all = (mask & kGenericAll) != 0;
  mask &= ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll);
  if (all) mask |= kFullControl;
  return mask;
}

std::vector<uint16_t> RightNameIds(uint32_t mask) {
  std::vector<uint16_t> ids;
  for (const RightEntry& r : kServerRights)
    if (mask & r.mask) ids.push_back(r.nameId);
  return ids;
}

}  // namespace rights
