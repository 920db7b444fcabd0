#pragma once
// Protocol 2 frames: a code, a payload, a u16 sum (low byte first) and ';'.
// Short frames are 12 bytes, long frames 265. Plain code.
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kPro2Short = 12;
constexpr size_t kPro2Long = 265;
constexpr size_t kPro2MaxFrame = kPro2Long;

// Fills in the sum and the ';' of a frame of `length` bytes.
void SealPro2Frame(uint8_t* frame, size_t length);

// Requests (12 bytes unless noted).
void BuildPru2Request(uint8_t out[12]);
void BuildPri2Request(uint8_t out[12], uint8_t n);
void BuildPre2Request(uint8_t out[12], uint8_t group, uint8_t block);
void BuildPrs2Request(uint8_t out[265], uint8_t group, uint8_t block, const uint8_t data[256]);
void BuildLogOnRequest(uint8_t out[12]);
void BuildLogOffRequest(uint8_t out[12]);

// The recogniser's verdict on the bytes received so far.
enum Pro2Recognition {
  PRO2_INVALID = 0,
  PRO2_MORE = 1,
  PRO2_ANSWER_BEGUN = 2,
  PRO2_ANSWER = 3,
  PRO2_EVENT_BEGUN = 4,
  PRO2_EVENT = 5,
};
// firmware = block 24 byte 183 of the machine (122 and 123 send some sums off).
Pro2Recognition RecognizeFrame(const uint8_t* bytes, size_t count, uint8_t firmware);
// The full length of the frame these bytes begin, 0 while undecided/invalid.
size_t Pro2FrameLength(const uint8_t* bytes, size_t count);

// Assembles frames from received bytes, dropping bytes until a frame fits.
class CPro2FrameAssembler {
 public:
  // Takes one byte. Returns PRO2_ANSWER or PRO2_EVENT when a frame is
  // complete (Frame() holds it until the next call), else the state.
  Pro2Recognition Push(uint8_t byte, uint8_t firmware);
  const std::vector<uint8_t>& Frame() const { return m_frame; }
  size_t Pending() const { return m_buf.size(); }
  uint64_t Dropped() const { return m_dropped; }
  void Reset() { m_buf.clear(); }

 private:
  std::vector<uint8_t> m_buf;
  std::vector<uint8_t> m_frame;
  uint64_t m_dropped = 0;
};

// Answer checks; each returns a Z4_COM_ERROR (0 = good).
bool IsPro2Answer(const uint8_t* a, size_t n, const char* prefix);  // prefix and ';'
uint8_t CheckPre2Answer(const uint8_t a[265], uint8_t group, uint8_t block);
uint8_t CheckPrs2Answer(const uint8_t a[12], uint8_t group, uint8_t block);
bool IsLogOnAnswer(const uint8_t a[12]);
bool IsLogOffAnswer(const uint8_t a[12]);
// The machine number from the answer to "PRI2" 1.
uint32_t Pro2MachineNumber(const uint8_t a[12]);
// The logging capability from the answer to "PRI2" 2.
bool Pro2CanLog(const uint8_t a[12], uint8_t firmware);

// FILETIME ticks of a machine time in seconds, with the clock base (computer
// seconds since 1601 minus machine seconds at the "PRU2" answer).
inline uint64_t Pro2EventFileTime(uint32_t machineSeconds, int64_t base) {
  return uint64_t(int64_t(machineSeconds) + base) * 10000000ull;
}
