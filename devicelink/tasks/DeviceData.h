#pragma once
// Alarm lists, measurement samples, scan masks and block ranges as the task
// handlers read and walk them. Plain code.
#include <cstdint>
#include <string>
#include <vector>

#include "devicelink/protocol/PortTask.h"

// A little-endian u32 of a device block.
uint32_t BlockU32(const uint8_t* p);

// --- alarms (blocks 25 and 26) ---
constexpr uint64_t kFileTimePerSecond = 10000000;
// The time of an alarm stamped in device seconds, relative to `base` (the
// time at which the device clock read `clock`); exactly 0 becomes `base`.
uint64_t AlarmTime(uint64_t base, uint32_t alarmSeconds, uint32_t clock);
// Fills up to 64 entries from the code block and, when given, the time
// block; without times every alarm gets `base` and the bank (bits 0-2 of
// `bank`) goes into bits 5-7 of the code. Returns the count.
uint32_t BuildAlarmList(const uint8_t codes[256], const uint8_t* times, uint64_t base,
                        uint32_t clock, uint8_t bank, AlarmEntry out[64]);

// --- measurement samples (blocks 8-15, 8 bytes each) ---
constexpr int kSampleSize = 8;
constexpr int kSamplesPerBlock = 32;
bool IsZeroSample(const uint8_t* s);
// Samples before the first all-zero one, at most `max`.
int CountSamples(const uint8_t* samples, int max);
inline int SamplePart(const uint8_t* s) { return s[4] >> 3; }
inline int SampleBank(const uint8_t* s) { return s[7] & 3; }
// The identification fixes: old firmware takes the bank from byte 115; a
// part field below 8 takes the current part of byte 82.
void FixSample(uint8_t* s, const uint8_t ident[256]);

// The measurement record of one part: grows by 256 samples at a time.
class CMeasureRecord {
 public:
  CMeasureRecord();
  void Restart(uint8_t part, uint8_t bank, uint64_t time);
  void Append(const uint8_t* sample);
  uint8_t* Record() { return Head()->record; }
  uint32_t Count() const { return Head()->count; }
  uint8_t Part() const { return Head()->part; }
  uint8_t Bank() const { return Head()->bank; }
  const uint8_t* Bytes() const { return m_bytes.data(); }
  uint32_t Size() const { return uint32_t(sizeof(MeasureRecordHead) + Count() * kSampleSize); }
  uint32_t Capacity() const { return m_capacity; }

 private:
  MeasureRecordHead* Head() { return reinterpret_cast<MeasureRecordHead*>(m_bytes.data()); }
  const MeasureRecordHead* Head() const {
    return reinterpret_cast<const MeasureRecordHead*>(m_bytes.data());
  }
  std::vector<uint8_t> m_bytes;
  uint32_t m_capacity;
};

// --- masks of bus addresses (512 characters, index = 2 x node + channel bit 0) ---
constexpr int kAddressCount = 512;
// The first 512 characters of `text`, '0' where it is shorter.
std::string PadMask(const char* text);
// From `start` on, the first index whose character is not '0' (scan) or is
// '1' (surveillance), wrapping from 511 to 0; -1 when there is none.
int NextScanIndex(const char* mask, int start);
int NextWatchIndex(const char* mask, int start);
// '1' -> '2' -> '3' -> '0': the next try after a failure that may pass.
char NextRetryMark(char c);
inline uint8_t IndexNode(int index) { return uint8_t(index / 2); }
inline uint8_t IndexChannel(int index) { return uint8_t(0x80 | (index & 1)); }
inline int AddressIndex(uint8_t node, uint8_t channel) { return node * 2 + (channel & 1); }

// --- surveillance ---
// Port option bits the surveillance uses.
namespace watchopt {
constexpr uint8_t kMeasureEvents = 0x02;  // devices report measurement events
constexpr uint8_t kPro2Logging = 0x04;    // a Protocol 2 logging port
constexpr uint8_t kAlarmValues = 0x08;    // fetch measurement values with alarms
}  // namespace watchopt
// The port's option byte as it applies to one device: measurement events
// need version 618 or later, Protocol 2 logging a port of type 6.
uint8_t AdjustWatchOptions(uint8_t options, unsigned version, uint32_t portType);
// An alarm code whose measurement values the device keeps (bits 16, 21, 23, 31).
inline bool AlarmHasValues(uint32_t code) { return (code & 0x80A10000u) != 0; }
// Whether a failed block leaves a watched device lost: a time-out or a
// device-side code; the port-side codes (2, 3, 4, 13) and 9, 10 keep it.
bool LosesWatchedDevice(unsigned error);
// The device name of a group header (bytes 129-158), trailing blanks and
// NULs removed, into out (31 bytes, terminated).
void HeaderDeviceName(const uint8_t header[256], char out[31]);

// Stamps the address into bytes 4-6 of a group header that stores another
// one. Returns TRUE when it changed; `old` gets the bytes it held.
bool StampHeaderAddress(uint8_t header[256], const Z4_DEV_ADDR& addr, uint8_t old[3]);

// --- block ranges of data-file and firmware transfers ---
struct RangePosition {
  uint8_t page;
  uint8_t slot;
};
// The page and slot of the k-th block of a range that starts at page, slot:
// slot 31 is followed by slot 0 of the next page.
RangePosition RangeBlock(uint8_t page, uint8_t slot, uint32_t k);
// The transfer marker lies at page 0x20 slot 3 (firmware) or page 8 slot 0
// (data file).
bool IsMarkerBlock(RangePosition p);
double RangeProgress(double start, double end, uint32_t step, uint32_t count);
