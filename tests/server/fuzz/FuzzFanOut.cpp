// Fan-out bodies from another computer: whatever arrives, reading, splitting,
// rebuilding and stamping stay inside the body.
#include <cstring>

#include "server/rules/FanOut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FanOutView view;
  if (!ParseFanOut(data, size, view)) return 0;
  std::vector<uint8_t> message(view.message, view.message + view.messageLength);
  if (!StampReceiptTime(message.data(), static_cast<uint32_t>(message.size()), 0x0102030405060708ull))
    __builtin_trap();  // a parsed message always has room for its time
  for (const FanOutTarget& t : SplitFanOut(view.listeners)) {
    std::vector<uint8_t> body = BuildFanOutBody(view.com, t.listeners, message.data(),
                                                static_cast<uint32_t>(message.size()));
    FanOutView again;
    if (!ParseFanOut(body.data(), body.size(), again) || again.listeners.size() != t.listeners.size())
      __builtin_trap();
  }
  return 0;
}
