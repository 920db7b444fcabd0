#pragma once
// Remote command codes and the bodies that port, file and control packets
// carry. Plain code: no Windows header.
#include <cstddef>
#include <cstdint>

#include "devicelink/protocol/DevAddr.h"
#include "devicelink/protocol/Packet.h"

enum : uint32_t {
  RMTE_CMD_INIT_COM = 0x1001,
  RMTE_CMD_CLOSE_COM = 0x1002,
  RMTE_CMD_GETZ4STATE = 0x1004,
  RMTE_CMD_READZ4BLOCK = 0x1005,
  RMTE_CMD_WRITEZ4BLOCK = 0x1006,
  RMTE_CMD_ADDPRO2LOG = 0x1008,
  RMTE_CMD_REMOVEPRO2LOG = 0x1009,
  RMTE_CMD_PRO2LOGENABLED = 0x100A,
  RMTE_CMD_IS_PRO2LOGABLE = 0x100B,
  RMTE_CMD_WRITEZ4BLOCK1 = 0x100C,
  RMTE_CMD_READZ4BLOCK1 = 0x100D,
  // Reserved file commands: nothing sends them and servers ignore them.
  RMTE_CMD_CREATEFILE = 0x2002,
  RMTE_CMD_CLOSEHANDLE = 0x2003,
  RMTE_CMD_READFILE = 0x2004,
  RMTE_CMD_WRITEFILE = 0x2005,
  RMTE_CMD_SEEKFILE = 0x2006,
  RMTE_CMD_GETFILESIZE = 0x2007,
  RMTE_CMD_RENAME = 0x2008,
  RMTE_CMD_DELETE = 0x2009,
  RMTE_CMD_COPY = 0x200A,
  RMTE_CMD_REBOOT = 0x2021,
  RMTE_CMD_GET_VERSION = 0x2022,
  RMTE_CMD_GET_COMS = 0x2023,
  RMTE_CMD_BEEP = 0x2024,
};

#pragma pack(push, 1)

struct RMTE_INIT_COM {
  uint32_t code;
  uint32_t com;       // reply: 255 when the server takes the second block forms
  uint32_t handle;    // reply: the COM number when open, else 0xFFFFFFFF
  uint32_t portType;  // reply: the port type found, 0 = failed
  uint32_t portMode;  // request: the port type wanted
  uint32_t error;
};
static_assert(sizeof(RMTE_INIT_COM) == 24);

struct RMTE_CLOSE_COM {
  uint32_t code;
  uint32_t handle;
  uint32_t error;
};
static_assert(sizeof(RMTE_CLOSE_COM) == 12);

struct RMTE_GETZ4STATE {
  uint32_t code;
  uint32_t handle;
  Z4_DEV_ADDR addr;
  uint8_t state[14];
  uint8_t result;
  uint32_t error;
};
static_assert(sizeof(RMTE_GETZ4STATE) == 36);
static_assert(offsetof(RMTE_GETZ4STATE, state) == 17);
static_assert(offsetof(RMTE_GETZ4STATE, result) == 31);

// READZ4BLOCK, WRITEZ4BLOCK and their "1" forms.
struct RMTE_Z4BLOCK {
  uint32_t code;
  uint32_t handle;
  Z4_DEV_ADDR addr;
  uint8_t block[256];
  uint8_t result;
  uint32_t error;
};
static_assert(sizeof(RMTE_Z4BLOCK) == 278);
static_assert(offsetof(RMTE_Z4BLOCK, block) == 17);
static_assert(offsetof(RMTE_Z4BLOCK, result) == 273);
static_assert(offsetof(RMTE_Z4BLOCK, error) == 274);

// ADDPRO2LOG and REMOVEPRO2LOG.
struct RMTE_PRO2LOG {
  uint32_t code;
  uint32_t com;
  uint32_t result;
  uint32_t error;
};
static_assert(sizeof(RMTE_PRO2LOG) == 16);

struct RMTE_PRO2LOGENABLED {
  uint32_t code;
  uint32_t com;
  uint8_t logging;
  uint32_t error;
};
static_assert(sizeof(RMTE_PRO2LOGENABLED) == 13);

struct RMTE_IS_PRO2LOGABLE {
  uint32_t code;
  uint32_t com;
  uint8_t result;
  char name[260];
};
static_assert(sizeof(RMTE_IS_PRO2LOGABLE) == 269);

struct RMTE_GET_COMS {
  uint32_t code;
  uint8_t flags[100];  // per COM number 0..99; byte 0 always 3
};
static_assert(sizeof(RMTE_GET_COMS) == 104);
enum : uint8_t { kComFlagRs232 = 0x01, kComFlagExists = 0x02, kComFlagLogging = 0x04 };

struct RMTE_BEEP {
  uint32_t code;
};
static_assert(sizeof(RMTE_BEEP) == 4);

struct CONNECTPIPE_BODY {
  uint32_t a;
  uint32_t b;
  // The answer: 1 when the switch took the client. The request:
  // kShowsNotices when the client shows the server's notices (a tray).
  uint32_t accepted;
};
constexpr uint32_t kShowsNotices = 1;
static_assert(sizeof(CONNECTPIPE_BODY) == 12);

struct CONNECTCLIENT_BODY {
  char clientName[128];
  uint32_t kind;  // always 2
  uint32_t ipv4;
  uint16_t port;
  uint32_t accepted;
};
static_assert(sizeof(CONNECTCLIENT_BODY) == 142);
static_assert(offsetof(CONNECTCLIENT_BODY, accepted) == 138);

struct SERVER_INFO {
  char version[8];
  char computerName[128];
  char holderName[128];
  uint32_t flag;
  uint32_t ipv4;
  uint16_t port;
};
static_assert(sizeof(SERVER_INFO) == 274);
static_assert(offsetof(SERVER_INFO, flag) == 264);
static_assert(offsetof(SERVER_INFO, port) == 272);
constexpr size_t kServerInfoDatagramBody = 268;  // body of PACKET_ID_INFO

constexpr size_t kMaxServers = 200;
struct SERVER_LIST {
  uint16_t count;
  SERVER_INFO servers[kMaxServers];
  // Without another list: drops every entry whose IPv4 address and port an
  // earlier entry has. With one: drops from that list every entry that this
  // list holds. Records behind the count are zeroed (ServerList.cpp).
  void RemoveDuplicates(SERVER_LIST* other = nullptr);
};
static_assert(sizeof(SERVER_LIST) == 54802);

// Front of a 0x4000 fan-out body; the listeners and the message follow.
struct PRO2LOG_FANOUT {
  uint16_t com;
  uint32_t listenerCount;
  uint32_t messageLength;
};
static_assert(sizeof(PRO2LOG_FANOUT) == 10);

// The server's logging jobs (reply of PACKET_ID_PRO2LOGNAMES). While
// `locked` is set a client holds the log options and the jobs stay as they are.
constexpr size_t kMaxLogJobs = 99;
struct PRO2LOG_JOB {
  uint8_t loggingOn;
  char name[128];
};
struct PRO2LOG_NAMES {
  uint8_t locked;
  uint32_t count;  // may exceed kMaxLogJobs on the wire: readers clamp it
  PRO2LOG_JOB jobs[kMaxLogJobs];
};
static_assert(sizeof(PRO2LOG_JOB) == 129);
static_assert(sizeof(PRO2LOG_NAMES) == 12776);
static_assert(offsetof(PRO2LOG_NAMES, jobs) == 5);

#pragma pack(pop)

constexpr size_t kGetStateReplyLength = 5;
constexpr size_t kPro2LogNamesLength = sizeof(PRO2LOG_NAMES);

// The largest body the protocol defines (a SERVER_LIST). The packet reader
// refuses headers that announce more.
constexpr uint32_t kMaxPacketBody = sizeof(SERVER_LIST);

// The body length a port or file command must have; 0 for an unknown code.
size_t CommandBodyLength(uint32_t code);
