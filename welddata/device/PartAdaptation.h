#pragma once
// Adapts a welding parameter record to the firmware version and kind of the
// machine it is sent to, and tells whether the machine can take it at all.
// Plain code.
#include <cstdint>

namespace partadapt {
constexpr uint32_t kMaterialFromTable = 0x1;
constexpr uint32_t kGasFromTable = 0x2;
constexpr uint32_t kOldFormatChanged = 0x8;
constexpr uint32_t kNoMaterial = 0x100;
constexpr uint32_t kNoGasName = 0x200;
constexpr uint32_t kConverted = 0x404;
constexpr uint32_t kVersionZero = 0x800;
constexpr uint32_t kKindBytesChanged = 0x1000;
constexpr uint32_t kNeedsMaterialFirmware = 0x10000;  // error 22
constexpr uint32_t kNeedsProcessFirmware = 0x20000;   // error 11

// The device error code a result refuses the transfer with (22, 17 or 11),
// 0 when the record may be sent.
uint8_t RefusalError(uint32_t result);
}  // namespace partadapt

// Changes the 256-byte record in place; bank, page and slot name the part
// for its rebuilt text lines. kind is the device kind character.
uint32_t AdaptPartForDevice(uint8_t* record, unsigned version, int bank, int page, int slot,
                            uint32_t kind, bool useGroups);
