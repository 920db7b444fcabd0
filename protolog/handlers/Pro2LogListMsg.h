#pragma once
// A line of a live log list, as log workers keep them in their rings and the
// switch sends them to live log windows; the list's name and its end.
// Plain code.
#include <cstddef>
#include <cstdint>

#include "devicelink/protocol/Pro2Source.h"
#include "protolog/records/Pro2LogRecord.h"

#pragma pack(push, 1)
struct PRO2LOGLISTMSG {
  PRO2SOURCEID source;
  PRO2LOGREC record;
  uint8_t partName[20];  // kind 1: part record bytes 176..195
  uint32_t count;        // kind 1: samples; kind 242: messages waiting
  uint32_t extra;        // kind 1: low byte of the flag word; kind 242: age in ms
};
static_assert(sizeof(PRO2LOGLISTMSG) == 52);
static_assert(offsetof(PRO2LOGLISTMSG, record) == 8);
static_assert(offsetof(PRO2LOGLISTMSG, partName) == 24);
static_assert(offsetof(PRO2LOGLISTMSG, count) == 44);
static_assert(offsetof(PRO2LOGLISTMSG, extra) == 48);

struct PRO2LOGLISTNAME {
  PRO2SOURCEID source;
  char deviceName[32];
};
static_assert(sizeof(PRO2LOGLISTNAME) == 40);
#pragma pack(pop)

// Where a handler's live lines go: the ring of its log worker.
class IPro2LogListSink {
 public:
  virtual ~IPro2LogListSink() = default;
  virtual void AddLogListMessage(const PRO2LOGLISTMSG& line) = 0;
};
