#pragma once
// The registry of a process's log workers: one per log source that has a
// handler, made with its first handler and ended with its last; routes each
// received message to its worker. Plain code.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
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
  // worker with a handler (the caller keeps the message). Called by the pipe
  // reader, which it never holds up: a worker whose handlers are gone ends
  // on the registry's own thread.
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
  // The source's worker taken out of the registry when it has no handler
  // left (lock held); null otherwise.
  std::unique_ptr<CPro2LogWorker> TakeIfIdle(uint64_t key);
  // Ends a worker taken out, without the registry's lock: its threads are
  // joined, then its server stops sending unless the source has a worker again.
  void End(std::unique_ptr<CPro2LogWorker> worker);
  void EndLater(std::unique_ptr<CPro2LogWorker> worker);
  void EndingProc();

  IPro2LogPortLink* m_link;
  IPro2LogListOut* m_out;
  // One plain lock for readers and writers: the 32-bit runtime's shared
  // mutex can let its first reader in beside a writer.
  std::mutex m_lock;
  std::map<uint64_t, std::unique_ptr<CPro2LogWorker>> m_workers;

  // Workers that the pipe reader's path took out, ended by one thread of
  // the registry (started with the first).
  std::mutex m_endingLock;
  std::condition_variable m_endingEvent;
  std::deque<std::unique_ptr<CPro2LogWorker>> m_ending;
  bool m_closing = false;
  std::thread m_endingThread;
};
