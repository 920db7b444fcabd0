#pragma once
// The port task record shared by the task thread and the workspace that
// posts tasks: a fixed 306-byte header and a data area per task code, the
// scan status of a port and the bodies of the messages 1824-1827. Plain code;
// window and event handles are kept as u32 (the program is 32-bit).
#include <cstddef>
#include <cstdint>

#include "devicelink/protocol/DevAddr.h"

#pragma pack(push, 1)
struct Z4_COM_TASK {
  uint32_t id;        // never 0
  uint32_t next;      // meaningless outside the queue
  uint8_t priority;   // larger runs first
  uint32_t timeout;   // ms as posted; in the worker's copy the deadline tick
  uint32_t event;     // completion event (HANDLE) or 0
  uint32_t window;    // notify window (HWND) or 0
  uint16_t code;      // Z4_TASK_CODE
  uint8_t success;
  uint8_t error;      // Z4_COM_ERROR
  uint32_t done;
  uint32_t taken;
  uint8_t network;
  uint8_t node;
  uint8_t channel;
  uint16_t version;   // device version from the identification block
  uint32_t kind;      // device kind
  uint32_t param1;
  uint32_t param2;
  uint8_t block[256];
};
static_assert(sizeof(Z4_COM_TASK) == 306);
static_assert(offsetof(Z4_COM_TASK, priority) == 8);
static_assert(offsetof(Z4_COM_TASK, timeout) == 9);
static_assert(offsetof(Z4_COM_TASK, code) == 21);
static_assert(offsetof(Z4_COM_TASK, error) == 24);
static_assert(offsetof(Z4_COM_TASK, done) == 25);
static_assert(offsetof(Z4_COM_TASK, taken) == 29);
static_assert(offsetof(Z4_COM_TASK, network) == 33);
static_assert(offsetof(Z4_COM_TASK, version) == 36);
static_assert(offsetof(Z4_COM_TASK, kind) == 38);
static_assert(offsetof(Z4_COM_TASK, param1) == 42);
static_assert(offsetof(Z4_COM_TASK, block) == 50);

struct AlarmEntry {
  uint64_t time;  // FILETIME (UTC)
  uint32_t code;
};
static_assert(sizeof(AlarmEntry) == 12);

// Data area of task 0x8006.
struct AlarmArea {
  uint32_t acknowledge;
  uint32_t count;  // 0-64
  AlarmEntry entries[64];
};
static_assert(sizeof(AlarmArea) == 776);

// Device state in the poll message layout: code, info, value, FILETIME.
struct DeviceStateRecord {
  uint8_t code;
  uint8_t info;
  uint32_t value;
  uint64_t time;
};
static_assert(sizeof(DeviceStateRecord) == 14);

// Data area of tasks 0x8008 / 0x8009; samples follow at the end.
struct WatchArea {
  DeviceStateRecord state;
  uint16_t index;          // current address index 0-511
  char mask[512];          // '0' / '1' per address index
  uint16_t versions[512];
  uint32_t kinds[512];
  char names[512][31];     // first byte 0 = no device known there
  uint8_t options[512];    // option byte last written to each device
  uint32_t lastPoll;
  uint32_t alarmCount;
  AlarmEntry alarms[64];
  uint8_t part[256];
  uint32_t sampleCount;
};
static_assert(sizeof(WatchArea) == 21326 - 306);

// Scan status of one port, also the body of message 1824.
struct Z4_COM_STATUS {
  uint32_t window;  // 0 = no scan
  uint32_t param;
  Z4_DEV_ADDR addr;
  uint8_t header[256];
  uint16_t version;
  uint32_t kind;
};
static_assert(sizeof(Z4_COM_STATUS) == 279);
static_assert(offsetof(Z4_COM_STATUS, header) == 17);
static_assert(offsetof(Z4_COM_STATUS, version) == 273);

// Body of message 1826; samples of 8 bytes follow.
struct MeasureRecordHead {
  uint64_t firstSample;  // FILETIME
  uint8_t part;
  uint8_t bank;
  uint8_t record[256];
  uint32_t count;
};
static_assert(sizeof(MeasureRecordHead) == 270);
#pragma pack(pop)

namespace porttask {

enum Code : uint16_t {
  kInitCom = 0x00FF,
  kReceiveDevice = 0x8000,
  kSendDevice = 0x8001,
  kSendDirectory = 0x8003,
  kReceivePart = 0x8004,
  kSendPart = 0x8005,
  kReceiveAlarms = 0x8006,
  kMeasure = 0x8007,
  kWatch = 0x8008,
  kEndWatch = 0x8009,
  kSendDataFile = 0x800A,
  kSendOrbit = 0x800B,
  kUpdateFirmware = 0x080D,
  // Questions of other threads to the thread that owns the port: the unlock
  // of its machine, one block read. Posted by the task thread's own askers
  // only.
  kUnlock = 0x80F0,
  kOwnerRead = 0x80F1,
};

constexpr uint32_t kHeaderSize = sizeof(Z4_COM_TASK);
constexpr uint32_t kDeviceImageSize = 524804;
constexpr uint32_t kImageIdentOffset = 524288;
constexpr uint32_t kImageExtraFlagOffset = 524544;
constexpr uint32_t kImageExtraOffset = 524548;
constexpr uint32_t kDirectorySize = 2 + 16 * 4 * 256;
constexpr uint32_t kWatchSize = 21334;
constexpr uint32_t kDataFileSize = 65536;
constexpr uint32_t kFirmwareSize = 0x20000;
constexpr uint32_t kOrbitBlocks = 8192;
constexpr uint32_t kNoTimeout = 0xFFFFFFFF;
constexpr uint32_t kStoredNoTimeout = 0x0FFFFFFF;

// Private window messages (WM_USER + 800 ...).
constexpr unsigned kMsgDeviceStatus = 1824;
constexpr unsigned kMsgDeviceData = 1825;
constexpr unsigned kMsgMeasureValues = 1826;
constexpr unsigned kMsgWatchData = 1827;
constexpr uint32_t kScanComplete = 0xFFFFFFFF;

struct TaskKind {
  uint16_t code;
  uint8_t priority;
  uint32_t timeout;
  uint32_t size;  // the whole record
};

// The posters' settings of every task code; null for a code never posted.
const TaskKind* FindTaskKind(uint16_t code);

// What the sender of a group directory (0x8003) changed against what the
// machine holds, in the posted header's block: the pages (bit 4 x bank +
// page) and, on them, the part entries (bit 31 x (4 x bank + page) + entry
// index). On a named page the task keeps the machine's bytes the sender did
// not change; the difference marks of a common page are the sender's. No
// page named: every page is written as posted. The finished task's block
// names the pages written.
struct DirectoryChanges {
  uint8_t pages[8];
  uint8_t entries[248];
  bool Page(unsigned page) const { return pages[page / 8] >> (page % 8) & 1; }
  bool Entry(unsigned page, unsigned index) const {
    const unsigned bit = page * 31 + index;
    return entries[bit / 8] >> (bit % 8) & 1;
  }
  void SetPage(unsigned page) { pages[page / 8] |= uint8_t(1 << (page % 8)); }
  void SetEntry(unsigned page, unsigned index) {
    const unsigned bit = page * 31 + index;
    entries[bit / 8] |= uint8_t(1 << (bit % 8));
  }
};
static_assert(sizeof(DirectoryChanges) == 256);

// Offset of block n of page g of bank b in a device image.
constexpr uint32_t ImageSlotOffset(int bank, int page, int slot) {
  return uint32_t(((bank * 4 + page) * 32 + slot) * 256);
}

}  // namespace porttask

static_assert(porttask::kHeaderSize + porttask::kDeviceImageSize == 525110);
static_assert(porttask::kHeaderSize + sizeof(AlarmArea) == 1082);
static_assert(porttask::kHeaderSize + sizeof(WatchArea) + 8 == porttask::kWatchSize);
static_assert(porttask::kHeaderSize + porttask::kDirectorySize == 16692);
