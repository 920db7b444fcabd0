/*
 * Removes repeated servers, merges two lists and sorts them, all inside the fixed arrays. Two
 * entries are the same server when address and port agree; names play no part. Both forms of
 * RemoveDuplicates go through Compact, which clamps the count, closes gaps and zeroes the tail.
 */
#include "devicelink/protocol/ServerList.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// A count from the wire may claim more records than the list has room for.
uint16_t ValidCount(const SERVER_LIST& list) {
  return static_cast<uint16_t>(std::min<size_t>(list.count, kMaxServers));
}

bool SameServer(const SERVER_INFO& a, const SERVER_INFO& b) {
  return a.ipv4 == b.ipv4 && a.port == b.port;
}

// Keeps the entries that keep() accepts, in order; zeroes the freed records.
template <class Keep>
void Compact(SERVER_LIST& list, Keep keep) {
  const uint16_t count = ValidCount(list);
  uint16_t kept = 0;
  for (uint16_t i = 0; i < count; ++i) {
    // The test sees the entries kept so far, so the first of several equal ones survives: A, B, A
    // becomes A, B.
    if (!keep(list, kept, list.servers[i])) continue;
    if (kept != i) list.servers[kept] = list.servers[i];
    ++kept;
  }
  std::memset(&list.servers[kept], 0, (count - kept) * sizeof(SERVER_INFO));
  list.count = kept;
}

}  // namespace

void SERVER_LIST::RemoveDuplicates(SERVER_LIST* other) {
  if (!other) {
    Compact(*this, [](const SERVER_LIST& l, uint16_t kept, const SERVER_INFO& s) {
      return std::none_of(l.servers, l.servers + kept, [&](const SERVER_INFO& e) { return SameServer(e, s); });
    });
    return;
  }
  // The other list must be a different one; given itself, each entry would match and be dropped.
  const SERVER_INFO* mine = servers;
  const uint16_t mineCount = ValidCount(*this);
  Compact(*other, [&](const SERVER_LIST&, uint16_t, const SERVER_INFO& s) {
    return std::none_of(mine, mine + mineCount, [&](const SERVER_INFO& e) { return SameServer(e, s); });
  });
}

// The first two calls also clamp both counts, which the loop below relies on. With 198 known and 5
// new servers two are appended, while added still holds all 5.
void MergeServerLists(SERVER_LIST& known, SERVER_LIST& added) {
  known.RemoveDuplicates();
  added.RemoveDuplicates();
  known.RemoveDuplicates(&added);
  for (uint16_t i = 0; i < added.count && known.count < kMaxServers; ++i)
    known.servers[known.count++] = added.servers[i];
}

uint32_t ServerAddressValue(const SERVER_INFO& info) {
  uint8_t b[4];
  std::memcpy(b, &info.ipv4, 4);
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

void SortServers(SERVER_LIST& list) {
  const uint16_t count = ValidCount(list);
  std::stable_sort(list.servers, list.servers + count, [](const SERVER_INFO& a, const SERVER_INFO& b) {
    // The bound matters because a name may fill all 128 bytes without a NUL.
    const int byName = std::strncmp(a.computerName, b.computerName, sizeof(a.computerName));
    if (byName) return byName < 0;
    if (ServerAddressValue(a) != ServerAddressValue(b)) return ServerAddressValue(a) < ServerAddressValue(b);
    return a.port < b.port;
  });
}
