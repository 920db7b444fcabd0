#pragma once
// Log files: a header (2126, 78 or 64 bytes by its magic), then records back
// to back; a record of measured values is followed by its measurement block
// and the block's samples. Reading and writing their bytes. Plain code.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicelink/protocol/PollMessages.h"
#include "protolog/records/Pro2LogRecord.h"

constexpr char kMagicPlcLog[8] = {'P', 'R', 'O', '2', 'L', 'O', 'G', '3'};
constexpr char kMagicLog[8] = {'Z', '4', 'P', 'R', '2', 'L', 'O', 'G'};
constexpr char kMagicOldLog[8] = {'Z', '4', 'T', 'O', 'O', 'L', 'O', 'G'};  // read only

constexpr size_t kHeaderCommonSize = 64;
constexpr size_t kHeaderLogSize = 78;
constexpr size_t kHeaderPlcLogSize = 2126;

// The header size that belongs to a magic; 0 for no log file.
size_t Pro2LogHeaderSize(const char magic[8]);

// Reads a header from the start of a file image. Older headers read with
// serial, firmware and part time 0 and their part number repeated at the
// start of the PLC data. FALSE when the image starts with no magic or is
// shorter than its header; headerSize then 0.
bool ParsePro2LogHeader(const uint8_t* data, size_t size, PRO2LOGHEADER& out, size_t& headerSize);

// The header's bytes as its magic says (2126 or 78; 64 for the old one);
// empty for an unknown magic.
std::vector<uint8_t> Pro2LogHeaderBytes(const PRO2LOGHEADER& header);

void AppendPro2LogRecord(std::vector<uint8_t>& out, const PRO2LOGREC& record);
// A record of measured values with its block (count set from `count`) and
// samples.
void AppendPro2LogValues(std::vector<uint8_t>& out, const PRO2LOGREC& record,
                         const PRO2MEASUREBLOCK& block, const Z4MESSWERT* samples,
                         uint32_t count);

struct Pro2LogEntry {
  PRO2LOGREC record{};
  bool hasBlock = false;
  PRO2MEASUREBLOCK block{};
  const uint8_t* samples = nullptr;  // block.count x 8 bytes inside the image
};

// Walks the records of a file image from the end of its header. A record,
// block or sample run cut off by the end of the image ends the walk
// (`Cut` then tells so); sample counts are checked against the bytes left.
class CPro2LogFileWalker {
 public:
  CPro2LogFileWalker(const uint8_t* data, size_t size, size_t offset)
      : m_data(data), m_size(size), m_pos(offset > size ? size : offset) {}
  bool Next(Pro2LogEntry& out);
  bool Cut() const { return m_cut; }
  size_t Position() const { return m_pos; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos;
  bool m_cut = false;
};
