// Handlers that read alarms and measurements and write data files,
// firmware and Orbit images.
#include <cstdio>
#include <cstring>
#include <vector>

#include "devicelink/protocol/ComError.h"
#include "devicelink/tasks/ComThread.h"
#include "devicelink/tasks/DeviceData.h"
#include "devicelink/tasks/DeviceModel.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/portwork.h"

namespace {

HWND WindowOf(const Z4_COM_TASK& t) { return reinterpret_cast<HWND>(uintptr_t(t.window)); }

constexpr uint32_t kMeasureBlockMs = 2000;
// A measuring pass shorter than kMeasurePassMs does side work and then sleeps in steps of 55 ms
// until kMeasureSpacingMs after its start; a longer one is followed by the next pass at once. The
// two values differ by just one such step.
constexpr DWORD kMeasurePassMs = 4120;
constexpr DWORD kMeasureSpacingMs = 4065;

// Two bytes in one device block that are zeroed before a transfer and set after its last block, so
// a transfer broken off in between leaves them zero.
struct Marker {
  uint8_t block, page;
  int offset;
  uint8_t set0, set1;
};
constexpr Marker kFirmwareMarker = {0x23, 0x20, 62, 0x55, 0xAA};
constexpr Marker kDataFileMarker = {0x20, 8, 3, 0xAA, 0x55};

}  // namespace

void Z4_COM_Thread::ShowTransfer(WPARAM mode, const std::wstring& text) {
  // The text goes in as an argument, since a percent sign in it would otherwise be read as a
  // format.
  FlashStatusBarErrorStr(mode | kStatusSteady, L"%s", text.c_str());
}

// Builds the alarm list from blocks 24, 25 and, except on old firmware, 26. With a live window the
// handler posts the list itself and finishes the queued task; otherwise it only stores the record
// for the poster.
void Z4_COM_Thread::TaskReceiveAlarms(Z4_COM_TASK& task) {
  std::vector<uint8_t> list;
  if (!FetchRecord(task, list)) return;
  auto* head = reinterpret_cast<Z4_COM_TASK*>(list.data());
  auto* area = reinterpret_cast<AlarmArea*>(list.data() + porttask::kHeaderSize);
  const uint64_t now = NowFileTime();
  uint32_t deadline = task.timeout;
  uint8_t id[256], codes[256];
  if (!ReadTaskBlock(24, 0, 0, task, &deadline)) return;
  memcpy(id, task.block, 256);
  DeviceModelInfo m = DeviceModel(id);
  task.version = m.version;
  task.kind = m.kind;
  if (!ReadTaskBlock(25, 0, 0, task, &deadline)) return;
  memcpy(codes, task.block, 256);
  AlarmEntry entries[64];
  uint32_t count;
  // Old firmware is not asked for block 26; its list is built without a device clock, from the
  // current bank instead.
  if (!ident::OldFirmware(id)) {
    if (!ReadTaskBlock(26, 0, 0, task, &deadline)) return;
    count = BuildAlarmList(codes, task.block, now, BlockU32(id + ident::kClock), 0, entries);
  } else {
    count = BuildAlarmList(codes, nullptr, now, 0, id[ident::kCurrentBank], entries);
  }
  area->count = count;
  memcpy(area->entries, entries, sizeof(AlarmEntry) * count);
  HWND window = WindowOf(task);
  if (window && IsWindow(window)) {
    if (area->acknowledge && count) {
      // Acknowledging works on a copy of the task, so its transfers cannot disturb the result.
      // Their outcome is not checked: the alarms already read are delivered either way.
      Z4_COM_TASK ack = task;
      memcpy(ack.block, id, 256);
      ack.block[ident::kAck1] = 1;
      uint32_t d = GetTickCount() + 6000;
      ReadTaskBlock(0x80 | 24, 0, 0, ack, &d);
      if (m_port.PortType() == 4) {
        memset(ack.block, 0, 256);
        ReadTaskBlock(0x80 | 25, 0, 0, ack, &d);
        memset(ack.block, 0, 256);
        ReadTaskBlock(0x80 | 26, 0, 0, ack, &d);
      }
    }
    memcpy(head, &task, sizeof task);
    head->success = 1;
    head->done = 1;
    PostHeapCopy(window, porttask::kMsgDeviceData, 0, list.data(), uint32_t(list.size()));
    head->window = 0;
    // Posted already: the queued task is finished without a second message.
    if (StoreResult(list.data(), uint32_t(list.size()))) FinishTask(task.id);
    task.window = 0;
  } else {
    StoreRecord(task, list);
  }
  task.done = 1;
}

void Z4_COM_Thread::PostMeasurement(const CMeasureRecord& record, const Z4_COM_TASK& task) {
  if (record.Count()) PostHeapCopy(WindowOf(task), porttask::kMsgMeasureValues, task.param1, record.Bytes(), record.Size());
}

// Refuses one task per round and drops the queue lock before reporting and finishing it. As the
// list may change meanwhile, each round searches from the start; the done mark keeps a refused
// task from being found again. Asked tasks are left for ServeAskedTasks. An id of 0 means none was
// found, so queued tasks need ids other than 0.
void Z4_COM_Thread::RefuseWhileMeasuring(uint32_t measuringId) {
  DWORD wait = 500;
  for (;;) {
    uint32_t id = 0;
    HANDLE event = nullptr;
    bool window = false;
    {
      CLockedCode lock(&m_queueLock, wait);
      if (!lock.IsLocked()) return;
      for (QueuedTask& t : m_queue.Tasks()) {
        Z4_COM_TASK* h = t.Head();
        // Only tasks not done are refused: finished event tasks stay for
        // their posters.
        if (h->id == measuringId || h->done || IsAskedTask(h->code)) continue;
        h->success = 0;
        h->error = Z4_ERR_MEASURING;
        h->done = 1;
        id = h->id;
        window = h->window != 0;
        event = reinterpret_cast<HANDLE>(uintptr_t(h->event));
        break;
      }
    }
    if (!id) return;
    ReportError(1, Z4ComErrorText(Z4_ERR_MEASURING));
    if (window)
      FinishTask(id);
    else if (event)
      SetEvent(event);
    wait = 55;
  }
}

bool Z4_COM_Thread::ReadPartOfSample(Z4_COM_TASK& task, const uint8_t* id, int part, int bank,
                                     CMeasureRecord& record) {
  // On extended devices byte 12 of block 0x20, page 8, supplies the bank to read from. The
  // sample's own bank is passed as the page, and the low five bits of the part choose the block:
  // part 33 gives 0x21.
  uint32_t deadline = GetTickCount() + kMeasureBlockMs;
  int readBank = 0;
  if (ident::Extended(id)) {
    if (!ReadTaskBlock(0x20, 0, 8, task, &deadline)) return false;
    readBank = task.block[12];
  }
  deadline = GetTickCount() + kMeasureBlockMs;
  if (!ReadTaskBlock(uint8_t(0x20 + (part & 0x1F)), readBank, bank, task, &deadline)) return false;
  memcpy(record.Record(), task.block, 256);
  return true;
}

// Repeats passes until a read fails or m_measuring is cleared. Each pass collects samples in
// buffer, because task.block is overwritten by every transfer, and then sorts them into record.
// The record outlives the pass, so a part welded across two passes stays in one message.
void Z4_COM_Thread::TaskMeasure(Z4_COM_TASK& task) {
  HWND window = WindowOf(task);
  if (!window) {
    task.success = 0;
    task.error = Z4_ERR_NOT_SUPPORTED;
    task.done = 1;
    return;
  }
  uint8_t id[256];
  uint32_t deadline = GetTickCount() + kMeasureBlockMs;
  if (!ReadTaskBlock(24, 0, 0, task, &deadline)) return;
  memcpy(id, task.block, 256);
  DeviceModelInfo m = DeviceModel(id);
  task.version = m.version;
  task.kind = m.kind;
  CMeasureRecord record;
  std::vector<uint8_t> buffer(8 * 256);
  for (;;) {
    DWORD t0 = GetTickCount();
    // Samples left from the previous pass would otherwise be counted again when this pass reads
    // fewer blocks.
    std::fill(buffer.begin(), buffer.end(), 0);
    bool ok = true;
    if (ident::OldFirmware(id)) {
      deadline = GetTickCount() + kMeasureBlockMs;
      if (!(ok = ReadTaskBlock(24, 0, 0, task, &deadline))) break;
      memcpy(id, task.block, 256);
    }
    for (int b = 0; b < 8; ++b) {
      deadline = GetTickCount() + kMeasureBlockMs;
      if (!(ok = ReadTaskBlock(uint8_t(8 + b), 0, 0, task, &deadline))) break;
      memcpy(buffer.data() + b * 256, task.block, 256);
      // A block that is not full is the last one with samples.
      if (CountSamples(task.block, kSamplesPerBlock) < kSamplesPerBlock) break;
    }
    if (!ok) break;
    int n = CountSamples(buffer.data(), 256);
    for (int i = 0; i < n && ok; ++i) {
      uint8_t* s = buffer.data() + i * kSampleSize;
      FixSample(s, id);
      int part = SamplePart(s), bank = SampleBank(s);
      // A change of part or bank closes the record. For parts 3, 3, 5 the first two samples go out
      // together when the 5 arrives, and a new record starts with part 5's data read from the
      // device. If that read fails, the new record has no samples and PostMeasurement sends
      // nothing for it.
      if (part != record.Part() || bank != record.Bank()) {
        PostMeasurement(record, task);
        record.Restart(uint8_t(part), uint8_t(bank), NowFileTime());
        ok = ReadPartOfSample(task, id, part, bank, record);
      }
      if (ok) record.Append(s);
    }
    if (!ok || !m_measuring) break;
    if (GetTickCount() - t0 < kMeasurePassMs) {
      RefuseWhileMeasuring(task.id);
      ServeAskedTasks();
      ScanStep();
      while (m_measuring && GetTickCount() - t0 < kMeasureSpacingMs) Sleep(55);
    }
  }
  // Samples gathered before a failure or the end of measuring are still delivered.
  if (IsWindow(window)) PostMeasurement(record, task);
  task.done = 1;
}

namespace {

// Writes the kept marker block with its marker bytes cleared or set.
bool WriteMarker(Z4_COM_Thread& thread, Z4_COM_TASK& task, const Marker& marker,
                 const uint8_t* copy, bool set) {
  // Starts from the kept copy because task.block holds whatever the last transfer left there.
  memcpy(task.block, copy, 256);
  task.block[marker.offset] = set ? marker.set0 : 0;
  task.block[marker.offset + 1] = set ? marker.set1 : 0;
  uint32_t deadline = GetTickCount() + 6000;
  return thread.ReadTaskBlock(uint8_t(0x80 | marker.block), 0, marker.page, task, &deadline);
}

// A progress text of the language in force (its format takes the percentage
// only, else the program's own is used).
std::wstring Percent(UINT formatId, double value) {
  wchar_t text[160] = {};
  swprintf(text, 160, static_cast<LPCWSTR>(LoadResFormat(formatId)), value);
  return text;
}

std::wstring Text(UINT id) {
  return static_cast<LPCWSTR>(LoadResString(id));
}

}  // namespace

bool Z4_COM_Thread::SendBlockRange(Z4_COM_TASK& task, const uint8_t* data, uint32_t firstBlock,
                                   uint8_t page, uint8_t slot, uint32_t count,
                                   uint32_t requiredKind, double start, double end) {
  // The order protects the device's marker: read its block, write it back with the marker zeroed,
  // send the range, and set the marker last. Every early return after the zeroing leaves it zero.
  // The caller's data must reach block firstBlock + count.
  uint32_t step = 0;
  auto show = [&] {
    ShowTransfer(0, Percent(IDS_V4O_TRANSFER_DONE, RangeProgress(start, end, step, count)));
  };
  auto fail = [&] {
    ShowTransfer(1, Text(IDS_V4O_TRANSFER_END));
    return false;
  };
  ShowTransfer(1, Text(IDS_V4O_TRANSFER_START));
  uint8_t id[256];
  if (!ReadIdent(task, id)) return fail();
  // A required kind of 0 accepts every device. The check comes before the first write.
  if (requiredKind && task.kind != requiredKind) {
    task.success = 0;
    task.error = Z4_ERR_NOT_SUPPORTED;
    task.done = 1;
    return fail();
  }
  bool firmware = requiredKind == '1' || requiredKind == '2' || requiredKind == '7' ||
                  requiredKind == '8';
  const Marker& marker = firmware ? kFirmwareMarker : kDataFileMarker;
  show();
  uint32_t deadline = GetTickCount() + 6000;
  if (!ReadTaskBlock(marker.block, 0, marker.page, task, &deadline)) return fail();
  step = 1;
  show();
  uint8_t kept[256];
  memcpy(kept, task.block, 256);
  if (!WriteMarker(*this, task, marker, kept, false)) return fail();
  step = 2;
  for (uint32_t k = 0; k < count; ++k) {
    RangePosition p = RangeBlock(page, slot, k);
    show();
    ++step;
    const uint8_t* source = data + size_t(firstBlock + k) * 256;
    memcpy(task.block, source, 256);
    // The range may contain the marker block itself. It is then sent with the marker still zero,
    // and the new content replaces the kept copy; otherwise the final write would put the old
    // block back over it.
    if (IsMarkerBlock(p) && p.page == marker.page && uint8_t(0x20 + p.slot) == marker.block) {
      memcpy(kept, source, 256);
      task.block[marker.offset] = task.block[marker.offset + 1] = 0;
    }
    deadline = GetTickCount() + 6000;
    if (!ReadTaskBlock(uint8_t(0x80 | (0x20 + p.slot)), 0, p.page, task, &deadline)) return fail();
  }
  show();
  if (!WriteMarker(*this, task, marker, kept, true)) return fail();
  // For 242 blocks the loop ends at step 244, and the finished transfer counts as 246.
  step = count + 4;
  show();
  task.success = 1;
  return true;
}

void Z4_COM_Thread::TaskSendDataFile(Z4_COM_TASK& task) {
  std::vector<uint8_t> record;
  if (!FetchRecord(task, record)) return;
  // Skips the file's first 14 blocks and sends 242, up to block 256, so the record needs 65536
  // bytes behind its header.
  if (SendBlockRange(task, record.data() + porttask::kHeaderSize, 14, 8, 4, 242, 0, 0, 100)) {
    StoreRecord(task, record);
  }
  ShowTransfer(1, Text(IDS_V4O_TRANSFER_END));
  task.done = 1;
}

void Z4_COM_Thread::TaskUpdateFirmware(Z4_COM_TASK& task) {
  std::vector<uint8_t> record;
  if (!FetchRecord(task, record)) return;
  const uint8_t* firmware = record.data() + porttask::kHeaderSize;
  const uint8_t* dataFile = firmware + porttask::kFirmwareSize;
  // The data file lies directly behind the firmware and is sent only if the firmware went through.
  // Only the first call checks the kind, and each call clears and sets its own marker.
  if (SendBlockRange(task, firmware, 0, 0x20, 0, 504, '7', 0, 67) &&
      SendBlockRange(task, dataFile, 14, 8, 4, 242, 0, 68, 100)) {
    StoreRecord(task, record);
  }
  ShowTransfer(1, Text(IDS_V4O_TRANSFER_END));
  task.done = 1;
}

void Z4_COM_Thread::TaskSendOrbit(Z4_COM_TASK& task) {
  uint8_t record[porttask::kHeaderSize + 4];
  if (!GetTaskData(task.id, record, sizeof record)) {
    CopyFailed(task);
    return;
  }
  const uint8_t* image = OrbitImage(BlockU32(record + porttask::kHeaderSize));
  if (!image) {
    task.success = 0;
    task.error = Z4_ERR_NOT_SUPPORTED;
    task.done = 1;
    return;
  }
  ShowTransfer(1, Text(IDS_ORBIT_TRANSFER_START));
  bool ok = true;
  for (uint32_t i = 0; i < porttask::kOrbitBlocks && ok; ++i) {
    memcpy(task.block, image + size_t(i) * 256, 256);
    ShowTransfer(0, Percent(IDS_ORBIT_TRANSFER_DONE, i * 100.0 / porttask::kOrbitBlocks));
    // For these writes the address fields carry the block number, low byte in node and high byte
    // in channel: block 300 would give node 44, channel 1.
    task.network = 2;
    task.node = uint8_t(i);
    task.channel = uint8_t(i >> 8);
    uint32_t deadline = GetTickCount() + 6000;
    ok = ReadTaskBlock(0x80, 0, 0xFF, task, &deadline);
  }
  // A failed block ends the loop, and the record is then not stored.
  if (ok) {
    ShowTransfer(0, Percent(IDS_ORBIT_TRANSFER_DONE, 100.0));
    memcpy(record, &task, sizeof task);
    if (!StoreResult(record, sizeof record)) CopyFailed(task);
  }
  ShowTransfer(1, Text(IDS_ORBIT_TRANSFER_END));
  task.done = 1;
}
