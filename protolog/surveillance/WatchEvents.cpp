/*
 * Decodes a watch task's report into log records. ReadWatchFindings checks the size, copies the
 * fixed part out of the bytes and bounds the counts, then has FillRecord translate the item once,
 * or once per entry when several alarms are reported. Part data and samples are not copied: the
 * results point into the caller's report, which must outlive them.
 */
#include "protolog/surveillance/WatchEvents.h"

#include <cstring>

#include "devicelink/protocol/PortTask.h"

namespace {

using namespace watchrec;

constexpr size_t kFixedSize = porttask::kHeaderSize + sizeof(WatchArea);
constexpr int kAddresses = 512;

// Text messages of the watch task's own states 0-11.
constexpr uint32_t kStateMessages[12] = {64105, 64106, 64107, 64108, 64109, 64112,
                                         21203, 21204, 21205, 21206, 21207, 21210};
// Seam and program events by event byte 1 / 32 (5 and 7 depend on byte 2).
constexpr uint32_t kSeamMessages[8] = {61602, 61604, 61605, 61606, 61607, 61608, 61603, 21041};

constexpr uint32_t kMsgAlarm = 61508, kMsgValues = 64111, kMsgNewPart = 61507;
constexpr uint32_t kMsgLastSeamEnded = 61620, kMsgKeyLockOpen = 21206;
constexpr uint16_t kNominalValuesEvent = 0x148;  // event number 41 in bits 3-10

// Fills the fields of one record by the item's kind; false for a kind that
// makes no record.
bool FillRecord(WATCHREC& r, const DeviceStateRecord& s, int index, uint8_t error, const AlarmEntry* alarm) {
  const uint8_t kind = s.code, byte1 = s.info, byte2 = uint8_t(s.value);
  if (kind <= 11) {
    r.flags = kText;
    r.message = kStateMessages[kind];
    // Outside kind 7 the address index gives the place: index 5 becomes group 2, part 1.
    r.group = kind == 7 ? byte2 : uint8_t(index / 2);
    r.part = uint8_t(index & 1);
    r.code = error;
  } else if (kind == 12) {
    // An empty record: name and time only.
  } else if (kind == 24 || kind == 25) {
    // The upper 16 bits are the alarm code, the low byte holds group * 32 + part: 0x00800045 gives
    // code 0x0080, group 2, part 5. Without an entry all three are 0 and the report's time stays.
    const uint32_t word = alarm ? alarm->code : 0;
    const uint16_t code = uint16_t(word >> 16);
    r.flags = (kind == 24 && (code & 0x80A1)) ? uint8_t(kAlarmCertain | kHasData) : kAlarmCertain;
    r.message = kMsgAlarm;
    r.group = uint8_t((word & 0xFF) / 32);
    r.part = uint8_t(word & 31);
    r.code = code;
    if (alarm) r.time = alarm->time;
  } else if (kind == 26) {
    r.flags = kHasData | kText;
    r.message = kMsgValues;
    r.group = byte1 & 3;
    r.part = byte1 / 4;
  } else if (kind >= 0x81 && kind <= 0x9F) {
    r.flags = kAlarmCertain;
    r.message = kMsgNewPart;
    r.group = byte1;
    r.part = uint8_t(kind - 0x80);
    r.code = 0x0200;
  } else if (kind >= 0xC0 && kind <= 0xDF) {
    // Byte 1 packs three fields: event in bits 5-7, program in bits 2-4, group in bits 0-1. 0xA9
    // is event 5, program 2, group 1. The event is at most 7, so it stays inside the table.
    const int which = byte1 / 32;
    r.flags = kEvent;
    r.message = kSeamMessages[which];
    if (which == 5 && byte2 == 1) r.message = kMsgLastSeamEnded;
    if (which == 7 && byte2 == 1) r.message = kMsgKeyLockOpen;
    r.group = byte1 & 3;
    r.part = uint8_t(kind - 0xC0);
    r.code = uint16_t((byte1 / 4) & 7);
    // Byte 2 becomes the event number in bits 3-10, above the program in bits 0-2.
    if (which == 6) r.code = uint16_t(r.code | (byte2 << 3));
    // The mask clears those bits of 3-10 that the constant leaves at 0, so the event number is
    // exactly 41 and the program survives.
    if (which == 7) r.code = uint16_t((r.code & 0xF94F) | kNominalValuesEvent);
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool ReadWatchFindings(const uint8_t* report, size_t size, WatchFindings& out) {
  out = WatchFindings{};
  // The output is already reset here, so a refused report leaves no old records or pointers
  // behind.
  if (!report || size < kFixedSize) return false;
  Z4_COM_TASK task;
  std::memcpy(&task, report, sizeof task);
  WatchArea area;
  std::memcpy(&area, report + porttask::kHeaderSize, sizeof area);
  const int index = area.index % kAddresses;
  out.part = report + porttask::kHeaderSize + offsetof(WatchArea, part);
  // The division counts whole samples only; a cut-off last one is left out.
  const uint64_t room = (size - kFixedSize) / kSampleSize;
  out.count = uint32_t(area.sampleCount > room ? room : area.sampleCount);
  out.samples = report + kFixedSize;

  const bool alarm = area.state.code == 24 || area.state.code == 25;
  const uint32_t alarms = area.alarmCount > 64 ? 64 : area.alarmCount;
  // An alarm item with a count of 0 still makes one pass, with no entry, and so one record.
  const uint32_t passes = alarm && alarms > 1 ? alarms : 1;
  for (uint32_t i = 0; i < passes; ++i) {
    WATCHREC r{};
    r.time = area.state.time;
    std::memcpy(r.name, area.names[index], sizeof r.name);
    if (!FillRecord(r, area.state, index, task.error, alarm && alarms ? &area.alarms[i] : nullptr))
      return true;
    out.records.push_back(r);
  }
  return true;
}
