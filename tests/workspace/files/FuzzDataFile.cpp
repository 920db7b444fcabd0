// V4o and V4ar data files from outside: any bytes, for each model that takes one.
#include "workspace/files/DataFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (uint32_t model : {54u, 55u, 56u})
    datafiles::ReadDataFile(data, size, model, 618, "v4ar data password");
  return 0;
}
