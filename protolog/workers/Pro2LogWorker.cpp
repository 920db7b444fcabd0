/*
 * Runs one log source on two threads. QueueMessage puts messages into the queue; the worker thread
 * takes them out one at a time and feeds them to the handlers and the window handler under
 * m_handlerLock. The same thread watches for silence and asks the registration thread to register,
 * so that a slow server does not hold up the feed. m_queueLock and m_registerLock guard only the
 * hand-over between threads, while handlers, last name and ring belong to m_handlerLock.
 */
#include "protolog/workers/Pro2LogWorker.h"

#include <chrono>
#include <cstring>
#include <random>

namespace {

constexpr uint64_t kTicksPerMs = 10000;  // FILETIME ticks
constexpr uint64_t kDisturbedAfterMs = 3000;
// Looked at only when an idle period of 3000 ms has passed, so the cut normally comes with the
// second one: at 3 s the silence is still below 3999 ms, at about 6 s it is above.
constexpr uint64_t kSilentAfterMs = 3999;
constexpr uint64_t kLagAgeMs = 10000;
constexpr auto kQueueWait = std::chrono::milliseconds(250);

uint64_t NowMs() { return Pro2Now() / kTicksPerMs; }

// Reads little-endian from any alignment, highest byte first: 10 27 followed by six zero bytes
// gives 0x2710, that is 10000.
uint64_t U64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Where a message keeps its time; 0 for none.
size_t TimeOffset(const std::vector<uint8_t>& m) {
  // The message must not be empty. 0 can stand for none because that offset holds the type letter.
  switch (m[0]) {
    case 'a':
    case 'l': return 5;
    case 'c':
    case 'm': return 9;
    case 'n': return 38;
    case 't': return 259;
  }
  return 0;
}

// Returns base to base + spread, both included: (5000, 4999) gives 5000 to 9999 ms. Each thread
// seeds its own generator, so that workers started together do not all register at the same
// moments.
uint64_t RandomDelay(uint64_t base, uint64_t spread) {
  static thread_local std::minstd_rand random(std::random_device{}());
  return base + uint64_t(random() % 32768) * spread / 32767;
}

}  // namespace

CPro2LogWorker::CPro2LogWorker(const PRO2SOURCEID& source, IPro2LogPortLink* link,
                               IPro2LogListOut* out)
    : m_source(source), m_link(link), m_out(out), m_window(this), m_ring(kLogRingSize) {
  // A name message with an empty name and the present time at offset 38, so that Attach has one to
  // hand out before the source has sent its own.
  m_lastName.assign(46, 0);
  m_lastName[0] = 'n';
  const uint64_t now = Pro2Now();
  std::memcpy(&m_lastName[38], &now, 8);
  m_window.Init(source.ipv4, source.port, uint8_t(source.com));
  m_window.SetStateLock(&m_handlerLock);
  // The threads start last, because they use the members set above at once.
  m_registerThread = std::thread([this] { RegistrationProc(); });
  m_workerThread = std::thread([this] { WorkerProc(); });
}

// Must not run on one of the worker's own threads, which it joins. The join waits for a
// registration call in progress, and it comes before the handlers are deleted, since the worker
// thread may still be feeding them.
CPro2LogWorker::~CPro2LogWorker() {
  {
    // The two threads test m_stopping under different locks. Holding both while it is set keeps
    // either from missing it between its test and its wait.
    std::lock_guard<std::mutex> guard(m_registerLock);
    std::lock_guard<std::mutex> queueGuard(m_queueLock);
    m_stopping = true;
  }
  m_registerEvent.notify_all();
  m_queueEvent.notify_all();
  if (m_registerThread.joinable()) m_registerThread.join();
  if (m_workerThread.joinable()) m_workerThread.join();
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_queue.clear();
  }
  std::lock_guard<std::recursive_mutex> guard(m_handlerLock);
  for (const Handler& h : m_handlers) {
    if (!IsValidPro2LogHandler(h.handler)) continue;
    if (h.owned)
      delete h.handler;
    else
      h.handler->SetStateLock(nullptr);  // it outlives this worker and its lock
  }
  m_handlers.clear();
  m_handlerCount = 0;
  m_window.Close();
  if (m_out) m_out->SendDeleteLogList(m_source);
}

// The message is moved only when it is accepted; after FALSE the caller still has it.
bool CPro2LogWorker::QueueMessage(std::vector<uint8_t>&& message) {
  if (message.empty()) return false;
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (m_stopping) return false;
    m_queue.push_back(std::move(message));
  }
  m_queueEvent.notify_one();
  return true;
}

size_t CPro2LogWorker::QueueLength() {
  std::lock_guard<std::mutex> guard(m_queueLock);
  return m_queue.size();
}

// A handler already attached is left as it is, including its `owned` flag. A new one gets the last
// device name first, so it need not wait for the next name message.
bool CPro2LogWorker::Attach(CPro2LogHandler* handler, bool owned) {
  if (!IsValidPro2LogHandler(handler)) return false;
  std::lock_guard<std::recursive_mutex> guard(m_handlerLock);
  for (const Handler& h : m_handlers)
    if (h.handler == handler) return true;
  handler->SetStateLock(&m_handlerLock);
  handler->OnDeviceName(m_lastName.data(), m_lastName.size());
  m_handlers.push_back({handler, owned});
  m_handlerCount = m_handlers.size();
  return true;
}

// The pointer is compared before it is checked for validity, so the entry of a handler that has
// died elsewhere is removed as well and still counts as attached.
bool CPro2LogWorker::Detach(CPro2LogHandler* handler, bool destroy) {
  std::lock_guard<std::recursive_mutex> guard(m_handlerLock);
  for (auto it = m_handlers.begin(); it != m_handlers.end(); ++it) {
    if (it->handler != handler) continue;
    const bool owned = it->owned;
    m_handlers.erase(it);
    m_handlerCount = m_handlers.size();
    if (IsValidPro2LogHandler(handler)) {
      handler->SetStateLock(nullptr);
      if (destroy && owned) delete handler;
    }
    return true;
  }
  return false;
}

size_t CPro2LogWorker::HandlerCount() { return m_handlerCount; }

bool CPro2LogWorker::HasHandlerOfKind(int kind) {
  std::lock_guard<std::recursive_mutex> guard(m_handlerLock);
  for (const Handler& h : m_handlers)
    if (IsValidPro2LogHandlerOfKind(h.handler, kind)) return true;
  return false;
}

// CheckLag calls this with the lock already held, hence the recursive mutex.
void CPro2LogWorker::AddLogListMessage(const PRO2LOGLISTMSG& line) {
  std::lock_guard<std::recursive_mutex> guard(m_handlerLock);
  m_ring[m_ringWrite] = line;
  // The mask wraps the index because the size is a power of two: 1023 + 1 becomes 0.
  m_ringWrite = (m_ringWrite + 1) & (kLogRingSize - 1);
  if (m_out) m_out->SendLogListMessage(line);
}

// Returns with the lock held unless the result is -1. The caller must go on with
// GetNextLogListMessage on the same thread until that gives -1, or the worker stays blocked.
int CPro2LogWorker::GetFirstLogListMessage(PRO2LOGLISTMSG& out) {
  m_handlerLock.lock();
  int first;
  if (SourceKey(m_ring[m_ringWrite].source) != 0) {
    first = int(m_ringWrite);  // wrapped: the oldest is overwritten next
  } else if (m_ringWrite == 0) {
    m_handlerLock.unlock();
    return -1;
  } else {
    first = 0;
  }
  out = m_ring[first];
  return first;
}

int CPro2LogWorker::GetNextLogListMessage(int index, PRO2LOGLISTMSG& out) {
  // The walk ends at the write position. With 3 lines it visits 0, 1, 2; in a wrapped ring with
  // the write position at 5 it visits 5 to 1023, then 0 to 4.
  const uint32_t next = uint32_t(index + 1) & (kLogRingSize - 1);
  if (next == m_ringWrite) {
    m_handlerLock.unlock();
    return -1;
  }
  out = m_ring[next];
  return int(next);
}

PRO2LOGLISTNAME CPro2LogWorker::GetLogListName() {
  std::lock_guard<std::recursive_mutex> guard(m_handlerLock);
  PRO2LOGLISTNAME name{};
  name.source = m_source;
  std::memcpy(name.deviceName, &m_lastName[1], 31);
  return name;
}

void CPro2LogWorker::RegistrationProc() {
  std::unique_lock<std::mutex> lock(m_registerLock);
  for (;;) {
    m_registerEvent.wait(lock, [this] { return m_stopping || m_registerWanted; });
    if (m_stopping) return;
    lock.unlock();
    if (m_link) m_link->Register(m_source, true);
    lock.lock();
    // Cleared only after the call, so requests made meanwhile merge into it; the worker thread
    // asks again later while the source stays silent.
    m_registerWanted = false;
  }
}

// The caller holds m_handlerLock, so the list cannot be changed by another thread during the loop.
void CPro2LogWorker::FeedAll(const std::vector<uint8_t>& m) {
  for (const Handler& h : m_handlers) h.handler->Dispatch(m.data(), m.size());
  m_window.Dispatch(m.data(), m.size());
}

void CPro2LogWorker::Dispatch(const std::vector<uint8_t>& m) {
  // Handlers that have died are dropped before the feed, which calls each entry without a check.
  // The new count is how the registry learns that a worker has become idle.
  std::erase_if(m_handlers, [](const Handler& h) { return !IsValidPro2LogHandler(h.handler); });
  m_handlerCount = m_handlers.size();
  if (m[0] == 'n' && m.size() >= 46) m_lastName.assign(m.begin(), m.begin() + 46);
  FeedAll(m);
  if (m[0] == 'n' && m_out) m_out->SendLogListName(GetLogListName());
}

void CPro2LogWorker::CheckLag(const std::vector<uint8_t>& m, uint64_t nowMs) {
  const size_t at = TimeOffset(m);
  if (!at || m.size() < at + 8) return;
  const uint64_t timeMs = U64(&m[at]) / kTicksPerMs;
  const uint64_t age = nowMs > timeMs ? nowMs - timeMs : 0;
  const size_t waiting = QueueLength();
  // An old message needs a small backlog, a recent one more than a full ring. A message 12 s old
  // with 11 waiting gives a line with count 11 and extra 12000; one 2 s old needs at least 1025
  // waiting. A time in the future counts as age 0.
  if ((age > kLagAgeMs && waiting > 10) || (age <= kLagAgeMs && waiting > kLogRingSize)) {
    PRO2LOGLISTMSG line{};
    line.source = m_source;
    line.record.time = Pro2Now();
    line.record.kind = kRecLagging;
    line.count = uint32_t(waiting);
    line.extra = uint32_t(age > 0xFFFFFFFFu ? 0xFFFFFFFFu : age);
    AddLogListMessage(line);
  }
}

void CPro2LogWorker::WorkerProc() {
  bool alive = false;
  uint64_t lastMessage = NowMs(), lastActivity = lastMessage;
  uint64_t registerAt = 0;             // expired: register at once
  uint64_t lagCheckAt = NowMs() + 1000;
  for (;;) {
    const uint64_t now = NowMs();
    // While nothing arrives, the registration is repeated every 5 to 10 s; any message sets
    // `alive` and ends that.
    if (!alive && now >= registerAt) {
      {
        std::lock_guard<std::mutex> guard(m_registerLock);
        m_registerWanted = true;
      }
      m_registerEvent.notify_one();
      registerAt = now + RandomDelay(5000, 4999);
    }
    std::vector<uint8_t> message;
    {
      std::unique_lock<std::mutex> lock(m_queueLock);
      // The limited wait also brings the loop round about every 250 ms for the registration and
      // silence checks. An early wake-up does no harm: the message stays empty and the idle path
      // runs.
      if (m_queue.empty()) m_queueEvent.wait_for(lock, kQueueWait);
      // The stop wins over waiting messages; the destructor discards them.
      if (m_stopping) return;
      if (!m_queue.empty()) {
        message = std::move(m_queue.front());
        m_queue.pop_front();
      }
    }
    if (message.empty()) {
      const uint64_t idleNow = NowMs();
      if (idleNow - lastActivity < kDisturbedAfterMs) continue;
      if (alive && idleNow - lastMessage > kSilentAfterMs) {
        alive = false;
        registerAt = idleNow + RandomDelay(1000, 999);
        if (m_link) m_link->Register(m_source, false);
      }
      lastActivity = idleNow;
      std::lock_guard<std::recursive_mutex> guard(m_handlerLock);
      // An idle source that still counts as alive gets 9, one that was cut gets 6, repeated after
      // every further 3 s of silence.
      FeedAll(Pro2StatusMessage(alive ? 9 : 6, 0, Pro2Now()));
      continue;
    }
    alive = true;
    lastMessage = NowMs();
    {
      std::lock_guard<std::recursive_mutex> guard(m_handlerLock);
      Dispatch(message);
      // A 'c' message whose little-endian value at offset 1 is 12 puts the lag check off for 10 s.
      // Otherwise, once lagCheckAt has passed, every message is checked.
      if (message[0] == 'c' && message.size() >= 17 && message[1] == 12 && !message[2] && !message[3] && !message[4])
        lagCheckAt = NowMs() + 10000;
      const uint64_t checkNow = NowMs();
      if (checkNow >= lagCheckAt) CheckLag(message, checkNow);
    }
    // Taken after the feed, so that time spent in slow handlers does not count as idle.
    lastActivity = NowMs();
  }
}
