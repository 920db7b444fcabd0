// Orbit data files from outside (the open dialog shows each one chosen): any bytes.
#include "workspace/files/DataFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  datafiles::ReadOrbitFile(data, size, "orbit data password for tests");
  return 0;
}
