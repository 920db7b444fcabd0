// The gas files and the older alarm and measurement files from any bytes.
#include "workspace/files/TableFiles.h"
#include "workspace/model/Gases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CWorkspaceModel model;
  model.BuildFixedShape();
  DefaultGasBlock block = BuiltinGasBlock();
  bool replaced;
  ParseDefaultGasFile(data, size, block, &replaced);
  AddDefaultGases(model, block);
  ReadGasTable(model, data, size - size % 9);
  WriteGasTable(model);
  ReadLegacyFile(model, data, size, LegacyKind::kAlarms);
  ReadLegacyFile(model, data, size, LegacyKind::kMeasures);
  AddGasesFromArray(model, data, size);
  return 0;
}
