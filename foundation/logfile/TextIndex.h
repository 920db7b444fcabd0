#pragma once
// The index of the activity protocol's text file (the data path with ".NDX"
// appended), little-endian: u32 length of the data it covers, u32 reserved
// (0), then one u32 byte offset per line start. Plain code.
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t kTextIndexHeadSize = 8;

inline uint32_t TextIndexLineCount(uint64_t indexLength) {
  return indexLength < kTextIndexHeadSize ? 0 : uint32_t((indexLength - kTextIndexHeadSize) / 4);
}

void PutLe32(uint8_t* p, uint32_t v);
uint32_t GetLe32(const uint8_t* p);

// The offsets at which lines start: 0 when there is data, then after every
// line feed that more data follows.
std::vector<uint32_t> TextLineStarts(const uint8_t* data, size_t n);

// The whole index for data of n bytes with these line starts.
std::vector<uint8_t> EncodeTextIndex(uint32_t covered, const std::vector<uint32_t>& starts);

// True when the index covers exactly this data and lists its line starts.
bool TextIndexMatches(const uint8_t* index, size_t indexLength, const uint8_t* data, size_t n);
