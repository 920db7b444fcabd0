// Firmware updates from outside: any bytes, as archives and as firmware images.
#include "workspace/files/DataFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  datafiles::ReadFirmware(data, size, "firmware password", size & 1, true);
  datafiles::ReadFirmwareFields(data, size);
  return 0;
}
