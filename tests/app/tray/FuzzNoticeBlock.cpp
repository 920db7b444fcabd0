// Any bytes as a notice block from the pipe.
#include <cstddef>
#include <cstdint>

#include "app/tray/NoticeBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  z4::tray::Notice notice;
  if (z4::tray::SplitNotice(data, size, notice)) {
    // Both strings and their terminators came from inside the block.
    if ((notice.caption.size() + notice.text.size() + 2) * 2 > size) __builtin_trap();
    (void)z4::tray::NoticeTitle(notice.caption);
  }
  return 0;
}
