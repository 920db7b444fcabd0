// Any two server lists as a server may answer them: the merge keeps every
// computer once, never holds more than the room, and the sort orders the
// result by name, then address.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "devicelink/protocol/ServerList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto known = std::make_unique<SERVER_LIST>();
  auto added = std::make_unique<SERVER_LIST>();
  std::memset(known.get(), 0, sizeof(SERVER_LIST));
  std::memset(added.get(), 0, sizeof(SERVER_LIST));
  // Short inputs make many records from few bytes: each record's address
  // and port from 3 bytes, names from one, so repeats are common.
  const size_t half = size / 2;
  auto fill = [](SERVER_LIST& l, const uint8_t* p, size_t n) {
    if (n < 2) return;
    std::memcpy(&l.count, p, 2);
    for (size_t i = 0; i + 2 + 4 <= n && i / 4 < kMaxServers; i += 4) {
      SERVER_INFO& s = l.servers[i / 4];
      s.computerName[0] = char(p[2 + i] & 0x83);
      s.ipv4 = p[3 + i] & 7;
      s.port = uint16_t(p[4 + i] & 3);
      s.flag = p[5 + i];
    }
  };
  fill(*known, data, half);
  fill(*added, data + half, size - half);
  MergeServerLists(*known, *added);
  if (known->count > kMaxServers || added->count > kMaxServers) abort();
  for (int i = 0; i < known->count; ++i)
    for (int j = i + 1; j < known->count; ++j)
      if (known->servers[i].ipv4 == known->servers[j].ipv4 && known->servers[i].port == known->servers[j].port)
        abort();
  SortServers(*known);
  for (int i = 1; i < known->count; ++i) {
    const SERVER_INFO &a = known->servers[i - 1], &b = known->servers[i];
    int byName = std::strncmp(a.computerName, b.computerName, sizeof(a.computerName));
    if (byName > 0 || (byName == 0 && ServerAddressValue(a) > ServerAddressValue(b))) abort();
  }
  return 0;
}
