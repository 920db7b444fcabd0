#pragma once
// The access stamp a machine's settings block carries ("Last accessed"):
// when, by whom and with which program version it was last changed here.
#include <cstdint>
#include <string>

#include "workspace/model/Records.h"

namespace devicestamp {

struct AccessStamp {
  uint32_t time = 0;  // packed date and time
  std::string user;   // narrow Windows user name
  uint16_t version = 0;
};

// Writes the stamp into "Last accessed": the user name keeps at most the
// field's 30 bytes, the rest of the field is cleared.
void StampAccess(DeviceSettingsBlock& settings, const AccessStamp& stamp);
// A new machine was created by whoever last accessed it.
void CopyAccessToCreation(DeviceSettingsBlock& settings);

}  // namespace devicestamp
