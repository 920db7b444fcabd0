/*
 * Formats values from a log file header as narrow text: the firmware version, the part number
 * bytes and fixed-size character fields.
 */
#include "protolog/automation/logdata/LogHeaderTexts.h"

#include <cstdio>
#include <cstring>

#include "protolog/records/Pro2LogFile.h"

namespace z4::automation {

std::string FirmwareText(uint16_t firmware) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", double(firmware) / 100.0);
  return text;
}

std::string PartSerialText(const PRO2LOGHEADER& header) {
  size_t n = kPartNumberSize;
  // The magic decides how many bytes count. Trimming runs from the end, so zeros between non-zero
  // bytes stay in the text: 12 00 05 00 gives 120005.
  if (std::memcmp(header.magic, kMagicPlcLog, 8) == 0) {
    n = kPlcDataSize;
    while (n > 0 && header.plcData[n - 1] == 0) --n;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    text += kHex[header.plcData[i] >> 4];
    text += kHex[header.plcData[i] & 15];
  }
  return text;
}

std::string FieldText(const char* field, size_t size) {
  const void* end = std::memchr(field, 0, size);
  return std::string(field, end ? static_cast<const char*>(end) : field + size);
}

}  // namespace z4::automation
