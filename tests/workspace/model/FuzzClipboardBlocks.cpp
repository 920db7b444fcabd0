// Clipboard blocks from any program: any bytes are taken as a machine and
// a part and, when taken, read as a machine.
#include <vector>

#include "welddata/record/GasTable.h"
#include "workspace/model/ClipboardBlocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(clipblock::kMachineSize);
  if (clipblock::TakeMachine(data, size, image.data())) {
    DeviceRecord record;
    ImageToRecord(record, image.data(), CurrentGasBlock());
    clipblock::TakeIdentity(image.data(), record);
  }
  PartRecord part;
  clipblock::TakePart(data, size, part);
  return 0;
}
