#pragma once
// What a port's watch task reports (the body of message 1827: the task
// record, its watch area and the samples) as surveillance log records: one
// record per reported alarm entry, or one for any other item, each with the
// part data and samples of the report. Plain code over bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protolog/surveillance/WatchRecord.h"

struct WatchFindings {
  std::vector<WATCHREC> records;  // empty for an item the log does not keep
  const uint8_t* part = nullptr;  // 256 bytes inside the report
  uint32_t count = 0;             // samples inside the report
  const uint8_t* samples = nullptr;
};

// False when the report is shorter than its fixed part. The sample count is
// bounded by the bytes the report holds.
bool ReadWatchFindings(const uint8_t* report, size_t size, WatchFindings& out);
