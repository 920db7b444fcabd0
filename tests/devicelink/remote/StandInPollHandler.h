#pragma once
// A poll handler for tests of the remote port's logging operations: the
// test queues the messages protocol logging would have made, and the
// stand-in counts what the port does with them.
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "devicelink/remote/PollHandler.h"

class StandInPollHandler : public IPro2PollHandler {
 public:
  StandInPollHandler(uint32_t ipv4, uint16_t port, uint32_t com, uint8_t options);
  ~StandInPollHandler() override;

  void SetWatchOptions(uint8_t options) override { m_options = options; }
  bool HasMessages() override { return !m_queue.empty(); }
  const PRO2POLLMSG* GetFirstMessage() override;
  void RemoveFirstMessage() override;
  const MeasureRecord* MeasureRecordOf(const PRO2POLLMSG& message) override;
  bool GetDeviceName(char out[32]) override;
  MeasureRecord* BuildMeasureRecord() override;

  // Queues a message (kind, info, value, time).
  void Queue(uint8_t kind, uint8_t info, uint32_t value, uint64_t time = 0);
  // Queues the pair protocol logging makes for a seam: kind 26 with the
  // count and kind 27 with a record of `samples` samples, sample s filled
  // with s + 1.
  void QueueSeam(uint32_t stated, uint32_t samples, uint8_t part = 3);
  void SetName(const std::string& name) { m_name = name; }
  // The samples collected so far, for BuildMeasureRecord.
  void SetCollected(uint32_t samples) { m_collected = samples; }

  // What the handler was made for, and its options now.
  uint32_t m_ipv4, m_com;
  uint16_t m_port;
  uint8_t m_options;
  size_t Queued() const { return m_queue.size(); }
  // Measurement records alive (queued and not removed).
  size_t LiveRecords() const { return m_records.size(); }

  // The provider that makes stand-ins: the last one made, and counts.
  static Pro2PollHandlerProvider Provider();
  static StandInPollHandler* last;
  static int made, removed;
  // The end of a handler that its log worker decides (its source gone).
  static void EndByLogWorker(StandInPollHandler* h) { delete h; }
  static std::set<IPro2PollHandler*> live;

 private:
  std::deque<PRO2POLLMSG> m_queue;
  std::map<uint32_t, MeasureRecord*> m_records;  // kind 27 by key
  uint32_t m_nextKey = 1;
  std::string m_name;
  uint32_t m_collected = 0;
};
