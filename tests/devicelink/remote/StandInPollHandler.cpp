/*
 * Plays the part of protocol logging: tests fill a queue of poll messages and the port takes them
 * from the front. A seam queues two messages, the second with the key of a measurement record that
 * stays in a map until that message is removed. The provider's functions make, delete and check
 * handlers, while static counters and the set of live handlers show tests what the port did.
 */
#include "tests/devicelink/remote/StandInPollHandler.h"

#include <cstring>

StandInPollHandler* StandInPollHandler::last = nullptr;
int StandInPollHandler::made = 0;
int StandInPollHandler::removed = 0;
std::set<IPro2PollHandler*> StandInPollHandler::live;

StandInPollHandler::StandInPollHandler(uint32_t ipv4, uint16_t port, uint32_t com, uint8_t options)
    : m_ipv4(ipv4), m_com(com), m_port(port), m_options(options) {
  live.insert(this);
}

StandInPollHandler::~StandInPollHandler() {
  live.erase(this);
  if (last == this) last = nullptr;
  while (!m_queue.empty()) RemoveFirstMessage();
}

const PRO2POLLMSG* StandInPollHandler::GetFirstMessage() {
  return m_queue.empty() ? nullptr : &m_queue.front();
}

// A record lives as long as its message, so a pointer from MeasureRecordOf ends here.
void StandInPollHandler::RemoveFirstMessage() {
  if (m_queue.empty()) return;
  if (m_queue.front().kind == kPollMeasureValues) {
    auto it = m_records.find(m_queue.front().value);
    if (it != m_records.end()) {
      FreeMeasureRecord(it->second);
      m_records.erase(it);
    }
  }
  m_queue.pop_front();
}

const MeasureRecord* StandInPollHandler::MeasureRecordOf(const PRO2POLLMSG& message) {
  if (message.kind != kPollMeasureValues) return nullptr;
  auto it = m_records.find(message.value);
  return it == m_records.end() ? nullptr : it->second;
}

bool StandInPollHandler::GetDeviceName(char out[32]) {
  if (m_name.empty()) return false;
  std::memset(out, 0, 32);
  std::strncpy(out, m_name.c_str(), 31);
  return true;
}

// The caller must free this new record, whereas MeasureRecordOf lends one that the handler keeps.
MeasureRecord* StandInPollHandler::BuildMeasureRecord() {
  if (!m_collected) return nullptr;
  MeasureRecord* r = NewMeasureRecord(m_collected);
  r->part = 5;
  for (uint32_t s = 0; s < m_collected; ++s) r->samples[s].bytes[0] = uint8_t(s + 1);
  return r;
}

void StandInPollHandler::Queue(uint8_t kind, uint8_t info, uint32_t value, uint64_t time) {
  m_queue.push_back(PRO2POLLMSG{kind, info, value, time});
}

// stated and samples may differ, to test a count that does not match the record. Part 3 gives info
// 12.
void StandInPollHandler::QueueSeam(uint32_t stated, uint32_t samples, uint8_t part) {
  Queue(kPollMeasureCount, uint8_t(part * 4), stated, 1);
  MeasureRecord* r = NewMeasureRecord(samples);
  r->part = part;
  for (int i = 0; i < 256; ++i) r->record[i] = uint8_t(i ^ part);
  for (uint32_t s = 0; s < samples; ++s) std::memset(r->samples[s].bytes, int(s + 1), 8);
  const uint32_t key = m_nextKey++;
  m_records[key] = r;
  Queue(kPollMeasureValues, 0, key, 2);
}

Pro2PollHandlerProvider StandInPollHandler::Provider() {
  Pro2PollHandlerProvider p;
  p.add = [](uint32_t ipv4, uint16_t port, uint32_t com, uint8_t options) -> IPro2PollHandler* {
    ++made;
    last = new StandInPollHandler(ipv4, port, com, options);
    return last;
  };
  p.remove = [](IPro2PollHandler* h) {
    ++removed;
    delete h;
  };
  // Only looks up the address and reads nothing through h, so it also answers for a handler
  // already deleted.
  p.isValid = [](IPro2PollHandler* h) { return live.count(h) != 0; };
  return p;
}
