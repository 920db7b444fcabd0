#pragma once
// The 256-byte welding parameter record and the small records that travel
// with it. All multi-byte numbers are little-endian; device texts are narrow,
// fixed-length and blank-padded.
#include <cstddef>
#include <cstdint>

constexpr int kRecordSize = 256;

// Record kinds beyond the welding processes 0-10.
enum : int {
  kKindDeviceSettings = 247,
  kKindMaterial = 249,
  kKindNone = 255,
};

// Named byte offsets of the record (the meaning of many bytes depends on the
// process; these are the ones the code refers to by name).
namespace Off {
constexpr int Gas = 0;
constexpr int MaterialNo = 1;
constexpr int Diameter = 11;
constexpr int Level = 12;
constexpr int IgnitionCurrent = 13;
constexpr int Process = 14;
constexpr int Mode = 15;
constexpr int WireFeed1 = 15;     // + program 1-7
constexpr int WireInSpeed = 23;
constexpr int Correction = 23;    // + program: voltage correction
constexpr int ProgramTime = 31;   // + program
constexpr int Switches39 = 39;
constexpr int NextProgram = 39;   // + program
constexpr int Release = 63;
constexpr int WindowWidth = 64;
constexpr int EndCrater = 71;
constexpr int GasQuantity = 79;
constexpr int Liftarc = 87;
constexpr int MotorMonitor = 96;
constexpr int OnLostArc = 111;
constexpr int TestAutoComp = 112;
constexpr int OnAutoCompLimit = 119;
constexpr int Options123 = 123;
constexpr int GasName = 128;
constexpr int MaterialName = 136;
constexpr int WireFeed2 = 143;    // + program
constexpr int MaterialValues = 151;
constexpr int MaterialType = 159;
constexpr int MaterialIndex = 164;
constexpr int MaterialFlags = 165;
constexpr int GasIndex = 166;
constexpr int Programs = 167;
constexpr int Options175 = 175;
constexpr int Line1 = 176;
constexpr int Line2 = 196;
constexpr int Line3 = 216;
constexpr int Line4 = 236;
}  // namespace Off

// Bits of byte 175.
enum : uint8_t {
  k175RobotSpeed = 1 << 0,
  k175DoubleWire = 1 << 1,
  k175LiftArc = 1 << 2,
  k175AutoChar = 1 << 3,
  k175Bit4 = 1 << 4,
  k175ProgramSlope = 1 << 5,
  k175FromDescriptor = 1 << 6,
  k175NewLayout = 1 << 7,
};
// Bits of byte 123.
enum : uint8_t {
  k123DpFast = 1 << 1,
  k123StartSlope = 1 << 2,
  k123Laser = 1 << 6,
  k123DoublePulse = 1 << 7,
};

constexpr uint8_t kMaterialNormal = 138;  // material type without curve parameters

#pragma pack(push, 1)
struct WeldDataRecord {
  uint8_t bytes[kRecordSize];
  uint8_t& operator[](size_t i) { return bytes[i]; }
  uint8_t operator[](size_t i) const { return bytes[i]; }
};
static_assert(sizeof(WeldDataRecord) == 256);

struct GasEntry {
  char name[8];
  uint8_t code;  // 0xFF for the TIG processes
};
static_assert(sizeof(GasEntry) == 9);

struct DefaultGasBlock {
  uint8_t codes[8];
  char names[9][8];
};
static_assert(sizeof(DefaultGasBlock) == 80);

struct MaterialDescriptor {
  char name[8];
  uint8_t normal[3];       // U0, UCharacteristic, ICharacteristic
  uint8_t pulse[3];        // the same for the pulse set
  uint8_t ignitionCurrent; // x 4 A
  uint8_t ignitionTime;    // / 10 ms
  uint8_t upSlope;
  uint8_t downSlope;
  uint8_t pulseCurrent;    // x 2 A
  uint8_t baseCurrent;     // x 2 A
  uint8_t pulseTime;       // / 10 ms
  uint8_t pulseVoltage;    // / 5 V
  uint8_t type;            // material type bits, 138 = normal material
  uint8_t frequencyOffset;
  uint16_t frequencySlope;
  uint8_t baseOffset1;
  uint8_t baseOffset2;
  uint8_t baseSlope1;
  uint8_t baseOffset;
  uint8_t baseSlope;
  uint8_t flags;           // bits 0-3 diameter code, 4-7 qualification
};
static_assert(sizeof(MaterialDescriptor) == 32);

// Two 10-character version fields at bytes 236-255 of a group's second block.
struct DataVersionStamp {
  char first[10];
  char second[10];
};
static_assert(sizeof(DataVersionStamp) == 20);
#pragma pack(pop)

// u32 date and time: bits 20-31 year, 16-19 month, 11-15 day, 6-10 hour,
// 0-5 minute.
struct PackedDateTime {
  uint32_t value = 0;
  int Year() const { return int(value >> 20); }
  int Month() const { return int((value >> 16) & 15); }
  int Day() const { return int((value >> 11) & 31); }
  int Hour() const { return int((value >> 6) & 31); }
  int Minute() const { return int(value & 63); }
  bool DateValid() const { return value && Day() && Month() >= 1 && Month() <= 12 && Year() >= 1900; }
  bool TimeValid() const { return value && Hour() < 24 && Minute() < 60; }
  static PackedDateTime Make(int y, int mo, int d, int h, int mi) {
    return {uint32_t(y) << 20 | uint32_t(mo & 15) << 16 | uint32_t(d & 31) << 11 |
            uint32_t(h & 31) << 6 | uint32_t(mi & 63)};
  }
};
static_assert(sizeof(PackedDateTime) == 4);

// The gas code list and the built-in gas table.
extern const uint8_t kGasCodes[8];
const DefaultGasBlock& BuiltinGasBlock();

inline uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void WriteU16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline bool IsTigProcess(int p) { return p == 3 || p == 6 || p == 7; }
inline bool IsPartKind(int kind) { return kind >= 0 && kind <= 10; }
