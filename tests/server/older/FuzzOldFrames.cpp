// Datagrams from anyone on the switch's UDP port, as older-protocol frames:
// the length walk and the check stay inside the datagram, and a checked
// frame becomes a packet (or none) on either side of a link without reading
// past it; a packet made from a frame has the body length its header says.
#include <cstring>

#include "server/older/OldFrame.h"
#include "server/older/PacketFrames.h"

using namespace older;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly the datagram's bytes, so that the sanitizer sees any over-read.
  std::vector<uint8_t> d(data, data + size);
  const int length = OldFrameLength(d.data(), d.size());
  if (length > int(kLongestFrame)) __builtin_trap();
  if (!CheckOldFrame(d.data(), d.size())) return 0;
  PACKET_HEADER h;
  std::vector<uint8_t> body;
  const RequestSlot slot{1, 2, 0, true};
  for (bool flip : {false, true}) {
    (void)flip;
    if (FrameToPacket(d.data(), d.size(), SW_ADDR{0, 1, 2}, SW_ADDR{0xFFFF, 3, 4}, slot, h, body)) {
      if (h.length != body.size()) __builtin_trap();
      // The packet goes back into a frame of the other side's form.
      Frame back = PacketToFrame(!IsRequestFrame(d.data()), h, body.data(), body.size());
      if (!back.empty() && OldFrameLength(back.data(), back.size()) < 0) __builtin_trap();
    }
    d[2] ^= kRequestBit;
    if (d.size() > 4) d.back() = 0;
  }
  return 0;
}
