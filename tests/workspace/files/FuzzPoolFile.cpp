// Pool files from outside (imports, dropped files): any bytes are read
// into a device pool and a part pool, which are then written again.
#include "workspace/files/PoolFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CWorkspaceModel model;
  model.BuildFixedShape();
  for (PoolKind kind : {PoolKind::kDevices, PoolKind::kParts}) {
    PoolReadOptions o;
    o.kind = kind;
    o.report = size % 2;
    ReadPool(model, 0, data, size, o);
    WritePool(model, 0, kind);
  }
  return 0;
}
