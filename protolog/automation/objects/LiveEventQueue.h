#pragma once
// The events of one live log object on their way to its sinks: the log
// worker only queues copies and goes on; a thread of the object's own, in
// the multithreaded apartment, makes the event objects and calls the sinks.
// So a sink that does not return delays nobody but this object's later
// events. The queue is bounded: when the sinks fall behind, the oldest
// events of this object are dropped, and the sinks are told how many before
// the next event: a newMessage whose record has the kind of the lag warning
// (242), followed by the u32 count dropped. The queue and its thread outlive the
// object until the delivery in progress returns (the thread is never
// waited for, so a sink may release the object from inside its handler).
#include <windows.h>
#include <oaidl.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/com/SinkTable.h"
#include "protolog/automation/logdata/LogSample.h"

namespace z4::automation {

enum : DISPID { kNewValueEvent = 1, kNewMessageEvent = 2 };

struct LiveEvent {
  DISPID id = kNewMessageEvent;
  std::vector<uint8_t> message;  // newMessage: the log message bytes
  LogSample sample;              // newValue
  std::wstring source;
};

class CLiveEventQueue : public std::enable_shared_from_this<CLiveEventQueue> {
 public:
  static constexpr size_t kMaxQueued = 4096;

  // The queue with its delivery thread running; null when no thread starts.
  static std::shared_ptr<CLiveEventQueue> Start(std::shared_ptr<com::CSinkTable> sinks);
  ~CLiveEventQueue();

  void Push(LiveEvent&& event);
  // Drops what is queued (the event being delivered still reaches its sinks).
  void Clear();
  // Ends delivery: nothing queued is delivered any more; the thread ends on
  // its own once the call in progress returns.
  void Shutdown();
  size_t Dropped();

 private:
  explicit CLiveEventQueue(std::shared_ptr<com::CSinkTable> sinks) : m_sinks(std::move(sinks)) {}
  static DWORD WINAPI ThreadProc(void* parameter);
  void Deliver();
  void Fire(const LiveEvent& event);
  static LiveEvent DroppedWarning(size_t count);

  std::shared_ptr<com::CSinkTable> m_sinks;
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<LiveEvent> m_queue;
  size_t m_dropped = 0;
  size_t m_unreported = 0;  // dropped since the sinks were last told
  bool m_stopping = false;
};

}  // namespace z4::automation
