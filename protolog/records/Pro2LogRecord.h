#pragma once
// The protocol-log record, the log file header in its three versions and the
// measurement block behind a record of measured values. These are the bytes
// of a log file; the log file window, browser and automation objects read
// them too. Plain code.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct PRO2LOGREC {
  uint64_t time;  // FILETIME, UTC
  uint8_t kind;
  uint8_t groupBank;  // group (0..3) + 4 x bank (0..15)
  uint8_t part;       // 0..31
  uint8_t program;    // 0..7
  uint8_t code;       // message number for kinds 6, 7, 8 (text 21000 + code)
  uint8_t info;
  uint8_t reserved;
  uint8_t com;
};
static_assert(sizeof(PRO2LOGREC) == 16);
static_assert(offsetof(PRO2LOGREC, kind) == 8);
static_assert(offsetof(PRO2LOGREC, com) == 15);

constexpr size_t kPlcDataSize = 2048;
constexpr size_t kPartNumberSize = 15;

// The longest header; the shorter ones are its first 78 or 64 bytes.
struct PRO2LOGHEADER {
  char magic[8];
  char version[8];      // "%d.%d.%d.%d", terminated
  char deviceName[32];  // terminated, at most 31 characters
  uint8_t partNumber[kPartNumberSize];
  uint8_t com;
  uint32_t serial;    // 78- and 2126-byte headers
  uint16_t firmware;  // x 100
  uint64_t partTime;  // FILETIME of the begin of the part
  uint8_t plcData[kPlcDataSize];  // "PRO2LOG3" only
};
static_assert(sizeof(PRO2LOGHEADER) == 2126);
static_assert(offsetof(PRO2LOGHEADER, deviceName) == 16);
static_assert(offsetof(PRO2LOGHEADER, partNumber) == 48);
static_assert(offsetof(PRO2LOGHEADER, com) == 63);
static_assert(offsetof(PRO2LOGHEADER, serial) == 64);
static_assert(offsetof(PRO2LOGHEADER, firmware) == 68);
static_assert(offsetof(PRO2LOGHEADER, partTime) == 70);
static_assert(offsetof(PRO2LOGHEADER, plcData) == 78);

struct PRO2MEASUREBLOCK {
  uint32_t count;  // samples behind the block in a file
  uint16_t flags;  // measurement flag word of the part record
  uint8_t reserved[10];
  uint8_t record[256];  // the part record of the part being welded
};
static_assert(sizeof(PRO2MEASUREBLOCK) == 272);
static_assert(offsetof(PRO2MEASUREBLOCK, record) == 16);
#pragma pack(pop)

enum : uint8_t {
  kRecValues = 1,
  kRecSeamStart = 2,
  kRecRunning = 3,
  kRecProgramChange = 4,
  kRecSeamEnd = 5,
  kRecMachineAlarm = 6,
  kRecAlarm = 7,
  kRecState = 8,
  kRecPartBegin = 240,  // live lists only
  kRecPartEnd = 241,
  kRecLagging = 242,
};

// Codes of kind 7 that the system itself makes.
enum : uint8_t {
  kCodeNominalChanged = 41,
  kCodeFileCreation = 212,
};

// Codes of kind 8.
enum : uint8_t {
  kStateCut = 200,
  kStateEstablished = 201,
  kStateDisturbed = 202,
  kStateSyncStarted = 203,
  kStateSyncProgress = 204,
  kStateSyncDone = 205,
  kStateKeyLockOpen = 206,
  kStateNoLogging = 207,
  kStateWatchStarted = 208,
  kStateWatchStopped = 209,
  kStateFirmwareOld = 210,
  kStatePlcError = 211,
};
