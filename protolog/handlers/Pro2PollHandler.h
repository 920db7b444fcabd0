#pragma once
// The poll handler: keeps short messages of one port for the server's port
// state requests, which read them by polling (the remote COM port's
// surveillance of a port in logging mode).
#include <deque>
#include <map>
#include <mutex>

#include "devicelink/remote/PollHandler.h"
#include "protolog/handlers/Pro2LogHandler.h"

enum : uint8_t {
  kWatchAlarmFlags = 1,  // queue alarm flag words
  kWatchEvents = 2,      // queue every event record
  kWatchValues = 4,      // queue each seam's measured values
};

class CPro2LogPollHandler : public CPro2LogHandler, public IPro2PollHandler {
 public:
  ~CPro2LogPollHandler() override;
  int GetKind() const override { return kHandlerPoll; }
  const char* GetClassName() const override { return "CPro2LogPollHandler"; }
  bool InitEx(uint32_t ipv4, uint16_t port, uint8_t com, uint8_t options);

  bool OnStatus(const uint8_t* m, size_t n) override;
  bool OnEvent(const uint8_t* m, size_t n) override;
  bool OnErrorFlags(const uint8_t* m, size_t n) override;
  bool EmitMeasureValues(uint64_t time, const Z4MESSWERT* samples, uint32_t count) override;
  void Reset() override;

  void SetWatchOptions(uint8_t options) override;
  bool HasMessages() override;
  const PRO2POLLMSG* GetFirstMessage() override;
  void RemoveFirstMessage() override;
  const MeasureRecord* MeasureRecordOf(const PRO2POLLMSG& message) override;
  bool GetDeviceName(char out[32]) override;
  MeasureRecord* BuildMeasureRecord() override;
  size_t QueuedCount();

 private:
  void Queue(uint8_t kind, uint8_t info, uint32_t value, uint64_t time);

  std::mutex m_queueLock;
  uint8_t m_options = 0;
  std::deque<PRO2POLLMSG> m_queue;
  std::map<uint32_t, MeasureRecord*> m_records;  // of the queued kind 27 messages
  uint32_t m_nextKey = 1;
};
