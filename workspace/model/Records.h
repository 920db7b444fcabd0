#pragma once
// The payloads of workspace items, byte for byte. The settings block of a
// machine lies at byte 4 of its DeviceRecord; kSettingsInRecord names that
// shift once, so that "record byte" = "settings byte" + kSettingsInRecord.
#include <cstddef>
#include <cstdint>

#include "welddata/record/WeldRecord.h"

#pragma pack(push, 1)

// The 256-byte settings block of a machine (shown as sheet kind 247).
struct DeviceSettingsBlock {
  uint8_t head[3];            // 0-2, moved through the directory only
  uint8_t address[3];         // network, node, channel
  uint8_t byte6;
  uint32_t createdStamp;      // packed date and time
  uint32_t accessedStamp;
  char name[30];
  char factory[30];
  char department[30];
  char production[30];
  char machineId[30];
  char createdBy[30];
  char accessedBy[30];
  uint8_t extension[6];       // from the extension block of port modes 1, 5-7
  uint8_t reserved231[2];
  uint16_t createdVersion;
  uint16_t accessedVersion;   // version of the program that stamped "Last accessed"
  uint16_t dataVersion;
  uint8_t mac[6];
  uint8_t ipv4[4];
  uint16_t udpPort;
  uint32_t model;
  uint8_t byte255;
};
static_assert(sizeof(DeviceSettingsBlock) == 256);
static_assert(offsetof(DeviceSettingsBlock, address) == 3);
static_assert(offsetof(DeviceSettingsBlock, byte6) == 6);
static_assert(offsetof(DeviceSettingsBlock, createdStamp) == 7);
static_assert(offsetof(DeviceSettingsBlock, accessedStamp) == 11);
static_assert(offsetof(DeviceSettingsBlock, name) == 15);
static_assert(offsetof(DeviceSettingsBlock, factory) == 45);
static_assert(offsetof(DeviceSettingsBlock, department) == 75);
static_assert(offsetof(DeviceSettingsBlock, production) == 105);
static_assert(offsetof(DeviceSettingsBlock, machineId) == 135);
static_assert(offsetof(DeviceSettingsBlock, createdBy) == 165);
static_assert(offsetof(DeviceSettingsBlock, accessedBy) == 195);
static_assert(offsetof(DeviceSettingsBlock, extension) == 225);
static_assert(offsetof(DeviceSettingsBlock, createdVersion) == 233);
static_assert(offsetof(DeviceSettingsBlock, accessedVersion) == 235);
static_assert(offsetof(DeviceSettingsBlock, dataVersion) == 237);
static_assert(offsetof(DeviceSettingsBlock, mac) == 239);
static_assert(offsetof(DeviceSettingsBlock, ipv4) == 245);
static_assert(offsetof(DeviceSettingsBlock, udpPort) == 249);
static_assert(offsetof(DeviceSettingsBlock, model) == 251);
static_assert(offsetof(DeviceSettingsBlock, byte255) == 255);

constexpr size_t kMachineNameLength = 30;
constexpr unsigned kBanks = 16;
constexpr unsigned kGroupsPerBank = 4;
constexpr unsigned kPartsPerGroup = 31;
constexpr unsigned kGroupKeys = kBanks * kGroupsPerBank;

// A machine item's payload (2580 bytes).
struct DeviceRecord {
  uint32_t undo;                  // run-time handle of the undo buffer; never stored as a value
  DeviceSettingsBlock settings;
  uint32_t marks[kGroupKeys];     // per group key, bit n: part n differs from the companion
  uint8_t parts[kBanks][kGroupsPerBank][kPartsPerGroup];  // directory entry per part, bit 7 = used
  char lines[4][20];              // the machine's four display lines
};
constexpr size_t kSettingsInRecord = offsetof(DeviceRecord, settings);
static_assert(kSettingsInRecord == 4);
static_assert(sizeof(DeviceRecord) == 2580);
static_assert(offsetof(DeviceRecord, marks) == 260);
static_assert(offsetof(DeviceRecord, parts) == 516);
static_assert(offsetof(DeviceRecord, lines) == 2500);
// Record bytes the other rules name.
static_assert(kSettingsInRecord + offsetof(DeviceSettingsBlock, accessedVersion) == 239);
static_assert(kSettingsInRecord + offsetof(DeviceSettingsBlock, dataVersion) == 241);
static_assert(kSettingsInRecord + offsetof(DeviceSettingsBlock, model) == 255);
static_assert(kSettingsInRecord + offsetof(DeviceSettingsBlock, extension) == 229);

// A part item's payload (261 bytes).
struct PartRecord {
  uint32_t undo;
  WeldDataRecord record;
  uint8_t index;  // part number - 1 within its group
};
static_assert(sizeof(PartRecord) == 261);
static_assert(offsetof(PartRecord, record) == 4 && offsetof(PartRecord, index) == 260);

// A COM port item's payload (run-time only).
struct PortRecord {
  uint32_t ipv4;  // network byte order; 0xFFFFFFFF this computer
  uint16_t tcpPort;
  uint32_t com;
  uint32_t portType;
  uint8_t options;
  uint32_t thread;
};
static_assert(sizeof(PortRecord) == 19);
static_assert(offsetof(PortRecord, tcpPort) == 4 && offsetof(PortRecord, com) == 6 &&
              offsetof(PortRecord, portType) == 10 && offsetof(PortRecord, options) == 14 &&
              offsetof(PortRecord, thread) == 15);

// A computer item's payload (run-time only).
struct ComputerRecord {
  uint32_t ipv4;
  uint16_t tcpPort;
  uint32_t connected;
  char serverName[4096];
  uint8_t ports[100];  // bit 0 exists, bit 1 node shown, bit 2 logging
  uint32_t thread;
  uint32_t lastCheck;
};
static_assert(sizeof(ComputerRecord) == 4214);
static_assert(offsetof(ComputerRecord, connected) == 6 && offsetof(ComputerRecord, serverName) == 10 &&
              offsetof(ComputerRecord, ports) == 4106 && offsetof(ComputerRecord, thread) == 4206 &&
              offsetof(ComputerRecord, lastCheck) == 4210);

// Head of an alarm block and of a measure list.
struct ListHead {
  char name[30];
  uint32_t count;
};
static_assert(sizeof(ListHead) == 34 && offsetof(ListHead, count) == 30);

struct AlarmListEntry {
  uint32_t timeLow;
  uint32_t timeHigh;  // FILETIME
  uint8_t partGroup;  // part bits 0-4, group bits 5-7
  uint8_t program;    // bits 0-2
  uint16_t alarm;
};
static_assert(sizeof(AlarmListEntry) == 12 && offsetof(AlarmListEntry, partGroup) == 8 &&
              offsetof(AlarmListEntry, alarm) == 10);

#pragma pack(pop)

// One measure record: FILETIME, part, group key, the 256-byte part record,
// u32 sample count at 266, then 8 bytes per sample (room for one at least).
constexpr size_t kMeasureHead = 270;
constexpr size_t kMeasureCountOffset = 266;
constexpr size_t kMeasureSample = 8;
constexpr size_t kAlarmHead = sizeof(ListHead);
