// Any bytes as a log file: header, then every record to the end.
#include <cstddef>
#include <cstdint>

#include "protolog/records/Pro2LogFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PRO2LOGHEADER header;
  size_t used = 0;
  const size_t start = ParsePro2LogHeader(data, size, header, used) ? used : 0;
  CPro2LogFileWalker walker(data, size, start);
  Pro2LogEntry e;
  size_t last = start;
  while (walker.Next(e)) {
    if (walker.Position() <= last || walker.Position() > size) __builtin_trap();
    if (e.hasBlock) {
      volatile uint8_t sink = 0;
      for (uint32_t i = 0; i < e.block.count; ++i) sink = sink ^ e.samples[i * 8 + 7];
    }
    last = walker.Position();
  }
  return 0;
}
