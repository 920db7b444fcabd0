#include "devicelink/protocol/ComError.h"

namespace {
const wchar_t* const kTexts[kZ4ComErrorCount] = {
    L"No Error",
    L"Time Out",
    L"Windoze bug's: WaitCommEvent() failed",
    L"Write to COM port failed",
    L"Read from COM port failed",
    L"Internal Buffer overflow",
    L"Invalid data block checksum",
    L"COM port not successfully initialized yet",
    L"The device on the COM port is no Z4 AMP",
    L"The Instruction is not supported",
    L"Invalid Z4 return value",
    L"The pulse welding process requires a Z4 with firmware 6.52 or higher",
    L"Battery low Error",
    L"COM Port Time Out",
    L"The Part just loaded is not valid",
    L"The device on the COM port is no Z4 Booster",
    L"The Z4 is not powered on",
    L"The V4o part contains no material data",
    L"Z4 Transactions cannot be done while Continuous measurement is in progress",
    L"The Z4 Booster is not compatible with Z4Tool! Contact your Dealer!",
    L"Z4 Tool has been disconnected",
    L"Transaction aborted because logging is in progress",
    L"The Material requires a V4o with firmware version 6.22 or higher",
};
}  // namespace

const wchar_t* Z4ComErrorText(unsigned code) {
  return code < kZ4ComErrorCount ? kTexts[code] : kTexts[Z4_ERR_INVALID_RETURN];
}
