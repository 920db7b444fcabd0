/*
 * Packs a message and its source text into one byte run for the hex-and-digest form, and unpacks
 * it again. On unpacking, the length rule decides whether enough bytes follow the source text.
 * Outputs are assigned after the last check.
 */
#include "protolog/automation/logdata/LogMessage.h"

#include <cstring>

#include "protolog/automation/logdata/HexDigest.h"

namespace z4::automation {

uint64_t RequiredMessageLength(const uint8_t* message, size_t size) {
  if (size < kMessageRecordSize) return 0;
  if (message[8] != kRecValues) return kMessageRecordSize;
  if (size < kMessageRecordSize + 4) return 0;
  uint32_t count;
  std::memcpy(&count, message + kMessageRecordSize, 4);
  // A count of 3 gives 288 + 24 = 312. The product is 64-bit, so a huge count shows up as a length
  // too great for the buffer.
  return kMessageValuesHeadSize + uint64_t(count) * 8;
}

std::string MessageDataText(const std::u16string& source, const std::vector<uint8_t>& message) {
  std::vector<uint8_t> bytes;
  bytes.reserve((source.size() + 1) * 2 + message.size());
  for (char16_t c : source) {
    bytes.push_back(uint8_t(c & 0xFF));
    bytes.push_back(uint8_t(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  bytes.insert(bytes.end(), message.begin(), message.end());
  return HexWithDigest(bytes.data(), bytes.size());
}

bool DecodeMessageDataText(const char16_t* text, size_t length, std::u16string& source,
                           std::vector<uint8_t>& message) {
  std::vector<uint8_t> bytes;
  if (!DecodeHexWithDigest(text, length, bytes)) return false;
  std::u16string name;
  size_t pos = 0;
  for (;;) {
    if (pos + 2 > bytes.size()) return false;  // no terminator
    const char16_t c = char16_t(bytes[pos] | bytes[pos + 1] << 8);
    pos += 2;
    if (c == 0) break;
    name += c;
  }
  const uint64_t need = RequiredMessageLength(bytes.data() + pos, bytes.size() - pos);
  if (need == 0 || need > bytes.size() - pos) return false;
  source = std::move(name);
  // Bytes beyond the needed length are left out of the message.
  message.assign(bytes.begin() + pos, bytes.begin() + pos + size_t(need));
  return true;
}

std::string PartRecordText(const std::vector<uint8_t>& message) {
  // The offset is applied without looking at the size, so call this for messages that pass
  // IsValuesMessage.
  return HexWithDigest(message.data() + kPartRecordOffset, kPartRecordSize);
}

}  // namespace z4::automation
