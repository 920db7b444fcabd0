#pragma once
// The numbered texts of the activity protocol ("0001 - ..." to "0050 - ..."),
// string-table entries that callers pass to CLogFile::Log as the format.
#include "classlib/core/ClassLib.h"

// The string id of message number 1..50; 0 for a number without a text.
UINT LogMessageId(int number);
// Its text, empty for a number without a text.
CString LoadLogMessage(int number);
