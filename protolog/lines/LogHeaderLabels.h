#pragma once
// The five header labels of the log browser: device name, firmware, writer's
// program version, COM port and the begin of the part. Plain code.
#include <string>

#include "protolog/lines/LogTexts.h"
#include "protolog/records/Pro2LogRecord.h"

namespace z4::protolog {

struct LogHeaderLabels {
  std::wstring deviceName;
  std::wstring firmware;  // "6.24", "6.05": hundredths as two digits
  std::wstring version;
  std::wstring com;
  std::wstring partTime;
};

LogHeaderLabels HeaderLabels(const ILogTexts& texts, const PRO2LOGHEADER& header);

}  // namespace z4::protolog
