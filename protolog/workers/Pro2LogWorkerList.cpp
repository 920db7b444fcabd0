/*
 * Keeps one worker per source key and routes handlers and messages to it. m_lock guards the map
 * and is taken before a worker's own locks; the opposite order could deadlock. A worker without
 * handlers is taken out of the map under the lock and ended outside it, because its end joins
 * threads and End takes m_lock itself. AddHandler and RemoveHandler end it on the caller's thread,
 * QueueMessage leaves it to the ending thread.
 */
#include "protolog/workers/Pro2LogWorkerList.h"

CPro2LogWorkerList::~CPro2LogWorkerList() {
  {
    std::lock_guard<std::mutex> guard(m_endingLock);
    m_closing = true;
  }
  m_endingEvent.notify_all();
  if (m_endingThread.joinable()) m_endingThread.join();  // it ends what it was given first
  std::unique_lock<std::mutex> guard(m_lock);
  while (!m_workers.empty()) {
    std::unique_ptr<CPro2LogWorker> worker = std::move(m_workers.begin()->second);
    m_workers.erase(m_workers.begin());
    // Released while the worker ends, which can take as long as a registration call in progress.
    guard.unlock();
    worker.reset();
    guard.lock();
  }
}

CPro2LogWorker* CPro2LogWorkerList::AddHandler(CPro2LogHandler* handler, bool owned) {
  if (!IsValidPro2LogHandler(handler)) return nullptr;
  std::unique_ptr<CPro2LogWorker> idle;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const PRO2SOURCEID source = handler->Source();
    auto& slot = m_workers[SourceKey(source)];
    if (!slot) slot = std::make_unique<CPro2LogWorker>(source, m_link, m_out);
    if (slot->Attach(handler, owned)) return slot.get();
    // If the handler has died since the check above, a worker just made for it would stay behind
    // empty; it is taken out again here.
    idle = TakeIfIdle(SourceKey(source));
  }
  End(std::move(idle));
  return nullptr;
}

bool CPro2LogWorkerList::RemoveHandler(CPro2LogHandler* handler, bool destroy) {
  if (!IsValidPro2LogHandler(handler)) return false;
  std::unique_ptr<CPro2LogWorker> idle;
  bool attached;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The key is read before Detach, which may delete the handler; after that the pointer must not
    // be used.
    const uint64_t key = SourceKey(handler->Source());
    auto it = m_workers.find(key);
    if (it == m_workers.end()) return false;
    attached = it->second->Detach(handler, destroy);
    idle = TakeIfIdle(key);
  }
  End(std::move(idle));
  return attached;
}

// The caller holds m_lock. Moving the worker out of the map makes it unreachable for others before
// its end begins.
std::unique_ptr<CPro2LogWorker> CPro2LogWorkerList::TakeIfIdle(uint64_t key) {
  auto it = m_workers.find(key);
  if (it == m_workers.end() || it->second->HandlerCount() > 0) return nullptr;
  std::unique_ptr<CPro2LogWorker> worker = std::move(it->second);
  m_workers.erase(it);
  return worker;
}

void CPro2LogWorkerList::End(std::unique_ptr<CPro2LogWorker> worker) {
  if (!worker) return;
  // A copy, since the worker and its source are gone after the reset.
  const PRO2SOURCEID source = worker->Source();
  worker.reset();
  // Under the lock, so that a new worker of the source cannot register
  // between the look and the removal; the removal is only posted.
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_link && m_workers.find(SourceKey(source)) == m_workers.end()) m_link->Register(source, false);
}

void CPro2LogWorkerList::EndLater(std::unique_ptr<CPro2LogWorker> worker) {
  if (!worker) return;
  {
    std::lock_guard<std::mutex> guard(m_endingLock);
    if (!m_closing) {
      m_ending.push_back(std::move(worker));
      if (!m_endingThread.joinable()) m_endingThread = std::thread([this] { EndingProc(); });
    }
  }
  // Still set only when the queue did not take it: the move into m_ending leaves the pointer null.
  if (worker)
    End(std::move(worker));  // the registry is closing: its thread takes no more
  else
    m_endingEvent.notify_all();
}

void CPro2LogWorkerList::EndingProc() {
  std::unique_lock<std::mutex> guard(m_endingLock);
  for (;;) {
    m_endingEvent.wait(guard, [this] { return m_closing || !m_ending.empty(); });
    // An empty queue here means that the registry is closing, so workers handed over before that
    // are all ended first.
    if (m_ending.empty()) return;
    std::unique_ptr<CPro2LogWorker> worker = std::move(m_ending.front());
    m_ending.pop_front();
    // Released during the end, so that the pipe reader can hand over the next worker without
    // waiting for the joins.
    guard.unlock();
    End(std::move(worker));
    guard.lock();
  }
}

bool CPro2LogWorkerList::QueueMessage(const PRO2SOURCEID& source, std::vector<uint8_t>&& message) {
  std::unique_ptr<CPro2LogWorker> idle;
  bool queued;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const uint64_t key = SourceKey(source);
    // Idle workers are looked for first: one whose last handler has died is taken out, and the
    // message is then refused instead of being queued for nobody.
    idle = TakeIfIdle(key);
    auto it = m_workers.find(key);
    queued = it != m_workers.end() && it->second->QueueMessage(std::move(message));
  }
  EndLater(std::move(idle));
  return queued;
}

bool CPro2LogWorkerList::HasHandlerOfKind(int kind) {
  std::lock_guard<std::mutex> guard(m_lock);
  // kHandlerBase asks only whether a worker exists; the handlers are not looked at.
  if (kind == kHandlerBase) return !m_workers.empty();
  for (auto& [key, worker] : m_workers)
    if (worker->HasHandlerOfKind(kind)) return true;
  return false;
}

bool CPro2LogWorkerList::HasHandlerOfKind(const PRO2SOURCEID& source, int kind) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_workers.find(SourceKey(source));
  if (it == m_workers.end()) return false;
  return kind == kHandlerBase || it->second->HasHandlerOfKind(kind);
}

size_t CPro2LogWorkerList::WorkerCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_workers.size();
}
