// Bytes from a machine on a Protocol 2 line: frames found must recognise as
// complete, and the event translation must stay inside its buffers.
#include <cstdlib>
#include <memory>
#include <vector>

#include "devicelink/protocol/Pro2Frame.h"
#include "devicelink/protocol/Pro2Messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t firmware = data[0];
  auto image = std::make_unique<CDeviceImage>();
  CPro2EventTranslator translator(*image, 12345);
  CPro2FrameAssembler a;
  std::vector<Pro2Message> out;
  for (size_t i = 1; i < size; ++i) {
    Pro2Recognition r = a.Push(data[i], firmware);
    if (a.Pending() > kPro2MaxFrame) abort();
    if (r == PRO2_ANSWER || r == PRO2_EVENT) {
      const auto& f = a.Frame();
      if (RecognizeFrame(f.data(), f.size(), firmware) != r) abort();
      if (r == PRO2_EVENT) translator.Process(f.data(), f.size(), 1, out);
    }
  }
  return 0;
}
