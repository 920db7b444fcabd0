// Datagrams on the switch's UDP port from anyone: reading a discovery
// datagram or an older info frame stays inside it, and what is read builds
// again into a frame that reads the same.
#include <cstring>

#include "server/rules/Discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint16_t id = 0;
  const uint8_t* info = nullptr;
  if (ParseDiscoveryDatagram(data, size, &id, &info)) {
    uint8_t again[kDiscoveryDatagramSize];
    BuildDiscoveryDatagram(id, info, again);
    if (std::memcmp(again + sizeof(PACKET_HEADER), info, kServerInfoDatagramBody) != 0) __builtin_trap();
  }
  bool broadcast = false;
  uint8_t parsed[kServerInfoDatagramBody];
  if (ParseOldInfoFrame(data, size, &broadcast, parsed) == OldInfoFrame::kAnswer) {
    SERVER_INFO whole{};
    std::memcpy(&whole, parsed, sizeof(parsed));
    const SERVER_INFO* s = &whole;
    if (!std::memchr(s->version, 0, sizeof(s->version)) ||
        !std::memchr(s->computerName, 0, sizeof(s->computerName)) ||
        !std::memchr(s->holderName, 0, sizeof(s->holderName)))
      __builtin_trap();  // every text ends inside its field
    uint8_t frame[kOldInfoAnswerSize];
    BuildOldInfoAnswer(static_cast<uint16_t>(data[6] | (data[7] << 8)), s->computerName, s->holderName, frame);
    if (ParseOldInfoFrame(frame, sizeof(frame), nullptr, nullptr) != OldInfoFrame::kAnswer) __builtin_trap();
  }
  return 0;
}
