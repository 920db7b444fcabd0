/*
 * Turns raw device bytes into alarm lists, samples, mask indices and block positions. Apart from
 * CMeasureRecord the functions keep no state and work in buffers the caller supplies, whose sizes
 * they don't check. BuildAlarmList dates its entries through AlarmTime, and CMeasureRecord
 * collects samples behind a head in one growing buffer.
 */
#include "devicelink/tasks/DeviceData.h"

#include <cstring>

#include "devicelink/tasks/DeviceModel.h"

uint32_t BlockU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t AlarmTime(uint64_t base, uint32_t alarmSeconds, uint32_t clock) {
  int64_t diff = int64_t(alarmSeconds) - int64_t(clock);
  // A negative difference wraps in the unsigned sum and so subtracts: alarm second 100 at clock
  // 130 gives base minus 300,000,000 ticks, 30 seconds earlier.
  uint64_t t = base + uint64_t(diff * int64_t(kFileTimePerSecond));
  return t == 0 ? base : t;
}

uint32_t BuildAlarmList(const uint8_t* codes, const uint8_t* times, uint64_t base, uint32_t clock,
                        uint8_t bank, AlarmEntry* out) {
  uint32_t n = 0;
  for (int i = 0; i < 64; ++i) {
    uint32_t code = BlockU32(codes + 4 * i);
    if (times) {
      // With times, the first zero code ends the list; without them a zero is only a gap and the
      // later codes are still taken.
      if (code == 0) break;
      out[n++] = {AlarmTime(base, BlockU32(times + 4 * i), clock), code};
    } else if (code) {
      // Bits 5-7 are cleared first so that no old bits mix with the bank: bank 2 puts 0x40 there.
      code = (code & ~0xE0u) | uint32_t(bank & 7) << 5;
      out[n++] = {base, code};
    }
  }
  return n;
}

bool IsZeroSample(const uint8_t* s) {
  for (int i = 0; i < kSampleSize; ++i)
    if (s[i]) return false;
  return true;
}

int CountSamples(const uint8_t* samples, int max) {
  int n = 0;
  while (n < max && !IsZeroSample(samples + n * kSampleSize)) ++n;
  return n;
}

void FixSample(uint8_t* s, const uint8_t* id) {
  if (ident::OldFirmware(id)) s[7] = uint8_t((s[7] & ~3) | (id[ident::kCurrentBank] & 3));
  // Below 8 the part bits 3-7 are all zero. With current part 5, a byte of 2 becomes 0x2A; the low
  // three bits stay.
  if (s[4] < 8) s[4] = uint8_t((s[4] & 7) | id[ident::kCurrentPart] << 3);
}

CMeasureRecord::CMeasureRecord() : m_bytes(sizeof(MeasureRecordHead) + 32 * kSampleSize), m_capacity(32) {
  // No sample can match 0xFF, as its part ends at 31 and its bank at 3. The vector's zeroed bytes
  // make the count 0.
  Head()->part = Head()->bank = 0xFF;
}

void CMeasureRecord::Restart(uint8_t part, uint8_t bank, uint64_t time) {
  MeasureRecordHead* h = Head();
  h->count = 0;
  h->part = part;
  h->bank = bank;
  h->firstSample = time;
}

void CMeasureRecord::Append(const uint8_t* s) {
  if (Count() == m_capacity) {
    m_capacity += 256;
    // Resizing may move the buffer, so pointers from Record() or Bytes() don't survive an Append
    // that grows it (first from 32 to 288 samples).
    m_bytes.resize(sizeof(MeasureRecordHead) + size_t(m_capacity) * kSampleSize);
  }
  memcpy(m_bytes.data() + sizeof(MeasureRecordHead) + size_t(Count()) * kSampleSize, s, kSampleSize);
  Head()->count++;
}

std::string PadMask(const char* text) {
  std::string m(kAddressCount, '0');
  for (int i = 0; text && i < kAddressCount && text[i]; ++i) m[i] = text[i];
  return m;
}

namespace {
template <class Pick>
int NextIndex(const char* mask, int start, Pick pick) {
  // Brings even a negative start into range: -1 becomes 511. The start index itself is tested
  // first.
  start = ((start % kAddressCount) + kAddressCount) % kAddressCount;
  for (int k = 0; k < kAddressCount; ++k) {
    int i = (start + k) % kAddressCount;
    if (pick(mask[i])) return i;
  }
  return -1;
}
}  // namespace

int NextScanIndex(const char* mask, int start) {
  return NextIndex(mask, start, [](char c) { return c != '0'; });
}
int NextWatchIndex(const char* mask, int start) {
  return NextIndex(mask, start, [](char c) { return c == '1'; });
}

char NextRetryMark(char c) {
  switch (c) {
    case '1': return '2';
    case '2': return '3';
    default: return '0';
  }
}

bool StampHeaderAddress(uint8_t* h, const Z4_DEV_ADDR& a, uint8_t* old) {
  // Saved before either early return, so the caller gets the old bytes even when nothing is
  // stamped.
  memcpy(old, h + 4, 3);
  if (a.network == 0) return false;
  if (h[4] == a.network && h[5] == a.node && h[6] == a.channel) return false;
  h[4] = a.network;
  h[5] = a.node;
  h[6] = a.channel;
  return true;
}

RangePosition RangeBlock(uint8_t page, uint8_t slot, uint32_t k) {
  uint32_t s = uint32_t(slot) + k;
  // From page 7 slot 30, block 3 gives s = 33, hence page 8 slot 1.
  return {uint8_t(page + s / 32), uint8_t(s % 32)};
}

bool IsMarkerBlock(RangePosition p) {
  return (p.page == 0x20 && p.slot == 3) || (p.page == 8 && p.slot == 0);
}

double RangeProgress(double start, double end, uint32_t step, uint32_t count) {
  // The extra 4 keeps a count of 0 from dividing by zero and leaves step = count short of the end:
  // 16 blocks from 0 to 100 reach 80.
  return start + double(step) * (end - start) / double(count + 4);
}

uint8_t AdjustWatchOptions(uint8_t options, unsigned version, uint32_t portType) {
  if (version < 618) options &= uint8_t(~watchopt::kMeasureEvents);
  if (portType != 6) options &= uint8_t(~watchopt::kPro2Logging);
  return options;
}

bool LosesWatchedDevice(unsigned error) {
  switch (error) {
    case 2: case 3: case 4: case 9: case 10: case 13: return false;
    default: return error != 0;
  }
}

void HeaderDeviceName(const uint8_t header[256], char out[31]) {
  // Ends at 0 for an all-blank name, which gives an empty string; blanks inside a name stay.
  int n = 30;
  while (n > 0 && (header[128 + n] == ' ' || header[128 + n] == 0)) --n;
  memcpy(out, header + 129, size_t(n));
  out[n] = 0;
}
