#pragma once
// The 12-byte trailer of a checked data file: the data bytes are followed by
// u32 tag, u32 data length and u32 byte sum (little-endian). Plain code.
#include <cstddef>
#include <cstdint>

constexpr uint32_t kCheckedTrailerSize = 12;
// A tag of this value means "no trailer": the file is the plain data.
constexpr uint32_t kCheckedNoTrailer = 0xFFFFFFFF;
// Tags in use.
constexpr uint32_t kCheckedTagPoolImage = 1;   // 33024 or 33284 bytes
constexpr uint32_t kCheckedTagPart = 2;        // one 256-byte record
constexpr uint32_t kCheckedTagVariable = 3;    // u32 length L, then L bytes

// Sum of the bytes as unsigned values, modulo 2^32.
uint32_t CheckedByteSum(const uint8_t* data, size_t n);

// Writes the trailer for data of n bytes.
void EncodeCheckedTrailer(uint8_t out[kCheckedTrailerSize], uint32_t tag, const uint8_t* data,
                          uint32_t n);

// True when the trailer names the tag asked for, the length n and the byte
// sum of the data. For the variable-block tag the first u32 of the data must
// also hold n - 4.
bool VerifyCheckedTrailer(const uint8_t trailer[kCheckedTrailerSize], uint32_t tag,
                          const uint8_t* data, uint32_t n);
