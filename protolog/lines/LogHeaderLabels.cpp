#include "protolog/lines/LogHeaderLabels.h"

#include <cwchar>

namespace z4::protolog {

LogHeaderLabels HeaderLabels(const ILogTexts& texts, const PRO2LOGHEADER& h) {
  LogHeaderLabels out;
  out.deviceName = FieldText(reinterpret_cast<const uint8_t*>(h.deviceName), sizeof h.deviceName);
  out.version = FieldText(reinterpret_cast<const uint8_t*>(h.version), sizeof h.version);
  wchar_t buffer[32];
  // Firmware is kept x 100; 605 is 6.05, as the automation objects show it.
  std::swprintf(buffer, 32, L"%d.%02d", h.firmware / 100, h.firmware % 100);
  out.firmware = buffer;
  out.com = std::to_wstring(h.com);
  out.partTime = texts.Time(h.partTime);
  return out;
}

}  // namespace z4::protolog
