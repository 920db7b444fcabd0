/*
 * Builds the Protocol 2 request frames and recognises, cuts out and checks the frames that come
 * back. A builder writes code and arguments first and seals last, because the sum covers
 * everything in front of it. On the receiving side CPro2FrameAssembler::Push collects bytes and
 * asks RecognizeFrame about the whole buffer after each one. Classify supplies kind and length
 * from the leading bytes, then sum and ';' decide. The answer checks at the end look at prefix,
 * address and status but not at the sum, so they expect a frame the recogniser has accepted.
 */
#include "devicelink/protocol/Pro2Frame.h"

#include <cstring>

#include "devicelink/protocol/BlockFraming.h"
#include "devicelink/protocol/ComError.h"

// Must run after the last payload byte is written. With n = 12 the sum is taken over bytes 0 to 8,
// stored in 9 and 10, and ';' lands in 11.
void SealPro2Frame(uint8_t* f, size_t n) {
  PutU16(f + n - 3, Sum16(f, n - 3));
  f[n - 1] = ';';
}

namespace {
// Copies the code without its NUL. A code may have at most 9 characters, as "PRL2LOGOF" has, or
// the seal would overwrite its end.
void Short(uint8_t out[12], const char* code) {
  std::memset(out, 0, 12);
  std::memcpy(out, code, std::strlen(code));
}
}  // namespace

void BuildPru2Request(uint8_t out[12]) {
  Short(out, "PRU2");
  SealPro2Frame(out, 12);
}
void BuildPri2Request(uint8_t out[12], uint8_t n) {
  Short(out, "PRI2");
  out[4] = n;
  SealPro2Frame(out, 12);
}
void BuildPre2Request(uint8_t out[12], uint8_t group, uint8_t block) {
  Short(out, "PRE2");
  out[4] = group;
  // PRE2 goes out with bit 7 clear and PRS2 with bit 7 set, whatever the caller passes: block 24
  // becomes 0x18 here and 0x98 there.
  out[5] = uint8_t(block & 0x7F);
  SealPro2Frame(out, 12);
}
void BuildPrs2Request(uint8_t out[265], uint8_t group, uint8_t block, const uint8_t data[256]) {
  std::memcpy(out, "PRS2", 4);
  out[4] = group;
  out[5] = uint8_t(block | 0x80);
  std::memcpy(out + 6, data, 256);
  SealPro2Frame(out, 265);
}
void BuildLogOnRequest(uint8_t out[12]) {
  Short(out, "PRL2ON");
  out[7] = 0x1C;
  SealPro2Frame(out, 12);
}
void BuildLogOffRequest(uint8_t out[12]) {
  Short(out, "PRL2LOGOF");
  SealPro2Frame(out, 12);
}

// Frame kind from the leading bytes: length and whether it is an event;
// 0 = undecided (more bytes), SIZE_MAX = invalid.
namespace {
constexpr size_t kUndecided = 0;
constexpr size_t kBad = ~size_t(0);
// Lengths are those of frames coming from the machine: a PRS2 answer is short although the PRS2
// request is long. "PRE" is still undecided, "PRE2" gives 265. The event flag means something only
// when a length is returned.
size_t Classify(const uint8_t* b, size_t n, bool& event) {
  event = false;
  if (n < 1) return kUndecided;
  switch (b[0]) {
    case 'F': case 'L': case 'M': event = true; return kPro2Short;
    case 'P': break;
    default: return kBad;
  }
  if (n < 2) return kUndecided;
  if (b[1] == 1 || b[1] == 2) return kPro2Short;
  if (b[1] != 'R') return kBad;
  if (n < 3) return kUndecided;
  size_t len;
  switch (b[2]) {
    case 'E': len = kPro2Long; break;
    case 'L': case 'S': case 'U': len = kPro2Short; break;
    case 'T': len = kPro2Long; event = true; break;
    default: return kBad;
  }
  if (n < 4) return kUndecided;
  return b[3] == '2' ? len : kBad;
}
}  // namespace

size_t Pro2FrameLength(const uint8_t* bytes, size_t count) {
  bool ev;
  size_t len = Classify(bytes, count, ev);
  return len == kBad ? 0 : len;
}

Pro2Recognition RecognizeFrame(const uint8_t* b, size_t n, uint8_t firmware) {
  bool event;
  size_t len = Classify(b, n, event);
  if (len == kBad) return PRO2_INVALID;
  if (len == kUndecided) return PRO2_MORE;
  const Pro2Recognition begun = event ? PRO2_EVENT_BEGUN : PRO2_ANSWER_BEGUN;
  const size_t payload = len - 3;
  if (n < payload) return begun;
  const uint16_t sum = Sum16(b, payload);
  const bool quirk = (firmware == 122 || firmware == 123) && std::memcmp(b, "PRT2", 4) != 0;
  if (n == payload) return begun;
  if (n == payload + 1) {
    // A wrong low byte ends the frame at once, before the high byte is in. Firmware 122 and 123
    // must wait, since their deviation can be judged only on the full sum.
    if (!quirk && b[payload] != uint8_t(sum)) return PRO2_INVALID;
    return PRO2_MORE;
  }
  const uint16_t stored = GetU16(b + payload);
  if (stored != sum) {
    // The accepted deviation is measured from the sum without the last payload byte. With sum
    // 0x0250 and last byte 0x10 that is 0x0240: a stored 0x0246 differs by 6, and 6 & 0xFF23 is 2,
    // so it passes; a stored 0x0241 leaves 1 and fails.
    const uint16_t shortSum = uint16_t(sum - b[payload - 1]);
    if (!quirk || (uint16_t(stored - shortSum) & 0xFF23) != 2) return PRO2_INVALID;
  }
  if (n == payload + 2) return begun;
  if (b[payload + 2] != ';') return PRO2_INVALID;
  return event ? PRO2_EVENT : PRO2_ANSWER;
}

// Loops because the bytes behind a dropped one may themselves begin or hold a frame. After "PRQ"
// no suffix fits, so all three go and the buffer is empty. Bytes behind a completed frame stay in
// m_buf for the next call.
Pro2Recognition CPro2FrameAssembler::Push(uint8_t byte, uint8_t firmware) {
  m_buf.push_back(byte);
  for (;;) {
    Pro2Recognition r = RecognizeFrame(m_buf.data(), m_buf.size(), firmware);
    if (r == PRO2_ANSWER || r == PRO2_EVENT) {
      size_t len = Pro2FrameLength(m_buf.data(), m_buf.size());
      m_frame.assign(m_buf.begin(), m_buf.begin() + len);
      m_buf.erase(m_buf.begin(), m_buf.begin() + len);
      return r;
    }
    if (r != PRO2_INVALID) return r;
    // Resynchronise: drop the first byte and look again.
    m_buf.erase(m_buf.begin());
    ++m_dropped;
    if (m_buf.empty()) return PRO2_MORE;
  }
}

bool IsPro2Answer(const uint8_t* a, size_t n, const char* prefix) {
  size_t p = std::strlen(prefix);
  return n >= p + 1 && std::memcmp(a, prefix, p) == 0 && a[n - 1] == ';';
}

// Bit 7 is masked on both sides, so the caller may pass the block number with or without it.
uint8_t CheckPre2Answer(const uint8_t a[265], uint8_t group, uint8_t block) {
  if (!IsPro2Answer(a, 265, "PRE2") || a[4] != group || (a[5] & 0x7F) != (block & 0x7F))
    return Z4_ERR_INVALID_RETURN;
  return Z4_ERR_NONE;
}

uint8_t CheckPrs2Answer(const uint8_t a[12], uint8_t group, uint8_t block) {
  if (!IsPro2Answer(a, 12, "PRS2") || a[4] != group || (a[5] & 0x7F) != (block & 0x7F))
    return Z4_ERR_INVALID_RETURN;
  // Success is tested first; otherwise byte 8 alone carries the error number, and a value outside
  // 1 to 5 counts as a malformed answer.
  if (a[6] == 'B' && a[7] == 'O' && a[8] == 'K') return Z4_ERR_NONE;
  switch (a[8]) {
    case 1: return Z4_ERR_CHECKSUM;
    case 2: case 3: case 4: return Z4_ERR_NOT_SUPPORTED;
    case 5: return Z4_ERR_LOGGING;
    default: return Z4_ERR_INVALID_RETURN;
  }
}

bool IsLogOnAnswer(const uint8_t a[12]) {
  // The answer spells LOGON where the request has only ON, so an echoed request does not pass. The
  // log-off answer begins with the same nine bytes as its request.
  return std::memcmp(a, "PRL2LOGON", 9) == 0 && a[11] == ';';
}
bool IsLogOffAnswer(const uint8_t a[12]) {
  return std::memcmp(a, "PRL2LOGOF", 9) == 0 && a[11] == ';';
}

// The four bytes are digit values, not characters: 1, 2, 3, 4 gives 1234.
uint32_t Pro2MachineNumber(const uint8_t a[12]) {
  return ((uint32_t(a[3]) * 10 + a[4]) * 10 + a[5]) * 10 + a[6];
}

bool Pro2CanLog(const uint8_t a[12], uint8_t firmware) {
  if (firmware < 124) return (a[8] & 0x03) != 0;
  return (a[7] & 0x01) != 0;
}
