#pragma once
// The registry of a process's log workers: one per log source that has a
// handler, made with its first handler and ended with its last; routes each
// received message to its worker. Plain code.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "protolog/workers/Pro2LogWorker.h"

class CPro2LogWorkerList {
 public:
  CPro2LogWorkerList(IPro2LogPortLink* link, IPro2LogListOut* out) : m_link(link), m_out(out) {}
  ~CPro2LogWorkerList();
  CPro2LogWorkerList(const CPro2LogWorkerList&) = delete;
  CPro2LogWorkerList& operator=(const CPro2LogWorkerList&) = delete;

  // Attaches the handler to the worker of its source (made when none
  // exists); null when the handler is not live. `owned`: the registry
  // deletes it when it is removed or when its worker ends.
  CPro2LogWorker* AddHandler(CPro2LogHandler* handler, bool owned = true);
  // Detaches it (deleted when `destroy` and owned); the worker ends with its
  // last handler. TRUE when it was attached.
  bool RemoveHandler(CPro2LogHandler* handler, bool destroy);
  // Hands a message to its source's worker; FALSE when the source has no
  // worker with a handler (the caller keeps the message).
  bool QueueMessage(const PRO2SOURCEID& source, std::vector<uint8_t>&& message);
  bool HasHandlerOfKind(int kind);
  bool HasHandlerOfKind(const PRO2SOURCEID& source, int kind);
  // Runs `f` on every worker under the registry's lock.
  template <class F>
  void ForEachWorker(F f) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto& [key, worker] : m_workers) f(*worker);
  }
  size_t WorkerCount();

 private:
  void RemoveIfIdle(uint64_t key);

  IPro2LogPortLink* m_link;
  IPro2LogListOut* m_out;
  // One plain lock for readers and writers: the 32-bit runtime's shared
  // mutex can let its first reader in beside a writer.
  std::mutex m_lock;
  std::map<uint64_t, std::unique_ptr<CPro2LogWorker>> m_workers;
};
