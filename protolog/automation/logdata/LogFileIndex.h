#pragma once
// The index of a log file as the automation objects read it: the header and
// the byte offset of every record. The file is read through a source so
// that the samples behind a block are skipped, never loaded. Plain code.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protolog/records/Pro2LogRecord.h"

namespace z4::automation {

// Random-access bytes of one file.
class ILogFileSource {
 public:
  virtual ~ILogFileSource() = default;
  // Bytes read at offset (fewer at the end of the file).
  virtual size_t Read(uint64_t offset, void* buffer, size_t size) = 0;
  virtual uint64_t Size() = 0;
};

class CMemoryLogFileSource : public ILogFileSource {
 public:
  CMemoryLogFileSource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  size_t Read(uint64_t offset, void* buffer, size_t size) override;
  uint64_t Size() override { return m_size; }

 private:
  const uint8_t* m_data;
  size_t m_size;
};

struct LogFileIndex {
  PRO2LOGHEADER header{};  // as ParsePro2LogHeader fills it
  size_t headerSize = 0;
  std::vector<uint64_t> offsets;  // one per record, in file order
};

enum class IndexResult { kIndexed, kNoLogFile, kBlockCut };

// Reads the header and walks the records. A record cut off ends the walk;
// a measurement block cut off fails the whole file; a last record whose
// samples are cut off is still indexed. Counts never wrap: offsets are
// 64-bit.
IndexResult IndexLogFile(ILogFileSource& file, LogFileIndex& out);

// Where message n lies: up to the next record, or for the last one up to
// the file's present end. False when n is outside the index.
bool MessageSpan(const LogFileIndex& index, size_t n, uint64_t fileSize, uint64_t& offset, uint64_t& length);

// True when the first 8 bytes of a file carry one of the three magics.
bool HasLogFileMagic(const uint8_t* data, size_t size);

}  // namespace z4::automation
