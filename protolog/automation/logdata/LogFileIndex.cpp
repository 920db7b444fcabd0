/*
 * Walks a log file record by record and notes where each one starts, then answers from those
 * offsets where a message lies. The header is parsed first, since its size gives the start of the
 * first record. The walk ends at the first record that cannot be read whole.
 */
#include "protolog/automation/logdata/LogFileIndex.h"

#include <cstring>

#include "protolog/records/Pro2LogFile.h"

namespace z4::automation {

size_t CMemoryLogFileSource::Read(uint64_t offset, void* buffer, size_t size) {
  if (offset >= m_size) return 0;
  const size_t n = size < m_size - offset ? size : size_t(m_size - offset);
  std::memcpy(buffer, m_data + offset, n);
  return n;
}

bool HasLogFileMagic(const uint8_t* data, size_t size) {
  return size >= 8 && Pro2LogHeaderSize(reinterpret_cast<const char*>(data)) != 0;
}

IndexResult IndexLogFile(ILogFileSource& file, LogFileIndex& out) {
  out = LogFileIndex{};
  uint8_t head[kHeaderPlcLogSize];
  const size_t got = file.Read(0, head, sizeof head);
  if (!ParsePro2LogHeader(head, got, out.header, out.headerSize)) return IndexResult::kNoLogFile;
  uint64_t offset = out.headerSize;
  for (;;) {
    PRO2LOGREC record;
    if (file.Read(offset, &record, sizeof record) < sizeof record) break;
    out.offsets.push_back(offset);
    offset += sizeof record;
    if (record.kind != kRecValues) continue;
    PRO2MEASUREBLOCK block;
    if (file.Read(offset, &block, sizeof block) < sizeof block) {
      out.offsets.clear();
      return IndexResult::kBlockCut;
    }
    // With a 272-byte block and a count of 10 this moves on by 352 bytes. The product is made in
    // 64 bits, so a large count cannot wrap it.
    offset += sizeof block + uint64_t(block.count) * 8;
  }
  return IndexResult::kIndexed;
}

bool MessageSpan(const LogFileIndex& index, size_t n, uint64_t fileSize, uint64_t& offset, uint64_t& length) {
  if (n >= index.offsets.size()) return false;
  offset = index.offsets[n];
  const uint64_t end = n + 1 < index.offsets.size() ? index.offsets[n + 1] : fileSize;
  // A file size below the record's offset yields length 0 instead of wrapping.
  length = end > offset ? end - offset : 0;
  return true;
}

}  // namespace z4::automation
