/*
 * Gathers the weld record functions into one rule set and passes that same set to each port task
 * thread created here.
 */
#include "server/tasks/PortTaskThreads.h"

#include <cstring>

#include "welddata/device/PartAdaptation.h"
#include "welddata/object/WeldSettings.h"
#include "welddata/record/GasTable.h"
#include "welddata/record/RecordOps.h"

namespace {
bool UseGroups() { return WeldSettings().UseGroups(); }
// The program's table as it is when a task repairs what it read.
void DefaultGas(uint8_t out[80]) {
  const DefaultGasBlock gases = CurrentGasBlock();
  // The length comes from the block, which therefore must fit the caller's 80 bytes.
  std::memcpy(out, &gases, sizeof gases);
}
}  // namespace

const DeviceRecordRules& WeldRecordRules() {
  // Built on the first call, even when threads race for it; later calls return the same object.
  static const DeviceRecordRules rules = [] {
    DeviceRecordRules r;
    r.syncRecordType = SyncRecordType;
    r.stampDataVersion = StampDataVersion;
    r.defaultGas = DefaultGas;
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
