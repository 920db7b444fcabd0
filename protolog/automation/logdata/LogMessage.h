#pragma once
// One log message as the automation objects carry it: the 16-byte record,
// and for a record of measured values its block and samples behind it; with
// the text that names where it came from. Its field values, its text form
// (Data) and the text form of its part record. Plain code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protolog/records/Pro2LogRecord.h"

namespace z4::automation {

constexpr size_t kMessageRecordSize = sizeof(PRO2LOGREC);
constexpr size_t kMessageValuesHeadSize = sizeof(PRO2LOGREC) + sizeof(PRO2MEASUREBLOCK);
constexpr size_t kPartRecordOffset = sizeof(PRO2LOGREC) + offsetof(PRO2MEASUREBLOCK, record);
constexpr size_t kPartRecordSize = 256;

// The length a message's kind asks for: 16, or 288 + 8 x count for kind 1;
// 0 when the bytes are too few to tell (no kind byte, or no count).
uint64_t RequiredMessageLength(const uint8_t* message, size_t size);

inline bool IsValuesMessage(const std::vector<uint8_t>& m) {
  return m.size() >= kMessageValuesHeadSize && m[8] == kRecValues;
}

// The message's source text (UTF-16, terminator included) and bytes as hex
// with their digest.
std::string MessageDataText(const std::u16string& source, const std::vector<uint8_t>& message);

// Restores source and message from such a text. False, with both untouched,
// when the text does not decode, its digest differs or its bytes do not
// hold the source text, its terminator and the whole message.
bool DecodeMessageDataText(const char16_t* text, size_t length, std::u16string& source,
                           std::vector<uint8_t>& message);

// The 256-byte part record of a values message as hex with its digest
// (544 characters).
std::string PartRecordText(const std::vector<uint8_t>& message);

// Seam number of a record: group-and-bank byte x 31 + part.
inline short MessageSeam(const std::vector<uint8_t>& m) {
  return short(m[9] * 31 + m[10]);
}

}  // namespace z4::automation
