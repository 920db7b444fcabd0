/*
 * Raw device messages enter through Dispatch, are length-checked and decoded by the On methods,
 * and leave as m_record through the virtual outputs EmitRecord, EmitMeasureValues, BeginPart and
 * EndPart, which derived classes extend. A device block sets the part and group; samples then
 * collect in m_samples until a seam start or seam end event flushes them. m_record is shared by
 * all these steps, so each one fills it before emitting. A mutex-guarded set of live handlers lets
 * other code test a pointer without reading it. Close is final: Init, the On methods and the
 * outputs refuse work afterwards.
 */
#include "protolog/handlers/Pro2LogHandler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "welddata/record/MeasureFlags.h"
#include "protolog/records/Pro2LogFile.h"

namespace {

std::mutex g_liveLock;
// Built on first use, so even a handler constructed during static initialisation finds it. Callers
// hold g_liveLock.
std::set<const CPro2LogHandler*>& Live() {
  static std::set<const CPro2LogHandler*> live;
  return live;
}

std::atomic<Pro2Clock> g_clock{nullptr};
std::mutex g_versionLock;
std::string g_version = "0.0.0.0";

uint64_t SystemNow() {
  using namespace std::chrono;
  // FILETIME: 100 ns since 1601-01-01; the Unix epoch is 11644473600 s later.
  const auto since1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch());
  // Dividing by 100 turns nanoseconds into ticks; the offset is 11644473600 s times 10^7. One
  // second after the Unix epoch gives 116444736010000000.
  return uint64_t(since1970.count() / 100) + 116444736000000000ull;
}

// These readers assemble little-endian values byte by byte, so they work at unaligned message
// offsets such as m + 1 and m + 9.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t U64(const uint8_t* p) { return U32(p) | uint64_t(U32(p + 4)) << 32; }

// Returns 0 for a status without a record, which OnStatus then drops. kStatusSyncProgress is
// absent because OnStatus handles it before calling here.
uint8_t StateCode(uint32_t status) {
  switch (status) {
    case kStatusEstablished: return kStateEstablished;
    case kStatusCut: return kStateCut;
    case kStatusStopped: return kStateWatchStopped;
    case kStatusStarted: return kStateWatchStarted;
    case kStatusDisturbed: return kStateDisturbed;
    case kStatusSyncStarted: return kStateSyncStarted;
    case kStatusSyncDone: return kStateSyncDone;
    case kStatusKeyLockOpen: return kStateKeyLockOpen;
    case kStatusNoLogging: return kStateNoLogging;
    case kStatusFirmwareOld: return kStateFirmwareOld;
  }
  return 0;
}

// The alarm code of a machine's alarm flag word: the first rule that applies.
uint8_t AlarmCode(uint16_t f) {
  auto bit = [f](int b) { return (f >> b) & 1; };
  // Bit 0 changes the meaning of bits 5, 7 and 15: 0x00A1 gives 37, while 0x00A0 without bit 0
  // gives 36.
  if (bit(0)) {
    if (bit(5) && bit(7)) return 37;
    if (bit(7)) return 35;
    if (bit(5)) return 33;
    if (bit(15)) return 29;
    return 31;
  }
  // The order is the priority, and lower rules are masked: 0x0006 gives 10 and bit 2 goes
  // unreported.
  if (bit(1)) return 10;
  if (bit(2)) return 11;
  if (bit(3)) return 20;
  if (bit(4)) return 21;
  if (bit(5)) return bit(7) ? 36 : 32;
  if (bit(6)) return 30;
  if (bit(7)) return 34;
  // Bit 15 is tested ahead of bits 8 to 14, so 0x8100 gives 28, not 38.
  if (bit(15)) return 28;
  static const uint8_t kHigh[] = {38, 40, 41, 93, 43, 44, 45};  // bits 8..14
  for (int b = 8; b <= 14; ++b)
    if (bit(b)) return kHigh[b - 8];
  // All sixteen bits have been tested by now, so 46 is the code of a zero flag word.
  return 46;
}

}  // namespace

void SetPro2Clock(Pro2Clock clock) { g_clock = clock; }

uint64_t Pro2Now() {
  // Read once into a local: a SetPro2Clock(nullptr) from another thread between the test and the
  // call cannot make this call a null pointer.
  const Pro2Clock clock = g_clock;
  return clock ? clock() : SystemNow();
}

void SetPro2LogVersionText(const char* text) {
  std::lock_guard<std::mutex> guard(g_versionLock);
  g_version = text ? text : "";
}

// Layout, little-endian: byte 0 is 'c', 1 to 4 the status, 5 to 8 the info, 9 to 16 the time.
// OnStatus reads the same offsets, so both must change together.
std::vector<uint8_t> Pro2StatusMessage(uint32_t status, uint32_t info, uint64_t time) {
  std::vector<uint8_t> m(17, 0);
  m[0] = 'c';
  for (int i = 0; i < 4; ++i) m[1 + i] = uint8_t(status >> (8 * i));
  for (int i = 0; i < 4; ++i) m[5 + i] = uint8_t(info >> (8 * i));
  for (int i = 0; i < 8; ++i) m[9 + i] = uint8_t(time >> (8 * i));
  return m;
}

bool IsValidPro2LogHandler(const CPro2LogHandler* handler) {
  std::lock_guard<std::mutex> guard(g_liveLock);
  return handler && Live().count(handler);
}

bool IsValidPro2LogHandlerOfKind(const CPro2LogHandler* handler, int kind) {
  std::lock_guard<std::mutex> guard(g_liveLock);
  if (!handler || !Live().count(handler)) return false;
  // GetKind is called with the lock still held; leaving the set needs the same lock, so the
  // handler cannot drop out between lookup and call.
  return kind == kHandlerBase || handler->GetKind() == kind;
}

CPro2LogHandler::CPro2LogHandler() {
  std::lock_guard<std::mutex> guard(g_liveLock);
  Live().insert(this);
}

CPro2LogHandler::~CPro2LogHandler() {
  // Virtual calls from here reach only the base versions. A derived class that wants the final
  // stop record in its own outputs has to call Close in its own destructor; this call then returns
  // at once.
  Close();
  std::lock_guard<std::mutex> guard(g_liveLock);
  Live().erase(this);
}

bool CPro2LogHandler::Init(uint32_t ipv4, uint16_t port, uint8_t com) {
  if (m_closed) return false;
  m_ipv4 = ipv4;
  m_port = port;
  m_lastStatus = -1;
  std::memcpy(m_header.magic, kMagicLog, 8);
  {
    std::lock_guard<std::mutex> guard(g_versionLock);
    // Room for 7 characters: a longer version keeps its first seven.
    std::memset(m_header.version, 0, sizeof(m_header.version));
    std::memcpy(m_header.version, g_version.data(), std::min<size_t>(g_version.size(), 7));
  }
  m_header.com = com;
  m_record.com = com;
  // Part -1 compares as 255 and group 255 exceeds two bits, so no sample matches until
  // OnDeviceBlock has set both.
  m_part = -1;
  m_group = 255;
  m_bank = 0;
  return true;
}

void CPro2LogHandler::Close() {
  if (m_closed) return;
  // The stop record must go out before m_closed is set, because OnStatus and EmitRecord refuse a
  // closed handler.
  const std::vector<uint8_t> stop = Pro2StatusMessage(kStatusStopped, 0, Pro2Now());
  OnStatus(stop.data(), stop.size());
  Reset();
  {
    std::lock_guard<std::mutex> guard(g_liveLock);
    Live().erase(this);
  }
  m_closed = true;
}

PRO2SOURCEID CPro2LogHandler::Source() const {
  return PRO2SOURCEID{m_header.com, m_port, m_ipv4};
}

void CPro2LogHandler::FeedStatus(uint32_t status, uint64_t time) {
  const std::vector<uint8_t> m = Pro2StatusMessage(status, 0, time);
  OnStatus(m.data(), m.size());
}

bool CPro2LogHandler::OnStatus(const uint8_t* m, size_t n) {
  if (m_closed || n < 17) return false;
  const uint32_t status = U32(m + 1);
  const uint64_t time = U64(m + 9);
  uint8_t code = 0, info = 0;
  // Progress messages skip the repeat check and leave m_lastStatus alone, so consecutive ones all
  // produce records.
  if (status == kStatusSyncProgress) {
    code = kStateSyncProgress;
    info = m[5];
  } else {
    if (int32_t(status) == m_lastStatus) return false;
    code = StateCode(status);
    if (!code) return false;
    // A cut as the very first status gets a "started" record ahead of it. The nested call
    // overwrites m_record and m_lastStatus, so it must precede the assignments below.
    if (status == kStatusCut && m_lastStatus == -1) FeedStatus(kStatusStarted, Pro2Now());
    m_lastStatus = int32_t(status);
  }
  m_record = PRO2LOGREC{};
  m_record.time = time;
  m_record.kind = kRecState;
  m_record.code = code;
  m_record.info = info;
  m_record.com = m_header.com;
  return EmitRecord();
}

bool CPro2LogHandler::OnErrorFlags(const uint8_t* m, size_t n) {
  if (m_closed || n < 13) return false;
  m_record = PRO2LOGREC{};
  m_record.time = U64(m + 5);
  m_record.kind = kRecAlarm;
  // Group and part share byte 1, bank and program byte 2. With m[1] = 0x45 and m[2] = 0x31: group
  // 2, part 5, bank 3, program 1, and groupBank = 2 + 4 * 3 = 14.
  m_record.groupBank = uint8_t((m[1] >> 5) + 4 * (m[2] >> 4));
  m_record.part = m[1] & 31;
  m_record.program = m[2] & 7;
  m_record.com = m_header.com;
  m_record.code = AlarmCode(U16(m + 3));
  return EmitRecord();
}

bool CPro2LogHandler::OnEvent(const uint8_t* m, size_t n) {
  if (m_closed || n < 13) return false;
  const uint8_t type = m[3], eventInfo = m[4];
  const uint64_t time = U64(m + 5);
  if (type < 1 || type > 7) return false;
  m_record = PRO2LOGREC{};
  m_record.time = time;
  m_record.groupBank = uint8_t((m[1] >> 5) + 4 * (m[2] >> 4));
  m_record.part = m[1] & 31;
  m_record.program = m[2] & 7;
  m_record.com = m_header.com;
  switch (type) {
    case 1:
    case 2:
      // Set in advance: the next seam end then closes the part even without an end mark of its
      // own.
      if (type == 1) m_endPart = true;
      // Samples left from before this start go out or are dropped first, so they cannot mix with
      // the new seam's.
      FlushSamples(time);
      if (m_noPart) {
        BeginPart(time);
        // BeginPart may refuse, for example with COM number 0; then no seam start is recorded.
        // Info 1 marks the seam start that opened the part.
        if (m_noPart) return false;
        m_record.info = 1;
      }
      m_record.kind = kRecSeamStart;
      return EmitRecord();
    case 3:
      m_record.kind = kRecRunning;
      return EmitRecord();
    case 4:
      m_record.kind = kRecProgramChange;
      return EmitRecord();
    case 5: {
      m_record.kind = kRecSeamEnd;
      // Info 1 is set only for an end mark in the event or the part record. A part closed because
      // of an earlier type 1 start can therefore end with info 0.
      if (eventInfo == 1 || m_block.record[15] == 1) {
        m_endPart = true;
        m_record.info = 1;
      }
      // Values, seam end and part end go out in this order, so the outputs see the values while
      // the part is still open.
      FlushSamples(time);
      bool ok = EmitRecord();
      // EndPart stands on the left of && so that it runs even when EmitRecord failed.
      if (m_endPart) ok = EndPart(time) && ok;
      return ok;
    }
    case 6:
      m_record.kind = kRecMachineAlarm;
      m_record.code = eventInfo;
      return EmitRecord();
    default:  // 7
      if (eventInfo == 1) {
        m_record.kind = kRecState;
        m_record.code = kStateKeyLockOpen;
      } else {
        m_record.kind = kRecAlarm;
        m_record.code = kCodeNominalChanged;
      }
      return EmitRecord();
  }
}

void CPro2LogHandler::FlushSamples(uint64_t time) {
  if (m_closed) return;
  m_header.partTime = time;
  m_block.count = uint32_t(m_samples.size());
  if (!m_samples.empty()) {
    const Z4MESSWERT& first = m_samples.front();
    // The first sample decides for the whole batch: bytes[4] = 0x28 means part 5. On a mismatch
    // the batch is discarded below without output.
    if ((first.bytes[7] & 3) == m_group && (first.bytes[4] >> 3) == uint8_t(m_part)) {
      const std::vector<Z4MESSWERT> copy = m_samples;
      // OnEvent calls this with a half-filled m_record, which EmitMeasureValues rewrites as a
      // values record; restoring it keeps the event's fields.
      const PRO2LOGREC saved = m_record;
      EmitMeasureValues(time, copy.data(), uint32_t(copy.size()));
      m_record = saved;
    }
  }
  m_block.count = 0;
  m_samples.clear();
}

bool CPro2LogHandler::OnMeasureValue(const uint8_t* m, size_t n) {
  if (m_closed || n < 17 || m_noPart) return false;
  Z4MESSWERT sample;
  std::memcpy(sample.bytes, m + 1, 8);
  m_samples.push_back(sample);
  m_block.count = uint32_t(m_samples.size());
  // The sample is stored either way; the result only tells whether it matches the current part and
  // group.
  return (sample.bytes[4] >> 3) == uint8_t(m_part) && (sample.bytes[7] & 3) == m_group;
}

void CPro2LogHandler::OnDeviceName(const uint8_t* m, size_t n) {
  if (m_closed || n < 46) return;
  m_header.partTime = U64(m + 38);
  char name[32] = {};
  std::memcpy(name, m + 1, 31);
  const uint16_t firmware = U16(m + 32);
  const uint32_t serial = U32(m + 34);
  // An unchanged device stops here, so the firmware check below runs only when name, firmware or
  // serial changed. The part time above is updated regardless.
  if (std::strncmp(name, m_header.deviceName, 32) == 0 && firmware == m_header.firmware &&
      serial == m_header.serial)
    return;
  std::memcpy(m_header.deviceName, name, 32);
  m_header.serial = serial;
  m_header.firmware = firmware;
  if (m_lastStatus == -1) FeedStatus(kStatusStarted, Pro2Now());
  // Firmware 0 raises no notice; 623 does, 624 does not.
  if (firmware != 0 && firmware < 624) FeedStatus(kStatusFirmwareOld, Pro2Now());
}

void CPro2LogHandler::OnDeviceBlock(const uint8_t* m, size_t n) {
  if (m_closed || n < 267) return;
  const uint8_t* record = m + 3;
  std::memcpy(m_block.record, record, 256);
  // With this flag set and a nonzero m[2], the part record itself names part, group and bank:
  // record[161] = 0x45 gives part 5, group 2. Otherwise the message header names them and the bank
  // is 0.
  if (m[2] != 0 && (record[123] & 0x20)) {
    m_part = int8_t(record[161] & 31);
    m_group = (record[161] >> 5) & 3;
    m_bank = record[162] & 15;
  } else {
    m_part = int8_t(m[2]);
    m_group = m[1];
    m_bank = 0;
  }
  m_block.flags = GetMessRecordFlags(m_block.record);
}

// The result is the gate for overrides: false when closed, already in a part, or without a COM
// number.
bool CPro2LogHandler::BeginPart(uint64_t time) {
  if (m_closed || !m_noPart || m_header.com == 0) return false;
  m_header.partTime = time;
  m_noPart = false;
  return true;
}

bool CPro2LogHandler::EndPart(uint64_t) {
  if (m_closed || m_noPart) return false;
  m_noPart = true;
  m_endPart = false;
  return true;
}

bool CPro2LogHandler::EmitRecord() { return !m_closed; }

// Overrides call this first, since it fills m_record with the part and groupBank they go on to
// use.
bool CPro2LogHandler::EmitMeasureValues(uint64_t time, const Z4MESSWERT*, uint32_t) {
  if (m_closed) return false;
  m_record.time = time;
  m_record.kind = kRecValues;
  m_record.groupBank = uint8_t((m_group & 3) + 4 * m_bank);
  m_record.part = uint8_t(m_part);
  m_record.program = 0;
  m_record.com = m_header.com;
  return true;
}

void CPro2LogHandler::Reset() { m_block.count = 0; }

void CPro2LogHandler::Dispatch(const uint8_t* m, size_t n) {
  if (!n) return;
  switch (m[0]) {
    case 'a': OnErrorFlags(m, n); break;
    case 'c': OnStatus(m, n); break;
    case 'l': OnEvent(m, n); break;
    case 'm': OnMeasureValue(m, n); break;
    case 'n': OnDeviceName(m, n); break;
    case 't': OnDeviceBlock(m, n); break;
    default: break;
  }
}

// The samples are copied and stay collected, so asking does not disturb the running seam. The
// handler keeps no pointer to the result.
MeasureRecord* CPro2LogHandler::CollectedMeasureRecord() const {
  if (m_samples.empty()) return nullptr;
  MeasureRecord* r = NewMeasureRecord(uint32_t(m_samples.size()));
  if (!r) return nullptr;
  r->time = m_header.partTime;
  r->part = uint8_t(m_part);
  r->bank = uint8_t((m_group & 3) + 4 * m_bank);
  std::memcpy(r->record, m_block.record, 256);
  std::memcpy(r->samples, m_samples.data(), m_samples.size() * sizeof(Z4MESSWERT));
  return r;
}

void CPro2LogHandler::CopyDeviceName(char out[32]) const {
  std::memcpy(out, m_header.deviceName, 31);
  out[31] = 0;
}
