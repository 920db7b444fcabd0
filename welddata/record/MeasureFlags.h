#pragma once
// The measurement flag word of a part record: sample interval in the low
// byte, the recorded channels in the high bits. Plain code.
#include <cstdint>

uint16_t GetMessRecordFlags(const uint8_t record[256]);
