/*
 * Fills the last-access fields of a settings block and copies them to the creation fields, so a
 * new machine is stamped first and copied second.
 */
#include "workspace/model/DeviceStamp.h"

#include <algorithm>
#include <cstring>

namespace devicestamp {

void StampAccess(DeviceSettingsBlock& settings, const AccessStamp& stamp) {
  settings.accessedStamp = stamp.time;
  std::memset(settings.accessedBy, 0, sizeof(settings.accessedBy));
  // A name that fills the field has no terminating zero.
  std::memcpy(settings.accessedBy, stamp.user.data(),
              std::min(stamp.user.size(), sizeof(settings.accessedBy)));
  settings.accessedVersion = stamp.version;
}

void CopyAccessToCreation(DeviceSettingsBlock& settings) {
  settings.createdStamp = settings.accessedStamp;
  std::memcpy(settings.createdBy, settings.accessedBy, sizeof(settings.createdBy));
  settings.createdVersion = settings.accessedVersion;
}

}  // namespace devicestamp
