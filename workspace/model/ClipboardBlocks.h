#pragma once
// The bytes of the workspace's two clipboard formats: one machine as its
// whole memory image, one part as its 256 welding bytes. A block on the
// clipboard may come from any program, so it is checked against its
// format's size before a byte of it is used. Plain code.
#include <cstddef>
#include <cstdint>

#include "workspace/model/MachineImage.h"
#include "workspace/model/Records.h"

namespace clipblock {
// The registered name of the machine format (the part format's name is the
// welding data sheet's, which registers it too).
constexpr const wchar_t* kMachineFormatName = L"Z4TOOL_Z4X_CLIPBOARD_FORMAT";
constexpr size_t kMachineSize = machineimage::kSize;
constexpr size_t kPartSize = sizeof(WeldDataRecord);

// The pasted machine's image (kMachineSize bytes) out of a block of size
// bytes, with the identification it was copied with; false for a short block.
bool TakeMachine(const uint8_t* block, size_t size, uint8_t* image);
// The pasted part as a record of no place yet (no undo buffer, index 0);
// false for a short block.
bool TakePart(const uint8_t* block, size_t size, PartRecord& out);
// A pasted image that replaces a machine keeps that machine's identity: its
// address, network identity (MAC, IPv4 address, UDP port), model and the
// firmware generation its data version stands for.
void TakeIdentity(uint8_t* image, const DeviceRecord& target);
// The machine's network identity (MAC, IPv4 address, UDP port) into an image.
void KeepNetworkIdentity(uint8_t* image, const DeviceSettingsBlock& settings);
// The firmware byte of the identification block for a data version.
uint8_t FirmwareByteOf(uint16_t dataVersion);
}  // namespace clipblock
