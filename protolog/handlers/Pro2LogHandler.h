#pragma once
// A log handler: one consumer of the Protocol 2 messages of one log source.
// The base keeps what every consumer needs (whether a part is open, the
// seam's samples and part record, the last link state, the header image of
// a log file, the current record) and turns messages into log records that
// it hands to its virtual outputs; the derived handlers decide what an
// output is. Plain code; a handler runs on its log worker's thread.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "devicelink/protocol/PollMessages.h"
#include "devicelink/protocol/Pro2Source.h"
#include "protolog/records/Pro2LogRecord.h"

enum Pro2HandlerKind : int {
  kHandlerBase = 0,
  kHandlerFile = 1,
  kHandlerPoll = 3,
  kHandlerWindow = 4,
  kHandlerLive = 5,
};

// 'c' status codes as the handlers read them; 7, 8 and 15 only the log
// code itself makes.
enum : uint32_t {
  kStatusEstablished = 5,
  kStatusCut = 6,
  kStatusStopped = 7,
  kStatusStarted = 8,
  kStatusDisturbed = 9,
  kStatusSyncStarted = 10,
  kStatusSyncProgress = 11,
  kStatusSyncDone = 12,
  kStatusKeyLockOpen = 13,
  kStatusNoLogging = 14,
  kStatusFirmwareOld = 15,
};

// The clock of log handlers and workers: FILETIME ticks of now (the system
// clock unless a test sets another). Null restores the system clock.
using Pro2Clock = uint64_t (*)();
void SetPro2Clock(Pro2Clock clock);
uint64_t Pro2Now();

// The program version text of new log file headers ("3.2.0.0").
void SetPro2LogVersionText(const char* text);

// Builds the messages the log code feeds itself and tests feed handlers.
std::vector<uint8_t> Pro2StatusMessage(uint32_t status, uint32_t info, uint64_t time);

class CPro2LogHandler {
 public:
  CPro2LogHandler();
  virtual ~CPro2LogHandler();
  CPro2LogHandler(const CPro2LogHandler&) = delete;
  CPro2LogHandler& operator=(const CPro2LogHandler&) = delete;

  virtual bool Init(uint32_t ipv4, uint16_t port, uint8_t com);
  // Once: records "surveillance stopped", resets, ends the handler's life
  // (IsValidPro2LogHandler is false from here on).
  virtual void Close();
  virtual int GetKind() const { return kHandlerBase; }
  virtual const char* GetClassName() const { return "CPro2LogHandler"; }

  virtual bool OnStatus(const uint8_t* m, size_t n);
  virtual bool OnEvent(const uint8_t* m, size_t n);
  virtual bool OnMeasureValue(const uint8_t* m, size_t n);
  virtual bool OnErrorFlags(const uint8_t* m, size_t n);
  virtual void OnDeviceName(const uint8_t* m, size_t n);
  virtual void OnDeviceBlock(const uint8_t* m, size_t n);

  virtual bool BeginPart(uint64_t time);
  virtual bool EmitRecord();
  virtual bool EmitMeasureValues(uint64_t time, const Z4MESSWERT* samples, uint32_t count);
  virtual bool EndPart(uint64_t time);
  virtual void Reset();

  // Feeds one message by its first byte; messages shorter than their kind
  // are dropped.
  void Dispatch(const uint8_t* m, size_t n);

  // The samples collected so far as a new measurement record, or null.
  MeasureRecord* CollectedMeasureRecord() const;
  // The device name of the header, terminated.
  void CopyDeviceName(char out[32]) const;

  PRO2SOURCEID Source() const;
  const PRO2LOGHEADER& Header() const { return m_header; }
  const PRO2LOGREC& CurrentRecord() const { return m_record; }
  bool IsClosed() const { return m_closed; }
  bool PartOpen() const { return !m_noPart; }

  // The lock under which the handler's worker feeds it; readers on other
  // threads take it too (none: the handler is used on one thread only).
  void SetStateLock(std::recursive_mutex* lock) { m_stateLock = lock; }
  class StateGuard {
   public:
    explicit StateGuard(const CPro2LogHandler& h) : m_lock(h.m_stateLock) {
      if (m_lock) m_lock->lock();
    }
    ~StateGuard() {
      if (m_lock) m_lock->unlock();
    }

   private:
    std::recursive_mutex* m_lock;
  };

 protected:
  // The samples of the seam go out (EmitMeasureValues) when they belong to
  // the current part and group; the caller's record survives.
  void FlushSamples(uint64_t time);
  void FeedStatus(uint32_t status, uint64_t time);

  PRO2LOGHEADER m_header{};
  PRO2LOGREC m_record{};
  PRO2MEASUREBLOCK m_block{};
  bool m_noPart = true;
  int32_t m_lastStatus = -1;
  bool m_endPart = false;
  std::vector<Z4MESSWERT> m_samples;
  uint32_t m_ipv4 = 0;
  uint16_t m_port = 0;
  bool m_closed = false;
  int8_t m_part = -1;
  uint8_t m_group = 255;
  uint8_t m_bank = 0;
  std::recursive_mutex* m_stateLock = nullptr;
};

// TRUE while the pointer names a handler that is alive and not closed.
// Checked against the set of live handlers, never by reading the pointer.
bool IsValidPro2LogHandler(const CPro2LogHandler* handler);
// The same, and of the given kind (kHandlerBase: any kind).
bool IsValidPro2LogHandlerOfKind(const CPro2LogHandler* handler, int kind);
