#pragma once
// What a port's watch task reported, appended to the surveillance log: one
// record per reported item (per alarm entry), each with the report's part
// data and samples.
#include <cstddef>
#include <cstdint>

// The number of records appended.
int AppendWatchReport(const uint8_t* report, size_t size);
