#pragma once
// The log worker of one log source: registers as a listener at the source's
// server, takes the source's Protocol 2 messages from the pipe reader into a
// queue and feeds them on its own thread to its handlers and its window
// handler; notices a silent source (disturbed after 3 s, cut and registered
// anew after 6 s), warns when it lags behind, and keeps the last 1024 live
// lines of the source in a ring. Plain code over two seams.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "protolog/handlers/Pro2LogListMsg.h"
#include "protolog/handlers/Pro2WndLogHandler.h"

// The link to the sources' servers: the listener registration commands.
class IPro2LogPortLink {
 public:
  virtual ~IPro2LogPortLink() = default;
  // ADDPRO2LOG (add) or REMOVEPRO2LOG for the source; the answer is not
  // examined.
  virtual void Register(const PRO2SOURCEID& source, bool add) = 0;
};

// Where the live lines go beyond the ring: the packet switch of a server
// process, which sends them to the live log windows of its clients.
class IPro2LogListOut {
 public:
  virtual ~IPro2LogListOut() = default;
  virtual void SendLogListMessage(const PRO2LOGLISTMSG& line) = 0;
  virtual void SendLogListName(const PRO2LOGLISTNAME& name) = 0;
  virtual void SendDeleteLogList(const PRO2SOURCEID& source) = 0;
};

constexpr size_t kLogRingSize = 1024;

class CPro2LogWorker : public IPro2LogListSink {
 public:
  // Starts the registration and worker threads.
  CPro2LogWorker(const PRO2SOURCEID& source, IPro2LogPortLink* link, IPro2LogListOut* out);
  // Stops both threads, frees the queue, deletes the handlers it owns, closes
  // the window handler and ends the source's live list.
  ~CPro2LogWorker() override;
  CPro2LogWorker(const CPro2LogWorker&) = delete;
  CPro2LogWorker& operator=(const CPro2LogWorker&) = delete;

  const PRO2SOURCEID& Source() const { return m_source; }
  bool QueueMessage(std::vector<uint8_t>&& message);
  size_t QueueLength();

  // `owned`: the worker deletes the handler when it drops or outlives it.
  bool Attach(CPro2LogHandler* handler, bool owned);
  // TRUE when it was attached; deleted when `destroy` and the worker owns it.
  bool Detach(CPro2LogHandler* handler, bool destroy);
  // Handlers in the array, read without the dispatch lock, so that the pipe
  // reader never waits for a slow handler.
  size_t HandlerCount();
  bool HasHandlerOfKind(int kind);

  // Ring readers: the first call takes the dispatch lock and keeps it until
  // the walk ends (-1).
  int GetFirstLogListMessage(PRO2LOGLISTMSG& out);
  int GetNextLogListMessage(int index, PRO2LOGLISTMSG& out);
  void AddLogListMessage(const PRO2LOGLISTMSG& line) override;
  PRO2LOGLISTNAME GetLogListName();

  // A handler's readers from other threads take this lock.
  std::recursive_mutex& DispatchLock() { return m_handlerLock; }

 private:
  struct Handler {
    CPro2LogHandler* handler;
    bool owned;
  };
  void RegistrationProc();
  void WorkerProc();
  void Dispatch(const std::vector<uint8_t>& m);
  void FeedAll(const std::vector<uint8_t>& m);
  void CheckLag(const std::vector<uint8_t>& m, uint64_t nowMs);

  const PRO2SOURCEID m_source;
  IPro2LogPortLink* m_link;
  IPro2LogListOut* m_out;

  std::mutex m_queueLock;
  std::condition_variable m_queueEvent;
  std::deque<std::vector<uint8_t>> m_queue;
  bool m_stopping = false;

  std::mutex m_registerLock;
  std::condition_variable m_registerEvent;
  bool m_registerWanted = false;

  std::recursive_mutex m_handlerLock;
  std::vector<Handler> m_handlers;
  std::atomic<size_t> m_handlerCount{0};
  std::vector<uint8_t> m_lastName;
  CPro2WndLogHandler m_window;
  std::vector<PRO2LOGLISTMSG> m_ring;
  uint32_t m_ringWrite = 0;

  std::thread m_registerThread;
  std::thread m_workerThread;
};
