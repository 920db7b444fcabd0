// Backup archives from outside (the restore's file dialog): any bytes.
#include "workspace/files/BackupImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  backupimage::ImageFromArchive(data, size, "W.E.B.T hat nie Zx7 Format");
  return 0;
}
