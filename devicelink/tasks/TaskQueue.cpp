/*
 * Keeps the task records in a list sorted by falling priority, so the worker's next task is the
 * first one not done. The worker gets a copy of the header while the record stays queued; Store
 * later brings the results back, and Unlink takes the record out. A task replaced meanwhile is no
 * longer found by its id, which makes Store return false. Nothing here locks: the caller holds the
 * queue lock, also while it uses a pointer from Find.
 */
#include "devicelink/tasks/TaskQueue.h"

#include <cstring>

// The size must cover at least the header, which is written here. An unknown code keeps priority
// and time-out 0.
QueuedTask MakeTask(uint16_t code, uint32_t size) {
  QueuedTask t;
  t.bytes.reset(new uint8_t[size]());
  t.size = size;
  Z4_COM_TASK* h = t.Head();
  h->code = code;
  if (const porttask::TaskKind* k = porttask::FindTaskKind(code)) {
    h->priority = k->priority;
    h->timeout = k->timeout;
  }
  return t;
}

bool IsDuplicateTask(const QueuedTask& q, const QueuedTask& p) {
  const Z4_COM_TASK* a = q.Head();
  const Z4_COM_TASK* b = p.Head();
  if (a->done || a->code != b->code || a->network != b->network || a->node != b->node ||
      a->channel != b->channel || a->param1 != b->param1 || a->param2 != b->param2)
    return false;
  // Part transfers also compare bank, page and slot behind the header, so requests for different
  // parts can wait side by side.
  if (a->code == porttask::kReceivePart || a->code == porttask::kSendPart) {
    if (q.size < porttask::kHeaderSize + 3 || p.size < porttask::kHeaderSize + 3) return false;
    return memcmp(q.bytes.get() + porttask::kHeaderSize, p.bytes.get() + porttask::kHeaderSize, 3) ==
           0;
  }
  return true;
}

void CTaskQueue::Post(QueuedTask task, std::vector<QueuedTask>& dropped, bool& replacedRunning) {
  Z4_COM_TASK* h = task.Head();
  if (h->timeout == porttask::kNoTimeout) h->timeout = porttask::kStoredNoTimeout;
  // Must precede the duplicate check, which compares node and channel.
  if (h->network == 0) h->node = h->channel = 0;
  for (auto it = m_tasks.begin(); it != m_tasks.end();) {
    if (IsDuplicateTask(*it, task)) {
      if (it->Head()->taken) replacedRunning = true;
      dropped.push_back(std::move(*it));
      it = m_tasks.erase(it);
    } else {
      ++it;
    }
  }
  // With priorities 5, 3, 3, 1 a new 3 goes in just before the 1.
  auto at = m_tasks.begin();
  while (at != m_tasks.end() && at->Head()->priority >= h->priority) ++at;
  m_tasks.insert(at, std::move(task));
}

bool CTaskQueue::TakeNext(uint32_t now, Z4_COM_TASK& copy) {
  for (QueuedTask& t : m_tasks) {
    Z4_COM_TASK* h = t.Head();
    if (h->done) continue;
    h->taken = 1;
    memcpy(&copy, h, sizeof copy);
    uint32_t deadline = now + h->timeout;
    // Only the copy gets the deadline. A sum of 0xFFFFFFFF is lowered by one, keeping that value
    // out of the deadlines.
    copy.timeout = deadline == 0xFFFFFFFF ? 0xFFFFFFFE : deadline;
    return true;
  }
  return false;
}

QueuedTask* CTaskQueue::Find(uint32_t id) {
  for (QueuedTask& t : m_tasks)
    if (t.Head()->id == id) return &t;
  return nullptr;
}

bool CTaskQueue::Store(const uint8_t* copy, uint32_t size) {
  const Z4_COM_TASK* c = reinterpret_cast<const Z4_COM_TASK*>(copy);
  QueuedTask* t = Find(c->id);
  if (!t) return false;
  Z4_COM_TASK* h = t->Head();
  uint32_t next = h->next;
  uint16_t code = h->code;
  memcpy(t->bytes.get(), copy, size < t->size ? size : t->size);
  h->next = next;
  h->code = code;
  h->taken = 0;
  return true;
}

bool CTaskQueue::Unlink(uint32_t id, QueuedTask& out) {
  for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
    if (it->Head()->id != id) continue;
    out = std::move(*it);
    m_tasks.erase(it);
    return true;
  }
  return false;
}

bool CTaskQueue::AnyNotDone() const {
  for (const QueuedTask& t : m_tasks)
    if (!t.Head()->done) return true;
  return false;
}
