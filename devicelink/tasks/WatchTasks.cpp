// Surveillance of a port's devices: one device per pass is identified when
// new, told which events to report and polled for its state; alarms and
// measurement values are fetched when it reports them. Every finding goes
// to the window as message 1827 with a copy of the whole task record. The
// ending task switches the devices' event reporting off again.
#include <cstdio>
#include <cstring>
#include <vector>

#include "devicelink/protocol/ComError.h"
#include "devicelink/tasks/ComThread.h"
#include "devicelink/tasks/DeviceData.h"
#include "devicelink/tasks/DeviceModel.h"
#include "resources/ids/portwork.h"

namespace {

constexpr uint32_t kWatchBlockMs = 2000;
constexpr DWORD kWatchLockMs = 100;
constexpr DWORD kPollSpacingMs = 22;
constexpr uint32_t kWatchAreaSize = porttask::kWatchSize;
constexpr uint32_t kSampleOffset = porttask::kHeaderSize + offsetof(WatchArea, sampleCount) + 4;
constexpr uint32_t kValuesOffset = porttask::kHeaderSize + offsetof(WatchArea, part);
// Blocks 8-15 of samples.
constexpr uint32_t kAlarmSampleMax = 8 * kSamplesPerBlock;
// A logging port's sample count comes from the device: the room made for it
// is bounded.
constexpr uint32_t kLoggedSampleMax = 65536;

enum WatchState : uint8_t { kLost = 0, kFound = 1, kEnded = 2, kFoundAgain = 5, kIdle = 12 };

WatchArea* Area(std::vector<uint8_t>& w) {
  return reinterpret_cast<WatchArea*>(w.data() + porttask::kHeaderSize);
}

std::wstring Wide(const char* narrow) {
  wchar_t out[64];
  int n = MultiByteToWideChar(CP_ACP, 0, narrow, -1, out, 64);
  return n > 0 ? std::wstring(out) : std::wstring();
}

// The state codes that are posted; 12 (nothing new) and unknown codes are not.
bool IsPostedState(uint8_t code) {
  return code <= 11 || (code >= 0x80 && code <= 0x9F) || (code >= 0xC0 && code <= 0xDF);
}

void SetState(WatchArea* a, uint8_t code) {
  a->state.code = code;
  a->state.info = 0;
  a->state.value = 0;
  a->state.time = NowFileTime();
}

HWND WindowOf(const Z4_COM_TASK& t) { return reinterpret_cast<HWND>(uintptr_t(t.window)); }

}  // namespace

uint32_t Z4_COM_Thread::PostWatch(HWND window, const char* mask, uint32_t param1) {
  std::string padded = PadMask(mask);
  if (padded.find('1') == std::string::npos) return 0;
  const porttask::TaskKind* kind = porttask::FindTaskKind(porttask::kWatch);
  QueuedTask t = MakeTask(porttask::kWatch, kind->size);
  t.Head()->param1 = param1;
  auto* area = reinterpret_cast<WatchArea*>(t.bytes.get() + porttask::kHeaderSize);
  memcpy(area->mask, padded.data(), sizeof area->mask);
  return PostTaskRecord(std::move(t), window);
}

void Z4_COM_Thread::ForgetWatchedDevice() {
  CLockedCode lock(&m_queueLock, 500);
  if (!lock.IsLocked()) return;
  for (QueuedTask& t : m_queue.Tasks()) {
    if (t.Head()->code != porttask::kWatch || t.Head()->done) continue;
    reinterpret_cast<WatchArea*>(t.bytes.get() + porttask::kHeaderSize)->names[0][0] = 0;
  }
}

bool Z4_COM_Thread::WatchBlock(Z4_COM_TASK& task, Z4_DEV_ADDR at, uint8_t blockByte, uint8_t* block,
                               bool quiet) {
  at.block = blockByte;
  if (TransferBlock(at, block, quiet)) return true;
  task.error = uint8_t(m_port.LastError());
  return false;
}

void Z4_COM_Thread::PostWatchData(const Z4_COM_TASK& task, std::vector<uint8_t>& w) {
  HWND window = WindowOf(task);
  if (!window || !IsWindow(window)) return;
  memcpy(w.data(), &task, sizeof task);
  PostHeapCopy(window, porttask::kMsgWatchData, 0, w.data(), w.size());
}

void Z4_COM_Thread::TaskWatch(Z4_COM_TASK& task) {
  // The destructor holds this lock for good: no pass runs while it tears down.
  CLockedCode lock(&m_watchLock, kWatchLockMs);
  if (!lock.IsLocked()) return;
  std::vector<uint8_t> w(kWatchAreaSize, 0);
  if (!GetTaskData(task.id, w.data(), kWatchAreaSize)) {
    CopyFailed(task);
    return;
  }
  WatchPass(task, w);
  const bool logging = m_port.PortType() == 6;
  if (!logging) Area(w)->index = uint16_t((Area(w)->index + 1) % kAddressCount);
  memcpy(w.data(), &task, sizeof task);
  if (!StoreResult(w.data(), kWatchAreaSize)) CopyFailed(task);
}

void Z4_COM_Thread::WatchPass(Z4_COM_TASK& task, std::vector<uint8_t>& w) {
  task.error = 0;
  const uint8_t options = m_options;
  const bool logging = m_port.PortType() == 6;
  int index = Area(w)->index % kAddressCount;
  Z4_DEV_ADDR at = MakeDevAddr(0, 0, 0, 0, 0, kWatchBlockMs);
  if (!logging) {
    index = NextWatchIndex(Area(w)->mask, index);
    if (index < 0) {
      task.error = Z4_ERR_NOT_SUPPORTED;
      task.success = 0;
      task.done = 1;
      return;
    }
    Area(w)->index = uint16_t(index);
    at = MakeDevAddr(1, IndexNode(index), IndexChannel(index), 0, 0, kWatchBlockMs);
  }
  // Alarms and values of an earlier pass never go out with this one's findings.
  Area(w)->state.code = 0;
  Area(w)->sampleCount = 0;
  Area(w)->alarmCount = 0;

  const bool known = Area(w)->names[index][0] != 0;
  if (known)
    ReportInfoById(0, IDS_WATCH_CHECKING, Wide(Area(w)->names[index]).c_str());
  else
    ReportInfoById(0, IDS_WATCH_CHECKING_ADDRESS, int(at.node), int(at.channel & 1));

  bool ok = true;
  const uint8_t adjusted = AdjustWatchOptions(options, Area(w)->versions[index], m_port.PortType());
  if (!known || adjusted != Area(w)->options[index])
    ok = WatchIdentify(task, w, index, at, known, options);
  if (ok) ok = WatchPoll(task, w, index, at);
  if (ok) return;
  // A known device that fails with a time-out or a device-side code is
  // reported lost once and then searched as new; a failure of the port
  // itself (2, 3, 4, 13) or an instruction it cannot carry out (9, 10)
  // says nothing about the device, which stays known.
  if (known && LosesWatchedDevice(task.error)) {
    SetState(Area(w), kLost);
    PostWatchData(task, w);
    Area(w)->names[index][0] = 0;
  }
}

bool Z4_COM_Thread::WatchIdentify(Z4_COM_TASK& task, std::vector<uint8_t>& w, int index,
                                  const Z4_DEV_ADDR& at, bool known, uint8_t options) {
  uint8_t id[256], header[256];
  if (!WatchBlock(task, at, 24, id, true)) return false;
  DeviceModelInfo m = DeviceModel(id);
  Area(w)->versions[index] = m.version;
  Area(w)->kinds[index] = m.kind;
  task.version = m.version;
  task.kind = m.kind;
  const uint8_t opts = AdjustWatchOptions(options, m.version, m_port.PortType());
  if (!known || id[ident::kAck0] || id[ident::kAck1]) {
    id[ident::kAck0] = 0;
    id[ident::kAck1] = known ? 0 : 1;
    if (!WatchBlock(task, at, 0x80 | 24, id, true)) return false;
  }
  if (!WatchBlock(task, at, 0x20, header, true)) return false;
  ScanStepAt(at, header, m.version, m.kind);
  char* name = Area(w)->names[index];
  HeaderDeviceName(header, name);
  // A device without a name is still known: it is named by its address.
  if (!name[0]) snprintf(name, 31, "[%03d.%d]", int(at.node), int(at.channel & 1));
  const uint8_t last = Area(w)->options[index];
  if (m_port.PortType() == 6) {
    if (opts != last && !m_port.SetWatchOptions(opts)) {
      task.error = uint8_t(m_port.LastError());
      name[0] = 0;
      return false;
    }
  } else {
    const bool measureEvents = (opts & watchopt::kMeasureEvents) != 0;
    const bool unchanged = (header[128] & 1) && known &&
                           measureEvents == ((last & watchopt::kMeasureEvents) != 0);
    if (!unchanged) {
      header[128] = uint8_t((header[128] & 0xEF) | (measureEvents ? 0x10 : 0) | 1);
      if (!WatchBlock(task, at, 0x80 | 0x20, header, true)) {
        name[0] = 0;
        return false;
      }
    }
  }
  Area(w)->options[index] = opts;
  SetState(Area(w), known ? kFoundAgain : kFound);
  task.error = 0;
  PostWatchData(task, w);
  return true;
}

bool Z4_COM_Thread::WatchPoll(Z4_COM_TASK& task, std::vector<uint8_t>& w, int index,
                              const Z4_DEV_ADDR& at) {
  ReportInfoById(0, IDS_WATCH_CHECKING, Wide(Area(w)->names[index]).c_str());
  Area(w)->alarmCount = 0;
  const DWORD since = GetTickCount() - Area(w)->lastPoll;
  if (since < kPollSpacingMs) Sleep(kPollSpacingMs - since);
  uint8_t state[14];
  if (!m_port.GetState(at, state)) {
    task.error = uint8_t(m_port.LastError());
    return false;
  }
  Area(w)->lastPoll = GetTickCount();
  memcpy(&Area(w)->state, state, sizeof state);
  if (Area(w)->kinds[index] == '4') Area(w)->state.info = 0;
  const uint8_t code = Area(w)->state.code;
  bool post = IsPostedState(code);
  if (code == 24) {
    if (!WatchAlarms(task, w, index, at)) return false;
    post = Area(w)->alarmCount > 0;
  } else if (code == 25) {
    Area(w)->alarms[0] = {Area(w)->state.time, Area(w)->state.value};
    Area(w)->alarmCount = 1;
    post = true;
  } else if (code == 26) {
    uint32_t n = Area(w)->state.value;
    if (n > kLoggedSampleMax) n = kLoggedSampleMax;
    w.resize(kSampleOffset + size_t(n) * kSampleSize, 0);
    if (!m_port.GetMeasureValues(w.data() + kValuesOffset, w.size() - kValuesOffset))
      Area(w)->sampleCount = 0;
    post = true;
  }
  if (code == 1 || (code >= 6 && code <= 11)) {
    char name[32];
    if (m_port.GetDeviceName(name, 31) && name[0]) memcpy(Area(w)->names[index], name, 31);
  }
  if (post) PostWatchData(task, w);
  return true;
}

bool Z4_COM_Thread::WatchAlarms(Z4_COM_TASK& task, std::vector<uint8_t>& w, int index,
                                const Z4_DEV_ADDR& at) {
  WatchArea* a = Area(w);
  const uint64_t base = a->state.time;
  if (m_port.PortType() == 6) {
    a->alarms[0] = {base, a->state.value};
    a->alarmCount = 1;
  } else {
    ReportInfoById(1, IDS_WATCH_ALARM_ON, Wide(a->names[index]).c_str());
    const uint16_t version = a->versions[index];
    // Block 24 of this very machine: its clock, or on version 0 its bank,
    // which the port's last identification block may hold of another
    // machine on the bus.
    uint8_t id[256] = {}, codes[256], times[256];
    if (!WatchBlock(task, at, 24, id, true)) return false;
    if (!WatchBlock(task, at, 25, codes, true)) return false;
    if (version > 0 && !WatchBlock(task, at, 26, times, true)) return false;
    a = Area(w);
    if (version > 0)
      a->alarmCount = BuildAlarmList(codes, times, base, BlockU32(id + ident::kClock), 0, a->alarms);
    else
      a->alarmCount = BuildAlarmList(codes, nullptr, base, 0, id[ident::kCurrentBank], a->alarms);
  }
  a = Area(w);
  if (!a->alarmCount || !(m_options & watchopt::kAlarmValues)) return true;
  const uint32_t last = a->alarms[a->alarmCount - 1].code;
  if (!AlarmHasValues(last)) return true;
  if (m_port.PortType() == 6) {
    MeasureRecord* r = m_port.GetMeasureRecord();
    if (!r) return true;
    uint32_t n = r->count > kLoggedSampleMax ? kLoggedSampleMax : r->count;
    w.resize(kSampleOffset + size_t(n) * kSampleSize, 0);
    CopyMeasureValues(*r, w.data() + kValuesOffset, w.size() - kValuesOffset);
    FreeMeasureRecord(r);
    return true;
  }
  // The part record of the alarm, then its samples from blocks 8-15 until a
  // block ends with an empty sample.
  const uint16_t version = a->versions[index];
  const bool extended = ident::Extended(m_port.IdentBlock());
  Z4_DEV_ADDR part = at;
  const uint8_t partBlock = uint8_t(0x20 + (last & 0x1F));
  part.page = TaskPageByte(partBlock, extended ? int((last >> 12) & 15) : 0, int((last >> 5) & 7),
                           extended);
  uint8_t record[256];
  if (!WatchBlock(task, part, partBlock, record, false)) return false;
  w.resize(kSampleOffset + kAlarmSampleMax * kSampleSize, 0);
  memcpy(Area(w)->part, record, 256);
  uint8_t* samples = w.data() + kSampleOffset;
  for (int b = 0; b < 8; ++b) {
    uint8_t* blk = samples + b * 256;
    if (!WatchBlock(task, at, uint8_t(8 + b), blk, false)) return false;
    if (IsZeroSample(blk + 256 - kSampleSize)) break;
  }
  Area(w)->sampleCount = uint32_t(CountSamples(samples, kAlarmSampleMax));
  uint8_t id[256];
  if (!WatchBlock(task, at, 24, id, true)) return false;
  if (version == 0 && id[ident::kAck1] != 0) return true;
  id[ident::kAck0] = 0;
  id[ident::kAck1] = 1;
  return WatchBlock(task, at, 0x80 | 24, id, true);
}

void Z4_COM_Thread::TaskEndWatch(Z4_COM_TASK& task) {
  std::vector<uint8_t> w(kWatchAreaSize, 0);
  if (!GetTaskData(task.id, w.data(), kWatchAreaSize)) {
    CopyFailed(task);
    return;
  }
  task.error = 0;
  // The record kept no samples beyond its own room: a count of an earlier
  // pass would make the ending's report claim more than it holds.
  Area(w)->sampleCount = 0;
  Area(w)->alarmCount = 0;
  const bool logging = m_port.PortType() == 6;
  int index = Area(w)->index % kAddressCount;
  if (!logging) index = NextWatchIndex(Area(w)->mask, index);
  if (index < 0) {
    task.success = 1;
    task.done = 1;
  } else if (!Area(w)->names[index][0]) {
    Area(w)->mask[index] = '0';
    if (logging) m_port.DetachPollHandler();
  } else {
    Area(w)->index = uint16_t(index);  // the message names the device
    Z4_DEV_ADDR at = logging ? MakeDevAddr(0, 0, 0, 0, 0, kWatchBlockMs)
                             : MakeDevAddr(1, IndexNode(index), IndexChannel(index), 0, 0, kWatchBlockMs);
    ReportInfoById(1, IDS_WATCH_ENDING, Wide(Area(w)->names[index]).c_str());
    if (EndWatchDevice(at)) {
      SetState(Area(w), kEnded);
      PostWatchData(task, w);
      Area(w)->mask[index] = '0';
    } else {
      task.error = uint8_t(m_port.LastError());
      if (IsFatalError(task.error)) task.done = 1;
    }
  }
  if (logging) {
    task.done = 1;
  } else if (index >= 0) {
    Area(w)->index = uint16_t((index + 1) % kAddressCount);
  }
  memcpy(w.data(), &task, sizeof task);
  if (!StoreResult(w.data(), kWatchAreaSize)) CopyFailed(task);
}

bool Z4_COM_Thread::EndWatchDevice(const Z4_DEV_ADDR& at) {
  if (m_port.PortType() == 6) {
    m_port.DetachPollHandler();
    return true;
  }
  Z4_COM_TASK scratch = {};
  uint8_t id[256], header[256];
  if (!WatchBlock(scratch, at, 24, id, true)) return false;
  if (id[ident::kAck0]) {
    id[ident::kAck0] = id[ident::kAck1] = 0;
    if (!WatchBlock(scratch, at, 0x80 | 24, id, true)) return false;
  }
  if (!WatchBlock(scratch, at, 0x20, header, true)) return false;
  if (header[128] & 0x11) {
    header[128] &= uint8_t(~0x11);
    if (!WatchBlock(scratch, at, 0x80 | 0x20, header, true)) return false;
  }
  return true;
}
