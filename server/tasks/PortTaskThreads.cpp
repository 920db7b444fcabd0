#include "server/tasks/PortTaskThreads.h"

#include "welddata/device/PartAdaptation.h"
#include "welddata/object/WeldSettings.h"
#include "welddata/record/RecordOps.h"

namespace {
bool UseGroups() { return WeldSettings().UseGroups(); }
}  // namespace

const DeviceRecordRules& WeldRecordRules() {
  static const DeviceRecordRules rules = [] {
    DeviceRecordRules r;
    r.syncRecordType = SyncRecordType;
    r.stampDataVersion = StampDataVersion;
    r.defaultGas = reinterpret_cast<const uint8_t*>(&BuiltinGasBlock());
    r.adaptPart = AdaptPartForDevice;
    r.refusalError = partadapt::RefusalError;
    r.useGroups = UseGroups;
    return r;
  }();
  return rules;
}

std::unique_ptr<Z4_COM_Thread> MakePortTaskThread(uint32_t ipv4, uint16_t port, uint32_t com) {
  return std::make_unique<Z4_COM_Thread>(ipv4, port, com, WeldRecordRules());
}
