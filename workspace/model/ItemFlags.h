#pragma once
// The flags word of every workspace item: the type of the top item it lies
// under in bits 0-3, a kind field and attribute bits.
#include <cstdint>

namespace itemflags {
// Types (bits 0-3).
constexpr uint32_t kTypeMask = 0x0F;
constexpr uint32_t kRecycleBin = 1;
constexpr uint32_t kMaterialList = 2;
constexpr uint32_t kGasList = 3;
constexpr uint32_t kPartPool = 10;
constexpr uint32_t kDevicePool = 11;
constexpr uint32_t kActivityProtocol = 12;
constexpr uint32_t kSurveillanceLog = 13;
constexpr uint32_t kComputers = 14;
constexpr uint32_t kWorkplace = 15;

// Kinds (read together as flags & kKindMask).
constexpr uint32_t kKindMask = 0xFE00;
constexpr uint32_t kPartFolder = 0x00000200;
constexpr uint32_t kAlarmList = 0x00000400;
constexpr uint32_t kMeasureList = 0x00000800;
constexpr uint32_t kPart = 0x00001000;
constexpr uint32_t kGroup = 0x00002000;
constexpr uint32_t kDevice = 0x00004000;
constexpr uint32_t kDeviceFolder = 0x00008000;
constexpr uint32_t kDefaultGas = 0x00010000;
constexpr uint32_t kGasAlias = 0x00020000;
constexpr uint32_t kComPort = 0x00040000;
constexpr uint32_t kMaterial = 0x00080000;

// Attributes.
constexpr uint32_t kPreset = 0x00800000;      // read-only, never written back
constexpr uint32_t kNotCurrent = 0x01000000;  // never read, failed, or being moved
constexpr uint32_t kBusy = 0x02000000;        // a transfer runs for the item
constexpr uint32_t kMayCut = 0x08000000;
constexpr uint32_t kMayCopy = 0x10000000;
constexpr uint32_t kUserOwned = 0x20000000;   // may be renamed and deleted
constexpr uint32_t kTopItem = 0x40000000;
constexpr uint32_t kFixed = 0x80000000;

// Fixed items.
constexpr uint32_t kWorkplaceItem = 0x8000000F;
constexpr uint32_t kComputerItem = 0xC000000E;
constexpr uint32_t kSurveillanceTop = 0xC000000D;
constexpr uint32_t kActivityTop = 0xC000000C;
constexpr uint32_t kDevicePoolTop = 0xC000800B;
constexpr uint32_t kPartPoolTop = 0xC000020A;
constexpr uint32_t kMaterialTop = 0xC0000002;
constexpr uint32_t kGasTop = 0xC0000003;
constexpr uint32_t kRecycleTop = 0xC0000001;

inline uint32_t TypeOf(uint32_t flags) { return flags & kTypeMask; }
inline uint32_t KindOf(uint32_t flags) { return flags & kKindMask; }
}  // namespace itemflags
