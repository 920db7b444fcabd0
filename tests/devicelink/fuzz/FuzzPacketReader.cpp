// Any byte stream: the reader never takes a bad header and never allocates
// more than the protocol's largest body, nor, with a limit per packet id,
// more than that id may carry.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "devicelink/protocol/PacketReader.h"
#include "devicelink/protocol/RemoteCommands.h"

namespace {
// A limit of the kind the switch gives: small for most ids, large for a few.
uint32_t LimitById(uint16_t id) {
  return id & 1 ? 300 : (id & 0x0F00 ? kMaxPacketBody : 12);
}

void Run(CPacketReader& reader, CPacketReader::BodyLimit limit, const uint8_t* data, size_t size) {
  std::vector<Z4Packet> got;
  size_t chunk = size ? (data[0] % 31) + 1 : 1;
  for (size_t i = 0; i < size; i += chunk) reader.Feed(data + i, std::min(chunk, size - i), got);
  for (const Z4Packet& p : got) {
    uint32_t max = limit ? limit(p.header.id) : kMaxPacketBody;
    if (!p.header.Checks() || p.header.length > max || p.body.size() != p.header.length) abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CPacketReader plain;
  Run(plain, nullptr, data, size);
  CPacketReader limited(LimitById);
  Run(limited, LimitById, data, size);
  return 0;
}
