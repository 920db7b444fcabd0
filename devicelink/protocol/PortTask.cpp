/*
 * Keeps a fixed table of priority, timeout and record size per task code and looks a code up in
 * it.
 */
#include "devicelink/protocol/PortTask.h"

namespace porttask {

namespace {
constexpr TaskKind kKinds[] = {
    {kInitCom, 255, 6000, kHeaderSize},
    {kReceiveDevice, 32, 6000, kHeaderSize + kDeviceImageSize},
    {kSendDevice, 33, 6000, kHeaderSize + kDeviceImageSize},
    {kSendDirectory, 63, 6000, kHeaderSize + kDirectorySize},
    {kReceivePart, 64, 6000, kHeaderSize + 3},
    {kSendPart, 65, 6000, kHeaderSize + 3},
    {kReceiveAlarms, 30, 6000, kHeaderSize + sizeof(AlarmArea)},
    {kMeasure, 240, kNoTimeout, kHeaderSize},
    {kWatch, 20, kNoTimeout, kWatchSize},
    {kEndWatch, 20, kNoTimeout, kWatchSize},
    {kSendDataFile, 255, 6000, kHeaderSize + kDataFileSize},
    {kSendOrbit, 255, 6000, kHeaderSize + 4},
    {kUpdateFirmware, 255, 6000, kHeaderSize + kFirmwareSize + kDataFileSize + 0x30004},
};
}  // namespace

const TaskKind* FindTaskKind(uint16_t code) {
  // kUnlock and kOwnerRead have no row and give null. A found pointer refers to the static table,
  // so it stays valid and must not be freed.
  for (const TaskKind& k : kKinds)
    if (k.code == code) return &k;
  return nullptr;
}

}  // namespace porttask
