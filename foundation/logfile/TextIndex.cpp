/*
 * Encodes, decodes and checks the offset index in memory, without touching files.
 */
#include "foundation/logfile/TextIndex.h"

void PutLe32(uint8_t* p, uint32_t v) {
  // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint32_t GetLe32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

std::vector<uint32_t> TextLineStarts(const uint8_t* data, size_t n) {
  std::vector<uint32_t> starts;
  if (n) starts.push_back(0);
  // Stops before the last byte, so a final line feed starts no line: "a\nb\n" gives 0 and 2.
  for (size_t i = 0; i + 1 < n; ++i)
    if (data[i] == '\n') starts.push_back(uint32_t(i + 1));
  return starts;
}

std::vector<uint8_t> EncodeTextIndex(uint32_t covered, const std::vector<uint32_t>& starts) {
  // The zero fill also supplies the reserved second word.
  std::vector<uint8_t> out(kTextIndexHeadSize + 4 * starts.size(), 0);
  PutLe32(out.data(), covered);
  for (size_t i = 0; i < starts.size(); ++i) PutLe32(out.data() + 8 + 4 * i, starts[i]);
  return out;
}

bool TextIndexMatches(const uint8_t* index, size_t indexLength, const uint8_t* data, size_t n) {
  if (indexLength < kTextIndexHeadSize || (indexLength - kTextIndexHeadSize) % 4) return false;
  if (n > 0xFFFFFFFFu || GetLe32(index) != n) return false;
  std::vector<uint32_t> starts = TextLineStarts(data, n);
  // Equal counts keep the comparison below inside the index.
  if (starts.size() != TextIndexLineCount(indexLength)) return false;
  for (size_t i = 0; i < starts.size(); ++i)
    if (GetLe32(index + 8 + 4 * i) != starts[i]) return false;
  return true;
}
