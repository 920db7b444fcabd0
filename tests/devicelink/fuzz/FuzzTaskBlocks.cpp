// Machine blocks as the port tasks read them: identification, group
// headers, alarms, samples and masks from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "devicelink/protocol/GroupBlocks.h"
#include "devicelink/tasks/DeviceData.h"
#include "devicelink/tasks/DeviceModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t b[6][256] = {};
  // Input fills the six blocks in order, so byte 300 lands in b[1][44]; bytes past 1536 are
  // ignored and unfilled ones stay zero.
  for (size_t i = 0; i < size && i < sizeof b; ++i) b[i / 256][i % 256] = data[i];
  DeviceModelInfo m = DeviceModel(b[0]);
  (void)m;
  for (int bank = 0; bank < ident::Banks(b[0]); ++bank)
    for (int page = 0; page < ident::Pages(b[0]); ++page)
      (void)TaskPageByte(uint8_t(0x20 + b[1][page]), bank, page, ident::Extended(b[0]));
  (void)DescribeBlock(b[1][0], b[1][1], b[1][2] & 1);
  uint8_t gas[80] = {};
  RepairGroupBlocks(b[1], b[2], b[3], b[4], b[5][0], b[5][1], b[5][2], b[5][3] * 10u, gas);
  AlarmEntry alarms[64];
  uint32_t clock;
  memcpy(&clock, b[0] + ident::kClock, 4);
  // The array has 64 slots, so a larger count traps; b[0][183] decides whether a second block or
  // null is passed.
  if (BuildAlarmList(b[2], (b[0][183] >= 100) ? b[3] : nullptr, 1ull << 60, clock, b[0][115],
                     alarms) > 64)
    __builtin_trap();
  CMeasureRecord rec;
  int n = CountSamples(b[4], kSamplesPerBlock);
  for (int i = 0; i < n; ++i) {
    // Samples are 8 bytes apart, so sample 3 starts at b[4] + 24; FixSample must run before Append
    // reads the same bytes.
    FixSample(b[4] + i * 8, b[0]);
    rec.Append(b[4] + i * 8);
  }
  // The explicit length copies a block without a zero byte, and c_str() then supplies the end.
  std::string text(reinterpret_cast<const char*>(b[5]), 256);
  std::string mask = PadMask(text.c_str());
  int i = NextScanIndex(mask.c_str(), b[5][4]);
  if (i >= 512 || NextWatchIndex(mask.c_str(), b[5][5] * 2) >= 512) __builtin_trap();
  uint8_t old[3];
  StampHeaderAddress(b[1], MakeDevAddr(b[5][6], b[5][7], b[5][8], 0, 0x20, 0), old);
  return 0;
}
