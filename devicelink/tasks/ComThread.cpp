/*
 * Runs the queued work of one COM port on a worker thread and hands the results back. A Post
 * method builds a task record, PostTaskRecord numbers and queues it, and Run takes a copy, has
 * Dispatch carry it out through m_port and stores the outcome. The result then goes to a window as
 * a heap copy, or stays queued behind an event until WaitTask collects it. Other threads reach the
 * port through unlock and owner-read tasks, whose password questions travel back to the asking
 * thread. The queue, the block cache, the scan status and the published ident have separate locks.
 */
#include "devicelink/tasks/ComThread.h"

#include <mmsystem.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "devicelink/client/ReplySlots.h"
#include "devicelink/protocol/ComError.h"
#include "devicelink/protocol/GroupBlocks.h"
#include "devicelink/tasks/DeviceModel.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/texts/Texts.h"
#include "foundation/threads/ThreadStart.h"
#include "resources/ids/foundation.h"
#include "resources/ids/portwork.h"

namespace {

// The process-wide list of task threads, newest first.
std::mutex g_listLock;
// Linked through m_nextInList; the head, the links and the count change only under g_listLock.
Z4_COM_Thread* g_listHead = nullptr;
size_t g_listCount = 0;

// Callers that can report failure give up on the queue lock after this time; steps that must not
// be skipped, such as waking a waiter, wait for ever instead.
constexpr DWORD kQueueLockMs = 500;
// Even without a signal an idle worker looks at the queue and the scan again after this time.
constexpr DWORD kIdleWaitMs = 500;
// The stop event makes a request in flight give up and free its reply slot
// of the pipe client, so the worker ends well within this.
constexpr DWORD kWorkerStopMs = 3000;

// Task records hold handles as 32 bits. Windows keeps handles within 32 significant bits, so the
// round trip works in a 64-bit build too, except for INVALID_HANDLE_VALUE, which would come back
// without its upper half.
uint32_t HandleBits(HANDLE h) { return uint32_t(reinterpret_cast<uintptr_t>(h)); }
HANDLE BitsHandle(uint32_t v) { return reinterpret_cast<HANDLE>(uintptr_t(v)); }
HWND BitsWindow(uint32_t v) { return reinterpret_cast<HWND>(uintptr_t(v)); }

// Drops the write bit 0x80 of the block byte, so reading and writing the same block share one
// cache entry. Node 3, channel 1, page 2 and block 0xA0 give 0x20020103, the same as block 0x20.
uint32_t CacheKey(const Z4_DEV_ADDR& a) {
  return uint32_t(a.node) | uint32_t(a.channel) << 8 | uint32_t(a.page) << 16 |
         uint32_t(a.block & 0x7F) << 24;
}

// A null event counts as not set. A failed wait counts as set, so a broken stop event ends the
// work instead of letting it run on.
bool IsSet(HANDLE event) { return event && WaitForSingleObject(event, 0) != WAIT_TIMEOUT; }

}  // namespace

// Counts 100 ns steps since 1601 in UTC. The high half is widened before the shift, because
// shifting a 32-bit value by 32 is undefined.
uint64_t NowFileTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}

// Returns 1 when the message was posted. The copy then belongs to the receiving window, which must
// release it with free(). With size 0 nothing is copied and data itself travels as lParam, so it
// must outlive the message or be a plain value.
int PostHeapCopy(HWND window, UINT message, WPARAM wParam, const void* data, size_t size) {
  if (!window || !IsWindow(window)) return 0;
  if (size == 0) return PostMessageW(window, message, wParam, reinterpret_cast<LPARAM>(data));
  void* copy = malloc(size);
  if (!copy) return 0;
  memcpy(copy, data, size);
  // The window can vanish after the IsWindow test or its message queue can be full; the copy is
  // then still ours to free.
  if (!PostMessageW(window, message, wParam, reinterpret_cast<LPARAM>(copy))) {
    free(copy);
    return 0;
  }
  return 1;
}

Z4_COM_Thread::Z4_COM_Thread(uint32_t ipv4, uint16_t port, uint32_t com,
                             const DeviceRecordRules& rules)
    : m_port(ipv4, port, com), m_rules(rules), m_scanMask(512, '0') {
  {
    std::lock_guard<std::mutex> lock(g_listLock);
    m_nextInList = g_listHead;
    g_listHead = this;
    ++g_listCount;
  }
  // All four events are manual-reset. The stop event therefore stays set for whoever looks at it,
  // while the other three have to be reset explicitly by the code that uses them.
  m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_workEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_questionEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_answerEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Started last, because the worker uses the events and the queue at once.
  m_worker = StartThread(WorkerProc, this);
}

// The order matters: background work is ended first, then the worker is stopped, and only then are
// the port, the leftover tasks and the events taken down, since the worker uses all of them.
Z4_COM_Thread::~Z4_COM_Thread() {
  m_measuring = FALSE;
  StopScan();
  StopWatch();
  // Set before the work event, so that a worker woken by the latter already finds the stop.
  SetEvent(m_stopEvent);
  SetEvent(m_workEvent);
  {
    // No surveillance pass runs while the object is torn down.
    DWORD key = m_watchLock.Lock(CExecutionLock::kForever);
    StopThreadWait(&m_worker, kWorkerStopMs);
    m_watchLock.Unlock(key);
  }
  m_port.CloseCom();
  // Tasks still queued are finished as they stand, so their windows get the record back. The queue
  // lock is released before FinishTask, which takes it itself.
  for (;;) {
    uint32_t id = 0;
    {
      CLockedCode lock(&m_queueLock, CExecutionLock::kForever);
      if (m_queue.Empty()) break;
      id = m_queue.Tasks().front().Head()->id;
    }
    if (!FinishTask(id)) break;
  }
  {
    std::lock_guard<std::mutex> lock(g_listLock);
    // Walking the links rather than the objects lets the head and a middle entry be unlinked in
    // the same way.
    for (Z4_COM_Thread** p = &g_listHead; *p; p = &(*p)->m_nextInList) {
      if (*p == this) {
        *p = m_nextInList;
        --g_listCount;
        break;
      }
    }
  }
  // Events of replaced tasks whose posters never called WaitTask again.
  for (auto& r : m_replaced) CloseHandle(r.second);
  CloseHandle(m_stopEvent);
  CloseHandle(m_workEvent);
  CloseHandle(m_questionEvent);
  CloseHandle(m_answerEvent);
}

size_t Z4_COM_Thread::ThreadCount() {
  std::lock_guard<std::mutex> lock(g_listLock);
  return g_listCount;
}

// --- queue ---

uint32_t Z4_COM_Thread::NextTaskId() {
  CLockedCode lock(&m_queueLock, CExecutionLock::kForever);
  // Id 0 means "not posted" to callers, so the counter skips it when it wraps: 0xFFFFFFFF is
  // followed by 1.
  if (++m_nextId == 0) ++m_nextId;
  return m_nextId;
}

// Returns the task's id, or 0 when the event could not be made or the queue lock was not free in
// time. Without a window the task gets an event instead, and the poster has to collect it with
// WaitTask; until then record and event stay alive.
uint32_t Z4_COM_Thread::PostTaskRecord(QueuedTask task, HWND window) {
  Z4_COM_TASK* h = task.Head();
  h->id = NextTaskId();
  h->window = HandleBits(window);
  HANDLE event = nullptr;
  if (!window) {
    event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event) return 0;
    h->event = HandleBits(event);
  }
  // Kept aside because the record is moved into the queue below.
  uint32_t id = h->id;
  {
    CLockedCode lock(&m_queueLock, kQueueLockMs);
    if (!lock.IsLocked()) {
      if (event) CloseHandle(event);
      return 0;
    }
    std::vector<QueuedTask> dropped;
    bool replacedRunning = false;
    m_queue.Post(std::move(task), dropped, replacedRunning);
    // Tells the running transfer to give up, as its duplicate will do the work again. Set under
    // the queue lock, which GetNextTask also holds when it clears the flag.
    if (replacedRunning) m_abort = 1;
    CompleteDropped(dropped);
  }
  SetEvent(m_workEvent);
  return id;
}

void Z4_COM_Thread::CompleteDropped(std::vector<QueuedTask>& dropped) {
  // A poster waiting on a replaced task is woken and learns from WaitTask
  // that a duplicate took its place; its window receives nothing.
  for (QueuedTask& t : dropped) {
    if (HANDLE e = BitsHandle(t.Head()->event)) {
      SetEvent(e);
      // The handle now belongs to m_replaced; TakeReplaced or the destructor closes it. The caller
      // must hold m_queueLock.
      m_replaced[t.Head()->id] = e;
    }
  }
  dropped.clear();
}

// Answers true once per replaced task and closes its event, so a further WaitTask for that id
// returns kUnknown. The caller must hold m_queueLock.
bool Z4_COM_Thread::TakeReplaced(uint32_t id) {
  auto r = m_replaced.find(id);
  if (r == m_replaced.end()) return false;
  CloseHandle(r->second);
  m_replaced.erase(r);
  return true;
}

// Collects a task posted without a window. After kTimeout the task stays queued and may be waited
// for again; after kDone the record has left the queue and its event is closed, so an id can be
// collected once. With ms 0 it only polls.
Z4_COM_Thread::WaitResult Z4_COM_Thread::WaitTask(uint32_t id, DWORD ms, QueuedTask* out) {
  HANDLE event = nullptr;
  {
    CLockedCode lock(&m_queueLock, kQueueLockMs);
    if (!lock.IsLocked()) return WaitResult::kTimeout;
    if (TakeReplaced(id)) return WaitResult::kReplaced;
    QueuedTask* t = m_queue.Find(id);
    if (!t || !t->Head()->event) return WaitResult::kUnknown;
    event = BitsHandle(t->Head()->event);
  }
  // The queue lock is not held here, since the worker needs it to store the result and to set this
  // event.
  if (WaitForSingleObject(event, ms) != WAIT_OBJECT_0) return WaitResult::kTimeout;
  CLockedCode lock(&m_queueLock, CExecutionLock::kForever);
  // The event is also set when a duplicate took the task's place during the wait, so the reason
  // for waking is looked up afresh.
  if (TakeReplaced(id)) return WaitResult::kReplaced;
  QueuedTask* t = m_queue.Find(id);
  if (!t || !t->Head()->done) return WaitResult::kTimeout;
  QueuedTask taken;
  m_queue.Unlink(id, taken);
  CloseHandle(event);
  // The record handed to the caller must not carry a closed handle.
  taken.Head()->event = 0;
  if (out) *out = std::move(taken);
  return WaitResult::kDone;
}

BOOL Z4_COM_Thread::PostInitCom(uint32_t com, uint32_t portMode, HWND window, uint32_t param1,
                                uint32_t param2) {
  // Only the low bytes of com and portMode travel, in the first two bytes of the block. The block
  // byte 0xFF of the address becomes the task code, and its bit 0x80 makes the block mandatory in
  // PostBlockTask.
  uint8_t block[256] = {};
  block[0] = uint8_t(com);
  block[1] = uint8_t(portMode);
  Z4_DEV_ADDR a = MakeDevAddr(0, 0, 0, 0, 0xFF, 0);
  return PostBlockTask(a, 255, block, window, param1, param2) != 0;
}

// The block byte of addr serves as the task code; besides it only network, node and channel are
// taken over. Bit 0x80 marks a write, which needs 256 bytes of data; a read may pass a null block.
uint32_t Z4_COM_Thread::PostBlockTask(const Z4_DEV_ADDR& addr, uint8_t priority,
                                      const uint8_t* block, HWND window, uint32_t param1,
                                      uint32_t param2) {
  if ((addr.block & 0x80) && !block) return 0;
  uint16_t code = addr.block;
  QueuedTask t = MakeTask(code, porttask::kHeaderSize);
  Z4_COM_TASK* h = t.Head();
  h->priority = priority;
  h->timeout = 6000;
  h->network = addr.network;
  h->node = addr.node;
  h->channel = addr.channel;
  h->param1 = param1;
  h->param2 = param2;
  if (block) memcpy(h->block, block, 256);
  return PostTaskRecord(std::move(t), window);
}

namespace {
// The code must be one that FindTaskKind lists, since the record's size is read straight from its
// answer. A null address leaves network, node and channel as MakeTask set them.
QueuedTask AddressedTask(uint16_t code, const uint8_t* address, uint32_t param1, uint32_t param2) {
  QueuedTask t = MakeTask(code, porttask::FindTaskKind(code)->size);
  Z4_COM_TASK* h = t.Head();
  if (address) {
    h->network = address[0];
    h->node = address[1];
    h->channel = address[2];
  }
  h->param1 = param1;
  h->param2 = param2;
  return t;
}
}  // namespace

uint32_t Z4_COM_Thread::PostReceiveDevice(const uint8_t address[3], HWND window, uint32_t param1,
                                          uint32_t param2) {
  return PostTaskRecord(AddressedTask(porttask::kReceiveDevice, address, param1, param2), window);
}

uint32_t Z4_COM_Thread::PostSendDevice(const uint8_t address[3], const uint8_t* image, HWND window,
                                       uint32_t param1, uint32_t param2) {
  if (!image) return 0;
  QueuedTask t = AddressedTask(porttask::kSendDevice, address, param1, param2);
  // The image is copied behind the header, so the caller may release its buffer as soon as this
  // returns.
  memcpy(t.bytes.get() + porttask::kHeaderSize, image, porttask::kDeviceImageSize);
  return PostTaskRecord(std::move(t), window);
}

uint32_t Z4_COM_Thread::PostSendDirectory(const uint8_t address[3], const uint8_t* headers, HWND window,
                                          uint32_t param1, uint32_t param2,
                                          const porttask::DirectoryChanges* changes) {
  if (!headers) return 0;
  QueuedTask t = AddressedTask(porttask::kSendDirectory, address, param1, param2);
  if (changes) memcpy(t.Head()->block, changes, sizeof *changes);
  // The headers start two bytes into the directory area; those two bytes are not supplied by the
  // caller, hence the length of kDirectorySize - 2.
  memcpy(t.bytes.get() + porttask::kHeaderSize + 2, headers, porttask::kDirectorySize - 2);
  return PostTaskRecord(std::move(t), window);
}

uint32_t Z4_COM_Thread::PostReceivePart(const uint8_t address[3], uint8_t bank, uint8_t page,
                                        uint8_t slot, HWND window, uint32_t param1,
                                        uint32_t param2) {
  QueuedTask t = AddressedTask(porttask::kReceivePart, address, param1, param2);
  // Bank, page and slot lie directly behind the header. PostSendPart uses the same layout, and
  // Dispatch reads it back from there.
  uint8_t* key = t.bytes.get() + porttask::kHeaderSize;
  key[0] = bank;
  key[1] = page;
  key[2] = slot;
  return PostTaskRecord(std::move(t), window);
}

uint32_t Z4_COM_Thread::PostSendPart(const uint8_t address[3], uint8_t bank, uint8_t page,
                                     uint8_t slot, const uint8_t* record, HWND window,
                                     uint32_t param1, uint32_t param2) {
  if (!record) return 0;
  QueuedTask t = AddressedTask(porttask::kSendPart, address, param1, param2);
  // The 256-byte record travels in the header's block; only the three-byte key lies behind it.
  memcpy(t.Head()->block, record, 256);
  uint8_t* key = t.bytes.get() + porttask::kHeaderSize;
  key[0] = bank;
  key[1] = page;
  key[2] = slot;
  return PostTaskRecord(std::move(t), window);
}

uint32_t Z4_COM_Thread::PostReceiveAlarms(const uint8_t address[3], BOOL acknowledge, HWND window,
                                          uint32_t param1, uint32_t param2) {
  QueuedTask t = AddressedTask(porttask::kReceiveAlarms, address, param1, param2);
  reinterpret_cast<AlarmArea*>(t.bytes.get() + porttask::kHeaderSize)->acknowledge = acknowledge ? 1 : 0;
  return PostTaskRecord(std::move(t), window);
}

uint32_t Z4_COM_Thread::PostReceiveMeasureValues(const uint8_t address[3], HWND window,
                                                 uint32_t param1) {
  return PostTaskRecord(AddressedTask(porttask::kMeasure, address, param1, 0), window);
}

uint32_t Z4_COM_Thread::PostSendDataFile(const uint8_t* dataFile, HWND window, uint32_t param1,
                                         uint32_t param2) {
  if (!dataFile) return 0;
  QueuedTask t = AddressedTask(porttask::kSendDataFile, nullptr, param1, param2);
  memcpy(t.bytes.get() + porttask::kHeaderSize, dataFile, porttask::kDataFileSize);
  return PostTaskRecord(std::move(t), window);
}

uint32_t Z4_COM_Thread::PostUpdateFirmware(const uint8_t* firmware, const uint8_t* dataFile,
                                           HWND window, uint32_t param1, uint32_t param2) {
  if (!firmware || !dataFile) return 0;
  QueuedTask t = AddressedTask(porttask::kUpdateFirmware, nullptr, param1, param2);
  memcpy(t.bytes.get() + porttask::kHeaderSize, firmware, porttask::kFirmwareSize);
  // Both images share one buffer: the data file begins exactly where the firmware's kFirmwareSize
  // bytes end.
  memcpy(t.bytes.get() + porttask::kHeaderSize + porttask::kFirmwareSize, dataFile,
         porttask::kDataFileSize);
  return PostTaskRecord(std::move(t), window);
}

// Unlike the other senders this does not copy the image. The task carries a four-byte key and
// m_orbitImages maps it to the caller's pointer, so the buffer must stay valid until the task has
// finished with it.
uint32_t Z4_COM_Thread::PostSendOrbitData(const uint8_t* image, HWND window, uint32_t param1,
                                          uint32_t param2) {
  if (!image) return 0;
  QueuedTask t = AddressedTask(porttask::kSendOrbit, nullptr, param1, param2);
  t.Head()->network = 2;
  uint32_t key;
  {
    CLockedCode lock(&m_queueLock, kQueueLockMs);
    if (!lock.IsLocked()) return 0;
    if (++m_nextOrbitKey == 0) ++m_nextOrbitKey;
    key = m_nextOrbitKey;
    m_orbitImages[key] = image;
  }
  memcpy(t.bytes.get() + porttask::kHeaderSize, &key, 4);
  uint32_t id = PostTaskRecord(std::move(t), window);
  // Called only to remove the map entry, because no task will come to fetch it.
  if (!id) OrbitImage(key);
  return id;
}

// Hands the pointer out once and forgets it; a second call with the same key returns null.
const uint8_t* Z4_COM_Thread::OrbitImage(uint32_t key) {
  CLockedCode lock(&m_queueLock, CExecutionLock::kForever);
  auto it = m_orbitImages.find(key);
  if (it == m_orbitImages.end()) return nullptr;
  const uint8_t* image = it->second;
  m_orbitImages.erase(it);
  return image;
}

// False can mean stopping, a busy queue lock or nothing to do, so Run checks the stop event itself
// afterwards.
bool Z4_COM_Thread::GetNextTask(Z4_COM_TASK& copy) {
  if (!m_stopEvent || IsSet(m_stopEvent)) return false;
  CLockedCode lock(&m_queueLock, kQueueLockMs);
  if (!lock.IsLocked()) return false;
  // An abort is meant for the task that was running when its duplicate
  // came (set under this lock); one that came as it ended is not the next
  // task's.
  m_abort = 0;
  return m_queue.TakeNext(GetTickCount(), copy);
}

bool Z4_COM_Thread::GetTaskData(uint32_t id, void* buffer, uint32_t size) {
  CLockedCode lock(&m_queueLock, kQueueLockMs);
  if (!lock.IsLocked()) return false;
  QueuedTask* t = m_queue.Find(id);
  if (!t) return false;
  // Copies the smaller of the two sizes and still returns true; the rest of a larger buffer keeps
  // its old content, so callers that care clear it first.
  memcpy(buffer, t->bytes.get(), size < t->size ? size : t->size);
  return true;
}

bool Z4_COM_Thread::StoreResult(const void* copy, uint32_t size) {
  CLockedCode lock(&m_queueLock, kQueueLockMs);
  if (!lock.IsLocked()) return false;
  return m_queue.Store(static_cast<const uint8_t*>(copy), size);
}

void Z4_COM_Thread::WakeWaiter(uint32_t id) {
  // Under the lock and only while the task is queued: a replaced task's
  // event was handed to its poster, whose WaitTask may have closed it.
  CLockedCode lock(&m_queueLock, CExecutionLock::kForever);
  QueuedTask* t = m_queue.Find(id);
  if (t)
    if (HANDLE e = BitsHandle(t->Head()->event)) SetEvent(e);
}

// Unlinks the record first, so that waking and posting happen outside the queue lock on a record
// nobody else can find. False means the lock was busy or the id is no longer queued.
bool Z4_COM_Thread::FinishTask(uint32_t id) {
  QueuedTask t;
  {
    CLockedCode lock(&m_queueLock, kQueueLockMs);
    if (!lock.IsLocked() || !m_queue.Unlink(id, t)) return false;
  }
  Z4_COM_TASK* h = t.Head();
  if (HANDLE e = BitsHandle(h->event)) {
    SetEvent(e);
    CloseHandle(e);
    h->event = 0;
  }
  // The window gets the full record, including the data behind the header.
  if (h->window) PostHeapCopy(BitsWindow(h->window), porttask::kMsgDeviceData, 0, t.bytes.get(), t.size);
  return true;
}

// Watch tasks are not removed but turned into end-watch tasks, so the worker itself does the
// closing step when it next takes them. Nothing changes when the queue lock stays busy.
void Z4_COM_Thread::StopWatch() {
  CLockedCode lock(&m_queueLock, kQueueLockMs);
  if (!lock.IsLocked()) return;
  for (QueuedTask& t : m_queue.Tasks())
    if (t.Head()->code == porttask::kWatch) t.Head()->code = porttask::kEndWatch;
}

// Zeroes the scan status as a whole and, unlike StopWatch, waits for its lock without limit.
void Z4_COM_Thread::StopScan() {
  CLockedCode lock(&m_statusLock, CExecutionLock::kForever);
  memset(&m_status, 0, sizeof m_status);
}

// Returns the previous state, so a caller can restore it later.
BOOL Z4_COM_Thread::SetMeasuring(BOOL on) { return m_measuring.exchange(on); }

bool Z4_COM_Thread::CancelBackgroundWork() {
  SetMeasuring(FALSE);
  StopWatch();
  StopScan();
  CLockedCode lock(&m_queueLock, kQueueLockMs);
  // An unreadable queue is reported as still busy, the cautious answer for a caller that wants the
  // port idle.
  if (!lock.IsLocked()) return true;
  return m_queue.AnyNotDone();
}

// --- reporting ---

// A port of this computer is named as its tree node is ("COM3: "); one of
// another computer has that server's address and TCP port first.
std::wstring Z4_COM_Thread::Prefix() const {
  wchar_t p[96];
  const uint32_t ipv4 = m_port.ServerIpv4();
  // Both 0 and 0xFFFFFFFF stand for this computer.
  if (ipv4 == 0 || ipv4 == 0xFFFFFFFF) {
    swprintf(p, 96, L"COM%u: ", unsigned(m_port.ComNumber()));
    return p;
  }
  CString ip = IpToText(ipv4);
  swprintf(p, 96, L"%ls:%d COM%u: ", ip.GetString(), int(m_port.ServerPort()),
           unsigned(m_port.ComNumber()));
  return p;
}

// The finished text goes out through "%s": a '%' in a device or server name
// or an error text is shown as it is.
void Z4_COM_Thread::ReportError(WPARAM mode, const std::wstring& text) {
  FlashStatusBarErrorStr(mode, L"%s", (Prefix() + text).c_str());
}

void Z4_COM_Thread::ReportInfo(WPARAM mode, const std::wstring& text) {
  SetStatusBarInfo(mode, L"%s", (Prefix() + text).c_str());
}

Z4_COM_Thread::Progress::~Progress() {
  // A percentage below zero means that no step was shown, so the status bar is left alone.
  if (m_percent >= 0) SetStatusBarText(0, IDS_READY);
}

// Updates the text only when the whole percentage changes: of 300 steps, numbers 3, 4 and 5 all
// give 1 and cause one update. A total of 0 counts as finished, which also avoids dividing by
// zero.
void Z4_COM_Thread::Progress::Step(size_t done, size_t total) {
  const int percent = total ? int(done * 100 / total) : 100;
  if (percent == m_percent) return;
  m_percent = percent;
  CString format = LoadResFormat(m_id);
  if (format.IsEmpty()) return;
  CString text;
  text.Format(format, percent);
  FlashStatusBarErrorStr(kStatusSteady, L"%s", (m_thread.Prefix() + text.GetString()).c_str());
}

void Z4_COM_Thread::ReportInfoById(WPARAM mode, UINT id, ...) {
  va_list args;
  va_start(args, id);
  CString text;
  FormatResStringV(text, id, args);
  va_end(args);
  if (text.IsEmpty()) return;  // no text of that id
  ReportInfo(mode, std::wstring(text.GetString()));
}

// --- worker ---

UINT __cdecl Z4_COM_Thread::WorkerProc(LPVOID self) {
  auto* t = static_cast<Z4_COM_Thread*>(self);
  // Lets the pipe client's waits on this thread end as soon as the stop event is set.
  CReplySlots::SetThreadStopEvent(t->m_stopEvent);
  t->Run();
  CReplySlots::SetThreadStopEvent(nullptr);
  return 0;
}

// Works on a copy of the task's header while the record itself stays in the queue, where other
// threads can still find or replace it.
void Z4_COM_Thread::Run() {
  for (;;) {
    Z4_COM_TASK task;
    if (!GetNextTask(task)) {
      if (IsSet(m_stopEvent)) return;
      // While the scan has work the loop returns to the queue after each step, so a posted task
      // waits for one scan step at most.
      if (ScanStep()) continue;
      DWORD r = WaitForSingleObject(m_workEvent, kIdleWaitMs);
      // A failed wait ends the thread rather than letting it spin.
      if (r != WAIT_OBJECT_0 && r != WAIT_TIMEOUT) return;
      if (IsSet(m_stopEvent)) return;
      // Reset before the queue is looked at again. A task queued before the reset is found by the
      // next GetNextTask, and one signalled after it ends the next wait at once.
      ResetEvent(m_workEvent);
      continue;
    }
    Dispatch(task);
    PublishIdent();
    // An unfinished task is neither stored nor reported here; the scan gets one step in between,
    // so that such a task does not starve it.
    if (!task.done) {
      ScanStep();
      continue;
    }
    // An error overrides whatever success the task function left. Owner reads and unlocks clear
    // the error themselves and so stay silent here.
    if (task.error) {
      task.success = 0;
      ReportError(1, Z4ComErrorText(task.error));
    }
    // Must come before the waiter is woken: WaitTask looks for done in the stored record and would
    // otherwise report a time-out.
    StoreResult(&task, sizeof task);
    if (task.window)
      FinishTask(task.id);
    else
      WakeWaiter(task.id);
  }
}

void Z4_COM_Thread::Dispatch(Z4_COM_TASK& task) {
  switch (task.code) {
    case porttask::kInitCom: TaskInitCom(task); break;
    case porttask::kReceiveDevice:
      SkipScanAddress(task);
      TaskReadZ4(task);
      break;
    case porttask::kSendDevice:
      SkipScanAddress(task);
      ForgetWatchedDevice();
      // The whole machine is written as the image has it: what this thread
      // read or wrote before may have changed on the machine since (its
      // panel, another program), so no block is skipped as already there.
      ForgetCache();
      TaskWriteZ4(task);
      break;
    case porttask::kSendDirectory:
      SkipScanAddress(task);
      ForgetWatchedDevice();
      // A send the user asked for writes: the machine's copy may have
      // changed since this thread last saw it, so nothing is skipped.
      ForgetCache();
      TaskSendGroupHeaders(task);
      break;
    case porttask::kReceivePart: TaskPartTransfer(task); break;
    case porttask::kSendPart: {
      uint8_t head[porttask::kHeaderSize + 3] = {};
      const uint8_t* key = head + porttask::kHeaderSize;
      // The result of GetTaskData has to be tested, because the zeroed buffer of a task that is
      // gone would look like bank 0, page 0, slot 0, the one part that drops the watched device.
      if (GetTaskData(task.id, head, sizeof head) && !key[0] && !key[1] && !key[2])
        ForgetWatchedDevice();
      ForgetCache();  // as for the directory: a sent part is written
      TaskPartTransfer(task);
      break;
    }
    case porttask::kWatch: TaskWatch(task); break;
    case porttask::kEndWatch: TaskEndWatch(task); break;
    case porttask::kReceiveAlarms: TaskReceiveAlarms(task); break;
    case porttask::kMeasure: TaskMeasure(task); break;
    case porttask::kSendDataFile: TaskSendDataFile(task); break;
    case porttask::kUpdateFirmware: TaskUpdateFirmware(task); break;
    case porttask::kSendOrbit: TaskSendOrbit(task); break;
    case porttask::kUnlock: TaskUnlock(task); break;
    case porttask::kOwnerRead: TaskOwnerRead(task); break;
    default: TaskNotBuilt(task); break;
  }
}

// --- block transfer ---

void Z4_COM_Thread::ForgetCache() {
  // Afterwards the next write of any block goes to the machine, whatever was transferred before.
  CLockedCode lock(&m_cacheLock, CExecutionLock::kForever);
  m_cache.clear();
}

size_t Z4_COM_Thread::CachedBlocks() {
  CLockedCode lock(&m_cacheLock, CExecutionLock::kForever);
  return m_cache.size();
}

// Moves one 256-byte block, with up to five attempts, and remembers it in the cache on success.
// Only writes are skipped when the cache holds the same bytes; a read always asks the machine.
bool Z4_COM_Thread::TransferBlock(Z4_DEV_ADDR a, uint8_t* block, bool quiet) {
  const bool write = (a.block & 0x80) != 0;
  const uint32_t key = CacheKey(a);
  if (write) {
    CLockedCode lock(&m_cacheLock, CExecutionLock::kForever);
    auto it = m_cache.find(key);
    if (it != m_cache.end() && memcmp(it->second.data(), block, 256) == 0) return true;
  }
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Reading the flag also clears it, so one abort ends one transfer. It is looked at between
    // attempts, not during a request.
    if (m_abort.exchange(0)) break;
    if (IsSet(m_stopEvent)) break;
    if (!quiet && (a.page < 4 || (a.page >= 64 && a.page < 128))) {
      bool groups = m_rules.useGroups ? m_rules.useGroups() : true;
      // Pages 64 to 127 are described like 0 to 63, so page 66 appears as page 2.
      std::wstring what = DescribeBlock(a.block, a.page % 64, groups);
      ReportInfoById(1, write ? IDS_PORT_WRITING_BLOCK : IDS_PORT_READING_BLOCK, what.c_str());
    }
    // Slot 0 of a group's page is its header, marked as this program's; the
    // pages of data files (9-15) and firmware (32-47) hold plain image blocks.
    const bool imagePage = (a.page > 8 && a.page < 64) || (a.page >= 128 && a.page != 255);
    // Block 0xA0 on page 66 is a group header and gets marked, in the caller's own buffer. On page
    // 10 or 130 the same block number holds image data, which a changed byte would spoil.
    if (write && (a.block & 0x7F) == 0x20 && !imagePage) {
      block[175] |= 0x80;
      if (a.page == 0)
        for (int off : {159, 163, 167, 171}) block[off] &= 0xFE;
    }
    BOOL ok = write ? m_port.WriteBlock(a, block) : m_port.ReadBlock(a, block);
    if (ok) {
      // The port may have renewed its ident during the transfer.
      PublishIdent();
      CLockedCode lock(&m_cacheLock, CExecutionLock::kForever);
      memcpy(m_cache[key].data(), block, 256);
      return true;
    }
    // The first failure is always retried, even a fatal one; from the second on, a fatal error
    // ends the loop.
    if (attempt >= 1 && IsFatalError(m_port.LastError())) break;
  }
  // The machine may have lost what the cache remembers: no later write is
  // skipped on the strength of it.
  ForgetCache();
  return false;
}

bool Z4_COM_Thread::ReadTaskBlock(uint8_t blockByte, int bank, int page, Z4_COM_TASK& task,
                                  uint32_t* deadline) {
  uint8_t pageByte = TaskPageByte(blockByte, bank, page, ident::Extended(m_port.IdentBlock()));
  DWORD now = GetTickCount();
  // The signed difference survives the wrap of the tick counter: deadline 100 at tick 0xFFFFFFF0
  // leaves 116 ms. A deadline already past becomes 0. After the transfer the deadline is set to
  // the same remainder from then on, so the transfer's own duration is not counted against it.
  int32_t remaining = int32_t(*deadline - now);
  if (remaining < 0) remaining = 0;
  Z4_DEV_ADDR a = MakeDevAddr(task.network, task.node, task.channel, pageByte, blockByte,
                              uint32_t(remaining));
  task.success = TransferBlock(a, task.block, false) ? 1 : 0;
  if (!task.success) task.error = uint8_t(m_port.LastError());
  *deadline = GetTickCount() + uint32_t(remaining);
  task.done = 1;
  return task.success != 0;
}

// On failure the task is completed with the error, and the caller only has to return. On success
// done is left alone, since the ident is just the first step.
bool Z4_COM_Thread::ReadIdent(Z4_COM_TASK& task, uint8_t* out) {
  if (!m_port.GetDeviceState(task.node, task.channel, out)) {
    task.success = 0;
    task.error = uint8_t(m_port.LastError());
    task.done = 1;
    return false;
  }
  PublishIdent();
  DeviceModelInfo m = DeviceModel(out);
  task.version = m.version;
  task.kind = m.kind;
  return true;
}

// --- questions of other threads ---

namespace {
// The task thread whose unlock is running on this thread.
thread_local Z4_COM_Thread* t_unlocking = nullptr;
constexpr uint8_t kAskedPriority = 250;
constexpr size_t kIdentLockByte = 150;  // bit 2: locked
constexpr uint8_t kIdentLocked = 0x04;
constexpr size_t kIdentGroupByte = 192;  // 255: no group known, read again
}  // namespace

// Gives other threads a copy under m_seenLock, so they need not touch the port's own block. The
// time stored is that of the reading, not of the copying; publishing an old ident again does not
// make it look fresh.
void Z4_COM_Thread::PublishIdent() {
  std::lock_guard<std::mutex> lock(m_seenLock);
  memcpy(m_seenIdent, m_port.IdentBlock(), 256);
  m_seenAt = m_port.IdentTime();
  m_seen = true;
}

// Blocks the calling thread until the worker has unlocked the machine or refused. It pumps while
// waiting, because the questions the unlock raises are answered on this very thread.
BOOL Z4_COM_Thread::UnlockMachine() {
  {
    // As the port answers the first step of its unlock from its cache.
    std::lock_guard<std::mutex> lock(m_seenLock);
    // An ident read 5000 ms ago still counts, one of 5001 ms does not. The unsigned difference
    // also holds when the timer wraps.
    const bool fresh = m_seen && timeGetTime() - m_seenAt < 5001 && m_seenIdent[kIdentGroupByte] < 255;
    if (fresh && !(m_seenIdent[kIdentLockByte] & kIdentLocked)) return TRUE;
  }
  QueuedTask t = MakeTask(porttask::kUnlock, porttask::kHeaderSize);
  Z4_COM_TASK* h = t.Head();
  h->priority = kAskedPriority;
  h->timeout = 6000;
  h->param1 = ++m_askSerial;  // never a duplicate of another question
  const uint32_t id = PostTaskRecord(std::move(t), nullptr);
  QueuedTask done;
  if (!id || !AwaitAsked(id, true, &done)) return FALSE;
  return done.Head()->success != 0;
}

// Returns false with Z4_ERR_TIMEOUT when no answer was obtained, otherwise with the port's own
// error; out is written only on success.
bool Z4_COM_Thread::ReadBlockAsOwner(const Z4_DEV_ADDR& addr, uint8_t out[256], uint32_t* error) {
  QueuedTask t = MakeTask(porttask::kOwnerRead, porttask::kHeaderSize);
  Z4_COM_TASK* h = t.Head();
  h->priority = kAskedPriority;
  h->timeout = 6000;
  h->network = addr.network;
  h->node = addr.node;
  h->channel = addr.channel;
  // Page in bits 0-7, block without its write bit in 8-14, serial in the upper half: page 2, block
  // 0x21 and serial 5 give 0x00052102. The serial keeps two reads of the same block from being
  // taken for duplicates.
  h->param1 = uint32_t(addr.page) | uint32_t(addr.block & 0x7F) << 8 | (++m_askSerial & 0xFFFF) << 16;
  // Carries the time limit on the way in and the port's error on the way back.
  h->param2 = addr.timeLimit;
  if (h->network == 0) h->node = h->channel = 0;
  const uint32_t id = PostTaskRecord(std::move(t), nullptr);
  QueuedTask done;
  if (!id || !AwaitAsked(id, false, &done)) {
    if (error) *error = Z4_ERR_TIMEOUT;
    return false;
  }
  const Z4_COM_TASK* d = done.Head();
  if (error) *error = d->param2;
  if (!d->success) return false;
  memcpy(out, d->block, 256);
  return true;
}

// Runs the waiting questions of other threads out of turn, one after another, until none is left.
// Dispatch is called with the queue lock released, as it may take long and StoreResult needs the
// lock.
void Z4_COM_Thread::ServeAskedTasks() {
  for (;;) {
    Z4_COM_TASK task;
    bool found = false;
    {
      CLockedCode lock(&m_queueLock, kQueueLockMs);
      if (!lock.IsLocked()) return;
      for (QueuedTask& t : m_queue.Tasks()) {
        Z4_COM_TASK* h = t.Head();
        if (h->done || h->taken || !IsAskedTask(h->code)) continue;
        // Marked under the lock, so that AwaitAsked no longer withdraws the question once it is
        // being worked on.
        h->taken = 1;
        memcpy(&task, h, sizeof task);
        found = true;
        break;
      }
    }
    if (!found) return;
    Dispatch(task);
    StoreResult(&task, sizeof task);
    WakeWaiter(task.id);
  }
}

// Goes straight to the port: no retries, no status text, and the block cache is neither used nor
// changed. The cast of the shifted param1 cuts off the serial.
void Z4_COM_Thread::TaskOwnerRead(Z4_COM_TASK& task) {
  const Z4_DEV_ADDR a = MakeDevAddr(task.network, task.node, task.channel, uint8_t(task.param1),
                                    uint8_t(task.param1 >> 8), task.param2);
  task.success = m_port.ReadBlock(a, task.block) ? 1 : 0;
  task.param2 = m_port.LastError();
  task.error = 0;  // the asker reports
  task.done = 1;
}

void Z4_COM_Thread::TaskUnlock(Z4_COM_TASK& task) {
  // The handlers are plain functions without an object, so they find this thread's task object
  // through t_unlocking. Both settings hold just for the duration of the unlock.
  static const MachineUnlockUi relay = {RelayPassword, RelayYesNo, RelayTell};
  t_unlocking = this;
  SetThreadMachineUnlockUi(&relay);
  task.success = m_port.UnlockMachine() ? 1 : 0;
  SetThreadMachineUnlockUi(nullptr);
  t_unlocking = nullptr;
  task.param2 = m_port.LastError();
  task.error = 0;  // refused quietly, as the asker decides
  task.done = 1;
}

INT_PTR Z4_COM_Thread::RelayPassword(const wchar_t* prompt, wchar_t* entry, int size) {
  // The last value is the answer that stands if nobody replies, here a cancel. The entry buffer is
  // filled directly by the answering thread while this one waits.
  UnlockQuestion q{0, prompt, entry, size, IDCANCEL};
  return t_unlocking ? t_unlocking->Relay(q) : IDCANCEL;
}

int Z4_COM_Thread::RelayYesNo(const wchar_t* text) {
  UnlockQuestion q{1, text, nullptr, 0, IDNO};
  return t_unlocking ? int(t_unlocking->Relay(q)) : IDNO;
}

void Z4_COM_Thread::RelayTell(const wchar_t* text) {
  UnlockQuestion q{2, text, nullptr, 0, IDOK};
  if (t_unlocking) t_unlocking->Relay(q);
}

// Parks the worker until the asking thread has answered or the stop event is set. The question
// lives on the worker's stack, so m_question is cleared before returning.
INT_PTR Z4_COM_Thread::Relay(UnlockQuestion& q) {
  // Kept apart because AnswerQuestion overwrites q.answer; a stop must yield the refusal.
  const INT_PTR refusal = q.answer;
  {
    std::lock_guard<std::mutex> lock(m_questionLock);
    m_question = &q;
  }
  // An answer left signalled from an earlier question would otherwise end the wait below at once.
  ResetEvent(m_answerEvent);
  SetEvent(m_questionEvent);
  HANDLE wait[2] = {m_answerEvent, m_stopEvent};
  // No time limit, since a person may be typing; the stop event is the way out.
  const DWORD r = WaitForMultipleObjects(2, wait, FALSE, INFINITE);
  {
    std::lock_guard<std::mutex> lock(m_questionLock);
    m_question = nullptr;
  }
  return r == WAIT_OBJECT_0 ? q.answer : refusal;
}

void Z4_COM_Thread::AnswerQuestion() {
  UnlockQuestion* q;
  {
    std::lock_guard<std::mutex> lock(m_questionLock);
    q = m_question;
  }
  ResetEvent(m_questionEvent);
  // The question may already have been taken back, for instance because the worker is stopping.
  if (!q) return;
  // Takes the process-wide handlers; the relay installed by TaskUnlock applies to the worker
  // thread. A missing password or yes/no handler counts as a refusal.
  const MachineUnlockUi& ui = ProcessMachineUnlockUi();
  switch (q->kind) {
    case 0:
      q->answer = ui.askPassword ? ui.askPassword(q->text, q->entry, q->size) : IDCANCEL;
      break;
    case 1:
      q->answer = ui.askYesNo ? ui.askYesNo(q->text) : IDNO;
      break;
    default:
      if (ui.tell) ui.tell(q->text);
      break;
  }
  // Comes last: once it is set, Relay may return and the question is gone.
  SetEvent(m_answerEvent);
}

// Waits in two phases: for a limited time until the task is taken, then without limit until it is
// done, because an unlock may be waiting for a person. False means failed, replaced or withdrawn.
bool Z4_COM_Thread::AwaitAsked(uint32_t id, bool pump, QueuedTask* out) {
  HANDLE event = nullptr;
  {
    CLockedCode lock(&m_queueLock, CExecutionLock::kForever);
    QueuedTask* t = m_queue.Find(id);
    if (!t) return false;
    event = BitsHandle(t->Head()->event);
  }
  if (!event) return false;
  const DWORD start = GetTickCount();
  bool taken = false;
  for (;;) {
    DWORD wait = INFINITE;
    if (!taken) {
      // Measured from the start, so questions and paint messages in between do not extend the time
      // allowed for taking the task.
      const DWORD gone = GetTickCount() - start;
      wait = gone < kOwnerTakesMs ? kOwnerTakesMs - gone : 0;
    }
    HANDLE handles[2] = {event, m_questionEvent};
    // Results in order: the task is done, a question has come, or a message is waiting. When
    // several are ready the lowest wins, so a finished task goes first.
    const DWORD r = pump ? MsgWaitForMultipleObjects(2, handles, FALSE, wait, QS_SENDMESSAGE | QS_PAINT)
                         : WaitForSingleObject(event, wait);
    if (r == WAIT_OBJECT_0) break;
    if (pump && r == WAIT_OBJECT_0 + 1) {
      AnswerQuestion();
      continue;
    }
    if (pump && r == WAIT_OBJECT_0 + 2) {
      // The window paints and other threads' sent messages are taken; input
      // waits until the answer is there.
      MSG m;
      while (PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&m);
      PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
      continue;
    }
    if (r != WAIT_TIMEOUT) return false;
    // Under the queue lock the task is either seen as taken or withdrawn, with no moment between
    // in which the worker could pick it up.
    CLockedCode lock(&m_queueLock, CExecutionLock::kForever);
    QueuedTask* t = m_queue.Find(id);
    if (!t) return false;
    if (t->Head()->taken || t->Head()->done) {
      taken = true;
      continue;
    }
    // Not taken in time: the task thread is busy; the question is withdrawn.
    QueuedTask withdrawn;
    m_queue.Unlink(id, withdrawn);
    // With the task unlinked, WakeWaiter no longer finds it, so nobody else uses the event.
    CloseHandle(event);
    return false;
  }
  // The event is already set, so this does not wait; it fetches the record and closes the event.
  return WaitTask(id, 0, out) == WaitResult::kDone;
}
