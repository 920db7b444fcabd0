/*
 * Converts between the bytes of a log file and its packed structures, which are copied exactly as
 * they lie in memory. A reader takes the header and its size from ParsePro2LogHeader, starts a
 * CPro2LogFileWalker at that offset and calls Next until it returns false. A writer puts
 * Pro2LogHeaderBytes first and appends records behind them.
 */
#include "protolog/records/Pro2LogFile.h"

#include <cstring>

namespace {
// The magics fill all 8 bytes without a terminator, so string functions would run past them.
bool IsMagic(const char* a, const char (&b)[8]) { return std::memcmp(a, b, 8) == 0; }
}  // namespace

size_t Pro2LogHeaderSize(const char magic[8]) {
  if (IsMagic(magic, kMagicPlcLog)) return kHeaderPlcLogSize;
  if (IsMagic(magic, kMagicLog)) return kHeaderLogSize;
  if (IsMagic(magic, kMagicOldLog)) return kHeaderCommonSize;
  return 0;
}

bool ParsePro2LogHeader(const uint8_t* data, size_t size, PRO2LOGHEADER& out, size_t& headerSize) {
  headerSize = 0;
  std::memset(&out, 0, sizeof(out));
  if (size < kHeaderCommonSize) return false;
  const size_t want = Pro2LogHeaderSize(reinterpret_cast<const char*>(data));
  if (want == 0 || size < want) return false;
  auto* image = reinterpret_cast<uint8_t*>(&out);
  std::memcpy(image, data, kHeaderCommonSize);
  // An older header's PLC data begins with its part number.
  std::memcpy(out.plcData, out.partNumber, kPartNumberSize);
  // Must follow the part number copy: a 2126-byte header now overwrites it with its own PLC data,
  // while a 78-byte one adds just 14 bytes and leaves it standing.
  std::memcpy(image + kHeaderCommonSize, data + kHeaderCommonSize, want - kHeaderCommonSize);
  headerSize = want;
  return true;
}

std::vector<uint8_t> Pro2LogHeaderBytes(const PRO2LOGHEADER& header) {
  const size_t n = Pro2LogHeaderSize(header.magic);
  const auto* p = reinterpret_cast<const uint8_t*>(&header);
  return std::vector<uint8_t>(p, p + n);
}

void AppendPro2LogRecord(std::vector<uint8_t>& out, const PRO2LOGREC& record) {
  const auto* p = reinterpret_cast<const uint8_t*>(&record);
  out.insert(out.end(), p, p + sizeof(record));
}

void AppendPro2LogValues(std::vector<uint8_t>& out, const PRO2LOGREC& record,
                         const PRO2MEASUREBLOCK& block, const Z4MESSWERT* samples,
                         uint32_t count) {
  AppendPro2LogRecord(out, record);
  // The copy's count is set from the samples really appended, because the walker finds the next
  // record by it.
  PRO2MEASUREBLOCK b = block;
  b.count = count;
  const auto* p = reinterpret_cast<const uint8_t*>(&b);
  out.insert(out.end(), p, p + sizeof(b));
  if (count) {
    const auto* s = reinterpret_cast<const uint8_t*>(samples);
    out.insert(out.end(), s, s + size_t(count) * sizeof(Z4MESSWERT));
  }
}

// m_pos moves only past a whole entry, so after a cut Position() still gives the start of the
// incomplete record. On false, `out` may be partly filled.
bool CPro2LogFileWalker::Next(Pro2LogEntry& out) {
  out = Pro2LogEntry{};
  if (m_cut || m_pos >= m_size) return false;
  size_t left = m_size - m_pos;
  if (left < sizeof(PRO2LOGREC)) {
    m_cut = true;
    return false;
  }
  std::memcpy(&out.record, m_data + m_pos, sizeof(PRO2LOGREC));
  size_t pos = m_pos + sizeof(PRO2LOGREC);
  if (out.record.kind == kRecValues) {
    left = m_size - pos;
    if (left < sizeof(PRO2MEASUREBLOCK)) {
      m_cut = true;
      return false;
    }
    std::memcpy(&out.block, m_data + pos, sizeof(PRO2MEASUREBLOCK));
    pos += sizeof(PRO2MEASUREBLOCK);
    // Computed in 64 bits: a count of 0x20000000 times 8 bytes would wrap to 0 in a 32-bit size_t
    // and pass the check.
    const uint64_t sampleBytes = uint64_t(out.block.count) * sizeof(Z4MESSWERT);
    if (sampleBytes > uint64_t(m_size - pos)) {
      m_cut = true;
      return false;
    }
    out.hasBlock = true;
    // Points into the image without copying, so the image must outlive the entry.
    out.samples = m_data + pos;
    pos += size_t(sampleBytes);
  }
  m_pos = pos;
  return true;
}
