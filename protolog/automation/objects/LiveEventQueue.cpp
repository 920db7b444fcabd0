/*
 * Hands events from producers to the sinks through a locked queue and one delivery thread. Push
 * adds under the lock and wakes the thread; Deliver takes one event out under the lock, then
 * builds its COM object and calls the sinks with the lock free, so producers do not wait for a
 * sink. Start must come first, and Shutdown sets the flag that ends the loop.
 */
#include "protolog/automation/objects/LiveEventQueue.h"

#include <objbase.h>

#include <cstring>

#include "foundation/com/DualObject.h"
#include "protolog/handlers/Pro2LogHandler.h"
#include "protolog/records/Pro2LogRecord.h"
#include "protolog/automation/objects/Z4LogMsg.h"
#include "protolog/automation/objects/Z4LogValue.h"

namespace z4::automation {

std::shared_ptr<CLiveEventQueue> CLiveEventQueue::Start(std::shared_ptr<com::CSinkTable> sinks) {
  std::shared_ptr<CLiveEventQueue> queue(new CLiveEventQueue(std::move(sinks)));
  // The thread keeps the queue alive through its own reference.
  auto* keep = new std::shared_ptr<CLiveEventQueue>(queue);
  // The heap-allocated pointer belongs to the thread once it starts; if it does not start, it is
  // deleted here.
  HANDLE thread = CreateThread(nullptr, 0, ThreadProc, keep, 0, nullptr);
  if (!thread) {
    delete keep;
    return nullptr;
  }
  CloseHandle(thread);
  return queue;
}

CLiveEventQueue::~CLiveEventQueue() = default;

DWORD WINAPI CLiveEventQueue::ThreadProc(void* parameter) {
  std::shared_ptr<CLiveEventQueue> self =
      std::move(*static_cast<std::shared_ptr<CLiveEventQueue>*>(parameter));
  delete static_cast<std::shared_ptr<CLiveEventQueue>*>(parameter);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  self->Deliver();
  self.reset();  // the sink table may end here: still inside the apartment
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

void CLiveEventQueue::Push(LiveEvent&& event) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_stopping) return;
    if (m_queue.size() >= kMaxQueued) {
      // With 4096 waiting, three more pushes drop the three oldest and leave m_unreported at 3
      // until the next event is taken.
      m_queue.pop_front();
      ++m_dropped;
      ++m_unreported;
    }
    m_queue.push_back(std::move(event));
  }
  m_wake.notify_one();
}

void CLiveEventQueue::Clear() {
  std::lock_guard<std::mutex> hold(m_lock);
  // The drop counts stay, so losses before the clear are still reported with the next event.
  m_queue.clear();
}

void CLiveEventQueue::Shutdown() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_stopping = true;
    m_queue.clear();
  }
  m_wake.notify_all();
}

size_t CLiveEventQueue::Dropped() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_dropped;
}

void CLiveEventQueue::Deliver() {
  for (;;) {
    LiveEvent event;
    size_t unreported;
    {
      std::unique_lock<std::mutex> hold(m_lock);
      // The condition is tested before sleeping and after waking, so an event pushed earlier is
      // not missed and a spurious wake does no harm.
      m_wake.wait(hold, [&] { return m_stopping || !m_queue.empty(); });
      if (m_stopping) return;
      event = std::move(m_queue.front());
      m_queue.pop_front();
      unreported = m_unreported;
      m_unreported = 0;
    }
    // The dropped events are older than this one, so the warning goes first and borrows its
    // source.
    if (unreported) {
      LiveEvent warning = DroppedWarning(unreported);
      warning.source = event.source;
      Fire(warning);
    }
    Fire(event);
  }
}

LiveEvent CLiveEventQueue::DroppedWarning(size_t count) {
  PRO2LOGREC record{};
  record.time = Pro2Now();
  record.kind = kRecLagging;
  const uint32_t dropped = count > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(count);
  LiveEvent warning;
  warning.id = kNewMessageEvent;
  // The record's 16 bytes and the count's 4 make a message of 20 bytes.
  warning.message.resize(sizeof(record) + sizeof(dropped));
  std::memcpy(warning.message.data(), &record, sizeof(record));
  std::memcpy(warning.message.data() + sizeof(record), &dropped, sizeof(dropped));
  return warning;
}

void CLiveEventQueue::Fire(const LiveEvent& event) {
  IDispatch* argument = nullptr;
  if (event.id == kNewValueEvent) {
    CZ4LogValue* value = nullptr;
    IZ4LogValue* itf = nullptr;
    // When no object can be made, the event is skipped and delivery goes on.
    if (FAILED(com::NewObject(&value, &itf))) return;
    value->Fill(event.sample, event.source);
    argument = itf;
  } else {
    CZ4LogMsg* message = nullptr;
    IZ4LogMsg* itf = nullptr;
    if (FAILED(com::NewObject(&message, &itf))) return;
    message->Fill(event.message, event.source);
    argument = itf;
  }
  // The event holds one reference while the sinks run: a sink may keep the
  // object, which then ends with the sink's last reference.
  m_sinks->Fire(event.id, argument);
  argument->Release();
}

}  // namespace z4::automation
