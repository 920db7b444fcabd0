/*
 * Builds the FETCH and WRITE requests for a job's PLC and reads the controller's answers. Settings
 * become a Request through FetchRequestOf or WriteRequestOf, and BuildRequest turns that into
 * bytes. A CAnswerReader then collects one answer: its caller receives Wanted() bytes, passes them
 * to Feed and repeats this until the state is no longer More.
 */
#include "protolog/plc/S5Frames.h"

#include <algorithm>
#include <cstring>

namespace s5 {
namespace {
constexpr uint8_t kFetchAnswer = 0x06;
constexpr uint8_t kWriteAnswer = 0x04;

void PutBigEndian(std::vector<uint8_t>& out, size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value >> 8);
  out[at + 1] = static_cast<uint8_t>(value);
}
}  // namespace

bool IsWordArea(uint8_t areaIndex) {
  return areaIndex == 0 || areaIndex == 5 || areaIndex == 6;
}

// Adding one and clearing the lowest bit rounds up to even: 5 bytes become 6 and 6 stay 6. Byte
// areas keep the count as it is.
size_t DataBytes(uint8_t areaIndex, size_t count) {
  return IsWordArea(areaIndex) ? (count + 1) & ~size_t(1) : count;
}

std::vector<uint8_t> BuildRequest(const Request& r, const uint8_t* data, size_t size) {
  if (r.count > kMaxByteCount || r.areaIndex >= kAreaCount) return {};
  const bool write = r.op == Op::Write;
  const size_t dataBytes = DataBytes(r.areaIndex, r.count);
  std::vector<uint8_t> out(kHeaderSize + (write ? dataBytes : 0), 0);
  const uint8_t op = static_cast<uint8_t>(r.op);
  const uint8_t area = static_cast<uint8_t>(r.areaIndex + 1);
  const uint8_t db = r.areaIndex == 0 ? r.db : 0;  // a data block's number only
  const uint8_t header[10] = {'S', '5', 0x10, 0x01, 0x03, op, 0x03, 0x08, area, db};
  std::memcpy(out.data(), header, sizeof(header));
  PutBigEndian(out, 10, r.start);
  // The length field counts words in a word area, so 5 bytes travel as 6 and are announced as 3; a
  // byte area announces 5.
  const size_t length = IsWordArea(r.areaIndex) ? dataBytes / 2 : dataBytes;
  PutBigEndian(out, 12, static_cast<uint16_t>(length));
  out[14] = 0xFF;
  out[15] = 0x02;
  // Bounded by the count and not by dataBytes, so the padding byte stays zero even when the
  // caller's buffer is longer.
  if (write && data) std::memcpy(out.data() + kHeaderSize, data, std::min<size_t>(size, r.count));
  return out;
}

Request FetchRequestOf(const PRO2SPSSETTINGS& s) {
  return {Op::Fetch, s.fetchArea, s.fetchDb, s.fetchStart, s.byteCount};
}

Request WriteRequestOf(const PRO2SPSSETTINGS& s) {
  return {Op::Write, s.writeArea, s.writeDb, s.writeStart, s.byteCount};
}

CAnswerReader::CAnswerReader(Op request, size_t dataBytes)
    : m_request(request), m_dataBytes(request == Op::Fetch ? dataBytes : 0) {
  m_bytes.reserve(kHeaderSize + m_dataBytes);
}

// Never asks across the header's end: after 10 bytes it wants 6, and the data only once those are
// in. Feed relies on this to stop at exactly 16 bytes.
size_t CAnswerReader::Wanted() const {
  if (m_state != State::More) return 0;
  if (m_bytes.size() < kHeaderSize) return kHeaderSize - m_bytes.size();
  return kHeaderSize + m_dataBytes - m_bytes.size();
}

CAnswerReader::State CAnswerReader::Feed(const uint8_t* bytes, size_t size) {
  // The header is judged before any data is taken: behind a bad one the
  // length of what follows is unknown.
  while (size && m_state == State::More) {
    const size_t take = std::min(size, Wanted());
    m_bytes.insert(m_bytes.end(), bytes, bytes + take);
    bytes += take;
    size -= take;
    // A write answer has no data, so the 16 bytes that pass this check also complete it.
    if (m_bytes.size() == kHeaderSize && !HeaderValid())
      m_state = State::Invalid;
    else if (m_bytes.size() == kHeaderSize + m_dataBytes)
      m_state = State::Complete;
  }
  return m_state;
}

bool CAnswerReader::HeaderValid() const {
  const uint8_t op = m_request == Op::Fetch ? kFetchAnswer : kWriteAnswer;
  // Bytes 11-15 are not looked at; byte 8 is the controller's error number.
  const uint8_t expected[11] = {'S', '5', 0x10, 0x01, 0x03, op, 0x0F, 0x03, 0x00, 0xFF, 0x07};
  return std::memcmp(m_bytes.data(), expected, sizeof(expected)) == 0;
}

}  // namespace s5
