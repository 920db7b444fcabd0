#pragma once
// The task thread of one COM port of one server: a priority queue of port
// tasks, one worker that runs them block by block through the port's remote
// handle with retries and a cache of the last content seen at each address,
// progress and error texts in the status bar, and the finished tasks handed
// back by event or as message 1825.
#include <winsock2.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "devicelink/protocol/PortTask.h"
#include "devicelink/remote/RemoteComPort.h"
#include "devicelink/tasks/DeviceData.h"
#include "devicelink/tasks/RecordRules.h"
#include "devicelink/tasks/TaskQueue.h"
#include "foundation/locks/ExecutionLock.h"

class CWinThread;

// Stamps the address at which a device answered into its group header when
// the header stores another one, and logs the correction; FALSE when nothing
// changed or in read-only mode (then nothing is logged or written).
bool AddressCheck(uint8_t* block, const Z4_DEV_ADDR& addr);

// Posts lParam = a heap copy of size bytes (size 0: data itself); 0 when
// nothing was posted. A copy whose post fails is freed here.
// The system time as a FILETIME value.
uint64_t NowFileTime();

int PostHeapCopy(HWND window, UINT message, WPARAM wParam, const void* data, size_t size);

class Z4_COM_Thread {
 public:
  // ipv4 0 = the local server.
  Z4_COM_Thread(uint32_t ipv4, uint16_t port, uint32_t com, const DeviceRecordRules& rules);
  ~Z4_COM_Thread();
  Z4_COM_Thread(const Z4_COM_Thread&) = delete;
  Z4_COM_Thread& operator=(const Z4_COM_Thread&) = delete;

  // Posters: the task id, 0 when it was not queued. A zero window makes the
  // task complete through an event; wait for it with WaitTask.
  BOOL PostInitCom(uint32_t com, uint32_t portMode, HWND window, uint32_t param1, uint32_t param2);
  uint32_t PostBlockTask(const Z4_DEV_ADDR& addr, uint8_t priority, const uint8_t* block,
                         HWND window, uint32_t param1, uint32_t param2);
  uint32_t PostReceiveDevice(const uint8_t address[3], HWND window, uint32_t param1,
                             uint32_t param2 = 0);
  uint32_t PostSendDevice(const uint8_t address[3], const uint8_t* image, HWND window,
                          uint32_t param1, uint32_t param2 = 0);
  // changes: what headers changed against what the machine holds; only the
  // pages it names are written, each keeping the bytes the sender did not
  // change. None: every page is written as given.
  uint32_t PostSendDirectory(const uint8_t address[3], const uint8_t* headers, HWND window, uint32_t param1,
                             uint32_t param2 = 0, const porttask::DirectoryChanges* changes = nullptr);
  uint32_t PostReceivePart(const uint8_t address[3], uint8_t bank, uint8_t page, uint8_t slot,
                           HWND window, uint32_t param1, uint32_t param2 = 0);
  uint32_t PostSendPart(const uint8_t address[3], uint8_t bank, uint8_t page, uint8_t slot,
                        const uint8_t* record, HWND window, uint32_t param1, uint32_t param2 = 0);
  uint32_t PostReceiveAlarms(const uint8_t address[3], BOOL acknowledge, HWND window,
                             uint32_t param1, uint32_t param2 = 0);
  // Continuous measurement runs while measuring is on (SetMeasuring).
  uint32_t PostReceiveMeasureValues(const uint8_t address[3], HWND window, uint32_t param1);
  uint32_t PostSendDataFile(const uint8_t* dataFile, HWND window, uint32_t param1,
                            uint32_t param2 = 0);
  // The caller keeps the 2 MB image alive until the task is finished.
  uint32_t PostSendOrbitData(const uint8_t* image, HWND window, uint32_t param1,
                             uint32_t param2 = 0);
  uint32_t PostUpdateFirmware(const uint8_t* firmware, const uint8_t* dataFile, HWND window,
                              uint32_t param1, uint32_t param2 = 0);
  // Watches the bus addresses whose mask character is '1' (or the one
  // device of a Protocol 2 logging port) until StopWatch; findings come as
  // message 1827. 0 for a mask without a '1'.
  uint32_t PostWatch(HWND window, const char* mask, uint32_t param1);
  uint32_t PostTaskRecord(QueuedTask task, HWND window);

  enum class WaitResult { kDone, kReplaced, kTimeout, kUnknown };
  // Waits for a task posted without a window and takes its finished record
  // out of the queue; kReplaced when a duplicate took its place.
  WaitResult WaitTask(uint32_t id, DWORD ms, QueuedTask* out);

  uint32_t NextTaskId();
  bool GetTaskData(uint32_t id, void* buffer, uint32_t size);
  bool StoreResult(const void* copy, uint32_t size);
  // Sets the event of a finished task that a poster waits for.
  void WakeWaiter(uint32_t id);
  bool FinishTask(uint32_t id);
  void StopWatch();
  void StopScan();
  // Scans the port: a single device (network 0) or the bus addresses whose
  // mask character is '1'; results come as message 1824.
  void StartScan(HWND window, uint8_t network, const char* mask, uint32_t param);
  void SkipScanAddress(const Z4_COM_TASK& task);
  // The surveillance's freshly read group header offered to a scan waiting
  // at that address; a needed address correction is stamped into the
  // header (byte 128 bit 0 cleared) for the caller to write.
  bool ScanStepAt(const Z4_DEV_ADDR& addr, uint8_t header[256], uint16_t version, uint32_t kind);
  // The single device (address index 0) is identified again by every
  // running surveillance.
  void ForgetWatchedDevice();
  BOOL SetMeasuring(BOOL on);
  BOOL IsMeasuring() const { return m_measuring.load(); }
  void SetOptions(uint8_t options) { m_options = options; }
  uint8_t Options() const { return m_options; }
  // Ends measuring, surveillance and the scan; TRUE while a task is still
  // queued (the workspace waits on its threads with it).
  bool CancelBackgroundWork();
  // Task threads of this process (for tests and diagnostics).
  static size_t ThreadCount();

  // The task thread alone drives its port. Other threads (the window's, a
  // dialog's) ask it:
  // - UnlockMachine: TRUE when the machine is not locked or was unlocked.
  //   What the task thread read of the machine within the last 5 seconds
  //   answers at once; otherwise the task thread runs the port's unlock and
  //   hands its questions (password, "Don't ask me again?", wrong password)
  //   to the calling thread, which shows them and meanwhile keeps painting
  //   and taking sent messages (a measurement answers between its passes).
  //   FALSE when the task thread does not take the question within
  //   kOwnerTakesMs (it is withdrawn).
  BOOL UnlockMachine();
  // - ReadBlockAsOwner: one read of the port's block at the address (as
  //   CRemoteComPort::ReadBlock), for a thread that may wait; the port's
  //   error in *error.
  bool ReadBlockAsOwner(const Z4_DEV_ADDR& addr, uint8_t out[256], uint32_t* error);
  static constexpr DWORD kOwnerTakesMs = 3000;
  // The port's flags word (any thread).
  uint16_t PortFlags() const { return m_port.Flags(); }
  // The port as the finished tasks left it (read after the task that set
  // what is read has finished).
  const CRemoteComPort& Port() const { return m_port; }
  // The worker's transfer of one block with the retries and the cache.
  bool TransferBlock(Z4_DEV_ADDR addr, uint8_t* block, bool quiet);
  bool ReadTaskBlock(uint8_t blockByte, int bank, int page, Z4_COM_TASK& task, uint32_t* deadline);
  // Writes count blocks of data from firstBlock on to bank 0 from page/slot
  // on, framed by the transfer marker; requiredKind 0 = any device.
  bool SendBlockRange(Z4_COM_TASK& task, const uint8_t* data, uint32_t firstBlock, uint8_t page,
                      uint8_t slot, uint32_t count, uint32_t requiredKind, double start,
                      double end);
  // Cached blocks (for tests).
  size_t CachedBlocks();

  // Texts with the port prefix to the status target.
  void ReportError(WPARAM mode, const std::wstring& text);
  void ReportInfo(WPARAM mode, const std::wstring& text);
  // The string table's text of the id, formatted with the arguments (a
  // translation that asks for other conversions gives way to the program's
  // own text), with the port prefix.
  void ReportInfoById(WPARAM mode, UINT id, ...);
  // The steady progress of a long task: the text of the id (one "%d", the
  // percent) with the port prefix, shown when the percent changes; "Ready"
  // when the task ends.
  class Progress {
   public:
    Progress(Z4_COM_Thread& thread, UINT id) : m_thread(thread), m_id(id) {}
    ~Progress();
    void Step(size_t done, size_t total);

   private:
    Z4_COM_Thread& m_thread;
    UINT m_id;
    int m_percent = -1;
  };

 private:
  static UINT __cdecl WorkerProc(LPVOID self);
  void Run();
  void Dispatch(Z4_COM_TASK& task);
  void ForgetCache();
  bool GetNextTask(Z4_COM_TASK& copy);
  bool ScanStep();
  // The scan status and mask as they are now; FALSE when the lock was busy.
  bool CopyScan(Z4_COM_STATUS& status, std::string& mask);
  void CompleteDropped(std::vector<QueuedTask>& dropped);
  // Closes the event of a task replaced by a duplicate (queue lock held).
  bool TakeReplaced(uint32_t id);
  std::wstring Prefix() const;
  bool ReadIdent(Z4_COM_TASK& task, uint8_t* out);
  void CopyFailed(Z4_COM_TASK& task);
  // The whole queued record of the task, and its store back with the header.
  bool FetchRecord(Z4_COM_TASK& task, std::vector<uint8_t>& record);
  bool StoreRecord(Z4_COM_TASK& task, std::vector<uint8_t>& record);

  // Handlers.
  void TaskInitCom(Z4_COM_TASK& task);
  void TaskReadZ4(Z4_COM_TASK& task);
  void TaskWriteZ4(Z4_COM_TASK& task);
  void TaskSendGroupHeaders(Z4_COM_TASK& task);
  bool SendChangedPages(Z4_COM_TASK& task, uint8_t* headers, const porttask::DirectoryChanges& changes,
                        int banks, int count, uint32_t* deadline, porttask::DirectoryChanges& written);
  void TaskPartTransfer(Z4_COM_TASK& task);
  void TaskNotBuilt(Z4_COM_TASK& task);
  void TaskReceiveAlarms(Z4_COM_TASK& task);
  void TaskMeasure(Z4_COM_TASK& task);
  void TaskSendDataFile(Z4_COM_TASK& task);
  void TaskUpdateFirmware(Z4_COM_TASK& task);
  void TaskSendOrbit(Z4_COM_TASK& task);
  void TaskWatch(Z4_COM_TASK& task);
  void TaskEndWatch(Z4_COM_TASK& task);
  void WatchPass(Z4_COM_TASK& task, std::vector<uint8_t>& w);
  bool WatchIdentify(Z4_COM_TASK& task, std::vector<uint8_t>& w, int index, const Z4_DEV_ADDR& at,
                     bool known, uint8_t options);
  bool WatchPoll(Z4_COM_TASK& task, std::vector<uint8_t>& w, int index, const Z4_DEV_ADDR& at);
  bool WatchAlarms(Z4_COM_TASK& task, std::vector<uint8_t>& w, int index, const Z4_DEV_ADDR& at);
  bool EndWatchDevice(const Z4_DEV_ADDR& at);
  bool WatchBlock(Z4_COM_TASK& task, Z4_DEV_ADDR at, uint8_t blockByte, uint8_t* block, bool quiet);
  void PostWatchData(const Z4_COM_TASK& task, std::vector<uint8_t>& w);
  void PostMeasurement(const CMeasureRecord& record, const Z4_COM_TASK& task);
  void RefuseWhileMeasuring(uint32_t measuringId);
  bool ReadPartOfSample(Z4_COM_TASK& task, const uint8_t* id, int part, int bank,
                        CMeasureRecord& record);
  void ShowTransfer(WPARAM mode, const std::wstring& text);
  // The questions of other threads (unlock, block read), which the
  // measurement answers between its passes.
  static bool IsAskedTask(uint16_t code) { return code == porttask::kUnlock || code == porttask::kOwnerRead; }
  void ServeAskedTasks();
  void TaskUnlock(Z4_COM_TASK& task);
  void TaskOwnerRead(Z4_COM_TASK& task);
  // What the port knows of its machine, for the fast answer of UnlockMachine.
  void PublishIdent();
  // Waits for a task this thread posted without a window and takes its
  // record; `pump`: paints, takes sent messages and answers the unlock's
  // questions meanwhile. FALSE when the task thread did not take it within
  // kOwnerTakesMs (it is withdrawn) or it went.
  bool AwaitAsked(uint32_t id, bool pump, QueuedTask* out);
  // An unlock question of the task thread, shown by the thread that asked.
  struct UnlockQuestion {
    int kind;  // 0 password, 1 yes/no, 2 tell
    const wchar_t* text;
    wchar_t* entry;
    int size;
    INT_PTR answer;
  };
  INT_PTR Relay(UnlockQuestion& q);
  void AnswerQuestion();
  static INT_PTR RelayPassword(const wchar_t* prompt, wchar_t* entry, int size);
  static int RelayYesNo(const wchar_t* text);
  static void RelayTell(const wchar_t* text);

  Z4_COM_Thread* m_nextInList = nullptr;
  CRemoteComPort m_port;
  DeviceRecordRules m_rules;
  std::atomic<uint32_t> m_abort{0};
  std::string m_scanMask;
  Z4_COM_STATUS m_status = {};
  uint32_t m_nextId = 1;
  CExecutionLock m_queueLock, m_statusLock, m_watchLock;
  HANDLE m_workEvent = nullptr, m_stopEvent = nullptr;
  CWinThread* m_worker = nullptr;
  CTaskQueue m_queue;
  std::map<uint32_t, HANDLE> m_replaced;
  // Orbit images by the u32 key carried in the task (an address does not
  // fit 32 bits in a 64-bit build).
  const uint8_t* OrbitImage(uint32_t key);
  std::map<uint32_t, const uint8_t*> m_orbitImages;
  uint32_t m_nextOrbitKey = 0;  // events of tasks replaced by a duplicate
  std::atomic<BOOL> m_measuring{FALSE};
  uint8_t m_options = 0x0B;
  std::mutex m_seenLock;
  uint8_t m_seenIdent[256] = {};
  DWORD m_seenAt = 0;
  bool m_seen = false;
  std::mutex m_questionLock;
  UnlockQuestion* m_question = nullptr;
  HANDLE m_questionEvent = nullptr, m_answerEvent = nullptr;
  std::atomic<uint32_t> m_askSerial{0};
  CExecutionLock m_cacheLock;
  std::unordered_map<uint32_t, std::array<uint8_t, 256>> m_cache;
};
