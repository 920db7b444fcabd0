// File bytes into the log file index and every message span it gives.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protolog/automation/logdata/LogFileIndex.h"
#include "protolog/automation/logdata/LogMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace z4::automation;
  CMemoryLogFileSource source(data, size);
  LogFileIndex index;
  if (IndexLogFile(source, index) != IndexResult::kIndexed) return 0;
  for (size_t n = 0; n < index.offsets.size(); ++n) {
    uint64_t offset = 0, length = 0;
    // Every indexed message must have a span that ends inside the data; a trap makes the fuzzer
    // report the input.
    if (!MessageSpan(index, n, size, offset, length) || offset + length > size) __builtin_trap();
    const uint64_t need = RequiredMessageLength(data + offset, size_t(length));
    if (need != 0 && need <= length) {
      // Copied only when the span holds the needed length, since the copy reads that many bytes.
      // The exact-sized vector lets a sanitizer notice a read past the message.
      std::vector<uint8_t> message(data + offset, data + offset + need);
      if (IsValuesMessage(message)) (void)PartRecordText(message);
    }
  }
  return 0;
}
