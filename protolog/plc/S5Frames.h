#pragma once
// The SIMATIC FETCH/WRITE frames a job's PLC is spoken to with: the PLC
// settings of a job, the request header (and the data of a write), and the
// reader of an answer that arrives in any number of TCP segments.
// Plain code: no Windows header.
#include <cstddef>
#include <cstdint>
#include <vector>

#pragma pack(push, 1)
// The PLC settings of a job; also the body of the job requests that get and
// set them. Little-endian on the wire.
struct PRO2SPSSETTINGS {
  uint8_t fetchPartNumber;  // 0: the job takes no part numbers from a PLC
  uint32_t ipv4;            // first octet in the most significant byte
  uint16_t fetchPort;
  uint8_t fetchArea;  // area index 0..6
  uint8_t fetchDb;    // data block number (data block area only)
  uint16_t fetchStart;
  uint16_t writePort;
  uint8_t writeArea;
  uint8_t writeDb;
  uint16_t writeStart;
  uint16_t byteCount;  // length of the part number, fetch and write alike
};
#pragma pack(pop)
static_assert(sizeof(PRO2SPSSETTINGS) == 19);
static_assert(offsetof(PRO2SPSSETTINGS, ipv4) == 1);
static_assert(offsetof(PRO2SPSSETTINGS, fetchStart) == 9);
static_assert(offsetof(PRO2SPSSETTINGS, writePort) == 11);
static_assert(offsetof(PRO2SPSSETTINGS, byteCount) == 17);

namespace s5 {

constexpr size_t kHeaderSize = 16;
// The largest part number: the PLC data of a log header holds 2048 bytes and a
// word area pads an odd count by one.
constexpr size_t kMaxByteCount = 2047;
constexpr uint8_t kAreaCount = 7;

enum class Op : uint8_t { Write = 0x03, Fetch = 0x05 };

// Data blocks, counters and timers count their length in words.
bool IsWordArea(uint8_t areaIndex);
// The bytes that travel for a part number of `count` bytes in the area: the
// count rounded up to even in a word area.
size_t DataBytes(uint8_t areaIndex, size_t count);

struct Request {
  Op op;
  uint8_t areaIndex;
  uint8_t db;
  uint16_t start;
  uint16_t count;  // bytes of the part number
};

// The whole request: the header, and for a write the data behind it (`data`
// holds `size` bytes, missing or padding bytes go out as zeros). Empty when
// the count exceeds kMaxByteCount or the area index is out of range.
std::vector<uint8_t> BuildRequest(const Request& request, const uint8_t* data = nullptr, size_t size = 0);
// The fetch and write requests of a job's settings.
Request FetchRequestOf(const PRO2SPSSETTINGS& settings);
Request WriteRequestOf(const PRO2SPSSETTINGS& settings);

// Reads one answer whole: first its 16 header bytes, then (for a fetch) its
// data. The caller receives exactly Wanted() bytes at a time, so nothing of
// a later answer is taken, and hands them to Feed.
class CAnswerReader {
 public:
  enum class State { More, Complete, Invalid };

  // A fetch answer carries dataBytes after its header; a write answer none.
  CAnswerReader(Op request, size_t dataBytes);
  size_t Wanted() const;
  // Takes the bytes up to the end of the answer (the rest is ignored); the
  // state after them.
  State Feed(const uint8_t* bytes, size_t size);
  State GetState() const { return m_state; }
  size_t Received() const { return m_bytes.size(); }
  // The data behind the header once complete.
  const uint8_t* Data() const { return m_bytes.data() + kHeaderSize; }
  size_t DataSize() const { return m_dataBytes; }

 private:
  bool HeaderValid() const;

  Op m_request;
  size_t m_dataBytes;
  std::vector<uint8_t> m_bytes;
  State m_state = State::More;
};

}  // namespace s5
