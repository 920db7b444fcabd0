#include "protolog/workers/Pro2LogWorkerList.h"

CPro2LogWorkerList::~CPro2LogWorkerList() {
  std::unique_lock<std::mutex> guard(m_lock);
  while (!m_workers.empty()) {
    std::unique_ptr<CPro2LogWorker> worker = std::move(m_workers.begin()->second);
    m_workers.erase(m_workers.begin());
    guard.unlock();
    worker.reset();
    guard.lock();
  }
}

CPro2LogWorker* CPro2LogWorkerList::AddHandler(CPro2LogHandler* handler, bool owned) {
  if (!IsValidPro2LogHandler(handler)) return nullptr;
  std::unique_lock<std::mutex> guard(m_lock);
  const PRO2SOURCEID source = handler->Source();
  auto& slot = m_workers[SourceKey(source)];
  if (!slot) slot = std::make_unique<CPro2LogWorker>(source, m_link, m_out);
  if (!slot->Attach(handler, owned)) {
    RemoveIfIdle(SourceKey(source));
    return nullptr;
  }
  return slot.get();
}

bool CPro2LogWorkerList::RemoveHandler(CPro2LogHandler* handler, bool destroy) {
  if (!IsValidPro2LogHandler(handler)) return false;
  std::unique_lock<std::mutex> guard(m_lock);
  const uint64_t key = SourceKey(handler->Source());
  auto it = m_workers.find(key);
  if (it == m_workers.end()) return false;
  const bool attached = it->second->Detach(handler, destroy);
  RemoveIfIdle(key);
  return attached;
}

void CPro2LogWorkerList::RemoveIfIdle(uint64_t key) {
  auto it = m_workers.find(key);
  if (it == m_workers.end() || it->second->HandlerCount() > 0) return;
  const PRO2SOURCEID source = it->second->Source();
  it->second.reset();
  m_workers.erase(it);
  if (m_link) m_link->Register(source, false);
}

bool CPro2LogWorkerList::QueueMessage(const PRO2SOURCEID& source, std::vector<uint8_t>&& message) {
  std::unique_lock<std::mutex> guard(m_lock);
  const uint64_t key = SourceKey(source);
  RemoveIfIdle(key);
  auto it = m_workers.find(key);
  return it != m_workers.end() && it->second->QueueMessage(std::move(message));
}

bool CPro2LogWorkerList::HasHandlerOfKind(int kind) {
  std::lock_guard<std::mutex> guard(m_lock);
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
