// Any bytes as a surveillance extension file: entry after entry to the end.
#include <cstddef>
#include <cstdint>

#include "protolog/surveillance/WatchRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CWatchMemorySource src(data, size);
  WatchEntry e;
  while (ReadWatchEntry(src, e)) {
    if (src.Position() > size || e.samples.size() != size_t(e.count) * 8) __builtin_trap();
    if (e.size > size) __builtin_trap();
  }
  return 0;
}
