// Any byte stream: the reader never takes a bad header and never allocates
// more than the protocol's largest body.
#include <cstdlib>
#include <vector>

#include "devicelink/protocol/PacketReader.h"
#include "devicelink/protocol/RemoteCommands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CPacketReader reader;
  std::vector<Z4Packet> got;
  size_t chunk = size ? (data[0] % 31) + 1 : 1;
  for (size_t i = 0; i < size; i += chunk) reader.Feed(data + i, std::min(chunk, size - i), got);
  for (const Z4Packet& p : got)
    if (!p.header.Checks() || p.header.length > kMaxPacketBody || p.body.size() != p.header.length) abort();
  return 0;
}
