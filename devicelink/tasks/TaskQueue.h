#pragma once
// The priority queue of one port's tasks: ordering, the duplicate rule and
// the worker's take. Plain code; the task thread guards it with its queue
// lock and completes the records that come out of it.
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "devicelink/protocol/PortTask.h"

struct QueuedTask {
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t size = 0;
  Z4_COM_TASK* Head() const { return reinterpret_cast<Z4_COM_TASK*>(bytes.get()); }
};

// A record of `size` bytes, zero-filled, with the code's settings filled in.
QueuedTask MakeTask(uint16_t code, uint32_t size);

class CTaskQueue {
 public:
  // Queues the task after every task of greater or equal priority. Pending
  // tasks it replaces (same code, address and parameters, not done) come
  // back in `dropped`; `replacedRunning` is set when one of them was held by
  // the worker.
  void Post(QueuedTask task, std::vector<QueuedTask>& dropped, bool& replacedRunning);
  // The worker's take: the first task not done, marked taken; its header is
  // copied with the time-out turned into a deadline from `now`.
  bool TakeNext(uint32_t now, Z4_COM_TASK& copy);
  QueuedTask* Find(uint32_t id);
  // Copies the worker's first `size` bytes back, keeping link and code and
  // clearing the taken flag.
  bool Store(const uint8_t* copy, uint32_t size);
  bool Unlink(uint32_t id, QueuedTask& out);
  bool Empty() const { return m_tasks.empty(); }
  bool AnyNotDone() const;
  std::list<QueuedTask>& Tasks() { return m_tasks; }

 private:
  std::list<QueuedTask> m_tasks;
};

bool IsDuplicateTask(const QueuedTask& queued, const QueuedTask& posted);
