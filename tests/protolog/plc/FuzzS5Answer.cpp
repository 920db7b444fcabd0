// Any bytes as answers of a controller, cut into chunks by the input itself.
#include <cstddef>
#include <cstdint>

#include "protolog/plc/S5Frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const s5::Op op = data[0] & 1 ? s5::Op::Fetch : s5::Op::Write;
  const size_t dataBytes = s5::DataBytes(data[1] % s5::kAreaCount, (data[1] << 3) % 2048);
  const size_t step = data[2] % 32 + 1;
  data += 3;
  size -= 3;
  s5::CAnswerReader reader(op, dataBytes);
  for (size_t at = 0; at < size && reader.Wanted(); at += step) {
    const size_t chunk = at + step < size ? step : size - at;
    reader.Feed(data + at, chunk);
  }
  // Every data byte of a complete answer is readable.
  if (reader.GetState() == s5::CAnswerReader::State::Complete && reader.DataSize()) {
    unsigned sum = 0;
    for (size_t i = 0; i < reader.DataSize(); ++i) sum += reader.Data()[i];
    if (sum == 0xFFFFFFFF) __builtin_trap();
  }
  return 0;
}
