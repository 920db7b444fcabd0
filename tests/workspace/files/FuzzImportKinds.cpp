// Files dropped on the workspace or chosen for import: any bytes are
// classified, and what is taken is read into the pools as the import does.
#include <cstring>

#include "workspace/files/ImportKinds.h"
#include "workspace/files/PoolFormat.h"
#include "workspace/model/Gases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool partPoolName : {false, true}) {
    importfile::Detected d = importfile::DetectImport(data, size, partPoolName);
    if (d.kind == importfile::Kind::kRefused) continue;
    CWorkspaceModel model;
    model.BuildFixedShape();
    if (d.kind == importfile::Kind::kGases) {
      AddGasesFromArray(model, d.data.data(), d.data.size());
    } else if (d.kind == importfile::Kind::kDevicePool || d.kind == importfile::Kind::kPartPool) {
      PoolReadOptions o;
      o.kind = d.kind == importfile::Kind::kDevicePool ? PoolKind::kDevices : PoolKind::kParts;
      o.report = true;
      ReadPool(model, 0, data, size, o);
    }
  }
  return 0;
}
