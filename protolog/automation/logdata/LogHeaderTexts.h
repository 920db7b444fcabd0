#pragma once
// Texts of a log file header as the automation objects show them. Plain.
#include <cstddef>
#include <string>

#include "protolog/records/Pro2LogRecord.h"

namespace z4::automation {

// The firmware version (x 100) with two decimals: 624 gives "6.24".
std::string FirmwareText(uint16_t firmware);

// The PLC part number as upper-case hex: of a "PRO2LOG3" header its 2048
// bytes up to the last non-zero one (empty when all are zero); of an older
// header its 15 bytes, all of them.
std::string PartSerialText(const PRO2LOGHEADER& header);

// A narrow text field up to its terminator, or to the end of the field
// when it has none.
std::string FieldText(const char* field, size_t size);

}  // namespace z4::automation
