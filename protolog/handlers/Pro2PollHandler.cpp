/*
 * Turns what the base handler accepts into short queued messages that a reader on another thread
 * drains by polling. Each message override calls the base first and queues only if that succeeded.
 * Measured values do not fit a message, so their record waits in m_records and the message carries
 * its key. The reader looks at the first message, fetches its record if it has one, then removes
 * the message, which frees the record. m_queueLock guards queue, records, keys and options; device
 * name and running samples are read under the worker's lock instead.
 */
#include "protolog/handlers/Pro2PollHandler.h"

#include <cstring>

namespace {
uint64_t U64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The poll kind of a link status; -1 for statuses that make none.
int PollKindOf(uint32_t status) {
  switch (status) {
    case kStatusCut:
    case kStatusDisturbed: return 0;
    case kStatusEstablished: return 1;
    case kStatusSyncStarted: return 6;
    case kStatusSyncDone: return 8;
    case kStatusKeyLockOpen: return 9;
    case kStatusNoLogging: return 10;
    case kStatusFirmwareOld: return 11;
  }
  // Started, stopped and sync progress end here: the base records them, but nothing is queued.
  return -1;
}
}  // namespace

CPro2LogPollHandler::~CPro2LogPollHandler() {
  // Close must run here: from the base destructor it would no longer reach this class's Reset,
  // which frees the waiting records.
  Close();
  std::lock_guard<std::mutex> guard(m_queueLock);
  for (auto& [key, record] : m_records) FreeMeasureRecord(record);
}

bool CPro2LogPollHandler::InitEx(uint32_t ipv4, uint16_t port, uint8_t com, uint8_t options) {
  if (!Init(ipv4, port, com)) return false;
  SetWatchOptions(options);
  return true;
}

void CPro2LogPollHandler::Queue(uint8_t kind, uint8_t info, uint32_t value, uint64_t time) {
  std::lock_guard<std::mutex> guard(m_queueLock);
  m_queue.push_back(PRO2POLLMSG{kind, info, value, time});
}

bool CPro2LogPollHandler::OnStatus(const uint8_t* m, size_t n) {
  if (!CPro2LogHandler::OnStatus(m, n)) return false;
  const int kind = PollKindOf(U32(m + 1));
  if (kind >= 0) Queue(uint8_t(kind), 0, 0, U64(m + 9));
  return true;
}

bool CPro2LogPollHandler::OnEvent(const uint8_t* m, size_t n) {
  if (!CPro2LogHandler::OnEvent(m, n)) return false;
  uint8_t options;
  {
    // Options are copied in a short scope because Queue locks the same non-recursive mutex;
    // calling it with the lock held would deadlock.
    std::lock_guard<std::mutex> guard(m_queueLock);
    options = m_options;
  }
  // The base has just filled m_record, so its kind tells what the event became. Without
  // kWatchEvents only type 7 events, which become alarm or state records, pass.
  if (!(options & kWatchEvents) && m_record.kind != kRecAlarm && m_record.kind != kRecState)
    return true;
  const uint8_t part = m[1] & 31, group = m[1] >> 5, program = m[2] & 7, bank = m[2] >> 4;
  const uint8_t type = m[3], info = m[4];
  // Group takes bits 0 to 1, program less one bits 2 to 4, type bits 5 to 7. Group 2, program 3,
  // type 5 gives 2 + 8 + 160 = 170; program 0 wraps to 7.
  const uint8_t packed = uint8_t((group & 3) | ((program - 1) & 7) << 2 | (type & 7) << 5);
  // The part is in the kind, 192 to 223. The value holds the info in its low byte and the bank
  // above it: info 1, bank 3 gives 0x301.
  Queue(uint8_t(192 + part), packed, uint32_t(info) | uint32_t(bank & 15) << 8, U64(m + 5));
  return true;
}

bool CPro2LogPollHandler::OnErrorFlags(const uint8_t* m, size_t n) {
  if (!CPro2LogHandler::OnErrorFlags(m, n)) return false;
  uint8_t options;
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    options = m_options;
  }
  // The value takes message bytes 1 to 4, so the flag word sits in its upper half above the two
  // part and program bytes.
  if (options & kWatchAlarmFlags)
    Queue(options & kWatchValues ? kPollAlarm : kPollAlarms, 0, U32(m + 1), U64(m + 5));
  return true;
}

bool CPro2LogPollHandler::EmitMeasureValues(uint64_t time, const Z4MESSWERT* samples,
                                            uint32_t count) {
  if (!CPro2LogHandler::EmitMeasureValues(time, samples, count)) return false;
  // Held to the end so that the record and its two messages appear together; hence the direct
  // push_back instead of Queue.
  std::lock_guard<std::mutex> guard(m_queueLock);
  if (!(m_options & kWatchValues)) return true;
  MeasureRecord* r = NewMeasureRecord(count);
  if (!r) return false;
  r->time = time;
  r->part = m_record.part;
  r->bank = m_record.groupBank;
  std::memcpy(r->record, m_block.record, 256);
  if (count) std::memcpy(r->samples, samples, size_t(count) * sizeof(Z4MESSWERT));
  const uint32_t key = m_nextKey++;
  // Key 0 is skipped when the counter wraps.
  if (m_nextKey == 0) m_nextKey = 1;
  m_records[key] = r;
  const uint8_t info = uint8_t(m_record.part * 4 + (m_record.groupBank & 3));
  // The count goes ahead of the values, so a reader learns the size first. Info packs part and
  // group: part 5, group 2 gives 22.
  m_queue.push_back(PRO2POLLMSG{kPollMeasureCount, info, count, time});
  m_queue.push_back(PRO2POLLMSG{kPollMeasureValues, 0, key, time});
  return true;
}

void CPro2LogPollHandler::Reset() {
  CPro2LogHandler::Reset();
  std::lock_guard<std::mutex> guard(m_queueLock);
  // Queue and records are emptied under one lock, so no message is left with the key of a freed
  // record.
  m_queue.clear();
  for (auto& [key, record] : m_records) FreeMeasureRecord(record);
  m_records.clear();
}

void CPro2LogPollHandler::SetWatchOptions(uint8_t options) {
  std::lock_guard<std::mutex> guard(m_queueLock);
  m_options = options;
}

bool CPro2LogPollHandler::HasMessages() {
  std::lock_guard<std::mutex> guard(m_queueLock);
  return !m_queue.empty();
}

size_t CPro2LogPollHandler::QueuedCount() {
  std::lock_guard<std::mutex> guard(m_queueLock);
  return m_queue.size();
}

const PRO2POLLMSG* CPro2LogPollHandler::GetFirstMessage() {
  std::lock_guard<std::mutex> guard(m_queueLock);
  // The pointer survives further queuing, since push_back on a deque keeps references valid. It
  // ends with RemoveFirstMessage or Reset.
  return m_queue.empty() ? nullptr : &m_queue.front();
}

void CPro2LogPollHandler::RemoveFirstMessage() {
  std::lock_guard<std::mutex> guard(m_queueLock);
  if (m_queue.empty()) return;
  const PRO2POLLMSG first = m_queue.front();
  m_queue.pop_front();
  if (first.kind != kPollMeasureValues) return;
  auto it = m_records.find(uint32_t(first.value));
  if (it == m_records.end()) return;
  FreeMeasureRecord(it->second);
  m_records.erase(it);
}

// The handler keeps ownership: the record is freed when its message is removed or the handler is
// reset.
const MeasureRecord* CPro2LogPollHandler::MeasureRecordOf(const PRO2POLLMSG& message) {
  if (message.kind != kPollMeasureValues) return nullptr;
  std::lock_guard<std::mutex> guard(m_queueLock);
  auto it = m_records.find(uint32_t(message.value));
  return it == m_records.end() ? nullptr : it->second;
}

// Asked from the server's request threads while the worker feeds the
// handler: both under the worker's dispatch lock.
bool CPro2LogPollHandler::GetDeviceName(char out[32]) {
  StateGuard guard(*this);
  CopyDeviceName(out);
  return true;
}

MeasureRecord* CPro2LogPollHandler::BuildMeasureRecord() {
  StateGuard guard(*this);
  return CollectedMeasureRecord();
}
