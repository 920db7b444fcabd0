#include "workspace/model/ClipboardBlocks.h"

#include <cstring>

using namespace machineimage;

namespace clipblock {
namespace {
// Identity bytes of the image: the address in the common directory page,
// the network identity on page 2 of bank 0.
constexpr size_t kAddress = 4;
constexpr size_t kMac = 2 * kGroupSize + 3;
constexpr size_t kIpv4 = kMac + 6;
constexpr size_t kUdpPort = kIpv4 + 4;
constexpr uint32_t kOneGroupModel = 52;
constexpr uint8_t kFourGroups = 3;
}  // namespace

bool TakeMachine(const uint8_t* block, size_t size, uint8_t* image) {
  if (!block || size < kMachineSize) return false;
  // The image keeps the identification it was built with: the machine's own.
  std::memcpy(image, block, kMachineSize);
  return true;
}

bool TakePart(const uint8_t* block, size_t size, PartRecord& out) {
  if (!block || size < kPartSize) return false;
  std::memset(&out, 0, sizeof(out));
  std::memcpy(out.record.bytes, block, kPartSize);
  return true;
}

uint8_t FirmwareByteOf(uint16_t dataVersion) {
  if (dataVersion < 500) return 0;
  if (dataVersion > 755) return 255;
  return uint8_t((dataVersion & 0xFF) + 12);
}

void KeepNetworkIdentity(uint8_t* image, const DeviceSettingsBlock& s) {
  std::memcpy(image + kMac, s.mac, 6);
  std::memcpy(image + kIpv4, s.ipv4, 4);
  image[kUdpPort] = uint8_t(s.udpPort >> 8);
  image[kUdpPort + 1] = uint8_t(s.udpPort);
}

void TakeIdentity(uint8_t* image, const DeviceRecord& target) {
  const DeviceSettingsBlock& s = target.settings;
  std::memcpy(image + kAddress, s.address, 3);
  KeepNetworkIdentity(image, s);
  image[kIdent + kIdentModel] = uint8_t(s.model);
  image[kIdent + kIdentFirmware] = FirmwareByteOf(s.dataVersion);
  image[kIdent + kIdentLastGroup] = s.model == kOneGroupModel ? 0 : kFourGroups;
}
}  // namespace clipblock
