// Server lists as the server-choice dialog merges and orders them: each
// computer (address and port) once, hand-added servers behind the known
// ones, names in byte order, equal names by address.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "devicelink/protocol/ServerList.h"
#include "tests/devicelink/ServerRecords.h"

namespace {

using z4test::Ip;
using z4test::Server;

// Checks duplicate removal, merging and sorting on small lists written out in place. This helper
// zeroes the whole list before filling it, so the records behind count start out blank and a test
// can tell whether freed places were blanked again. Names then shows order and number of the
// survivors in one string. Nothing here limits the count, so callers stay within the list's 200
// places.
std::unique_ptr<SERVER_LIST> List(std::initializer_list<SERVER_INFO> servers) {
  auto list = std::make_unique<SERVER_LIST>();
  std::memset(list.get(), 0, sizeof(SERVER_LIST));
  for (const SERVER_INFO& s : servers) list->servers[list->count++] = s;
  return list;
}

// Compares every byte, so text left behind a string's terminator counts as not cleared.
bool Zeroed(const SERVER_INFO& s) {
  static const SERVER_INFO zero{};
  return std::memcmp(&s, &zero, sizeof(s)) == 0;
}

std::string Names(const SERVER_LIST& l) {
  std::string out;
  for (int i = 0; i < l.count; ++i) out += std::string(l.servers[i].computerName) + ";";
  return out;
}

}  // namespace

TEST(ServerList, RepeatsWithinAListGoTheFirstStays) {
  auto l = List({Server("A", Ip(10, 0, 0, 1), 5551, "first"), Server("B", Ip(10, 0, 0, 2), 5551),
                 Server("A again", Ip(10, 0, 0, 1), 5551, "second"), Server("A other port", Ip(10, 0, 0, 1), 5552),
                 Server("B again", Ip(10, 0, 0, 2), 5551)});
  // Only address and port decide, not the name, so port 5552 on the same address stays. Survivors
  // close up in their old order and the two freed places at the end are zeroed.
  l->RemoveDuplicates();
  EXPECT_EQ(Names(*l), "A;B;A other port;");
  EXPECT_STREQ(l->servers[0].holderName, "first");
  for (int i = 3; i < 5; ++i) EXPECT_TRUE(Zeroed(l->servers[i])) << i;
}

TEST(ServerList, WithAnotherListItsKnownEntriesGo) {
  auto known = List({Server("A", Ip(10, 0, 0, 1), 5551), Server("B", Ip(10, 0, 0, 2), 5551)});
  auto added = List({Server("by hand B", Ip(10, 0, 0, 2), 5551), Server("C", Ip(10, 0, 0, 3), 5551),
                     Server("by hand A", Ip(10, 0, 0, 1), 5551)});
  // Only the list passed in loses entries; C moves from place 1 to 0.
  known->RemoveDuplicates(added.get());
  EXPECT_EQ(Names(*known), "A;B;");
  EXPECT_EQ(Names(*added), "C;");
  EXPECT_TRUE(Zeroed(added->servers[1]));
  EXPECT_TRUE(Zeroed(added->servers[2]));
}

TEST(ServerList, MergeListsAKnownServerAddedByHandOnce) {
  auto known = List({Server("A", Ip(10, 0, 0, 1), 5551), Server("A", Ip(10, 0, 0, 1), 5551)});
  auto added = List({Server("a.example", Ip(10, 0, 0, 1), 5551), Server("C", Ip(127, 0, 0, 1), 5551),
                     Server("C", Ip(127, 0, 0, 1), 5551)});
  // Both lists are rid of their own repeats as well, and the added list keeps what was appended to
  // the known one.
  MergeServerLists(*known, *added);
  EXPECT_EQ(Names(*known), "A;C;");
  EXPECT_EQ(Names(*added), "C;");
}

TEST(ServerList, MergeStopsAtTwoHundred) {
  auto known = List({});
  auto added = List({});
  for (int i = 0; i < 199; ++i) known->servers[known->count++] = Server("K", Ip(10, 1, i / 256, i % 256), 5551);
  for (int i = 0; i < 5; ++i) added->servers[added->count++] = Server("H", Ip(10, 2, 0, i), 5551);
  // One place is free, so the first of the five added servers takes index 199 and the other four
  // are left out.
  MergeServerLists(*known, *added);
  EXPECT_EQ(known->count, 200);
  EXPECT_EQ(known->servers[199].ipv4, Ip(10, 2, 0, 0));
}

TEST(ServerList, CountsBeyondTheRoomAreCut) {
  auto l = List({Server("A", Ip(10, 0, 0, 1), 5551)});
  l->count = 60000;  // as a damaged answer may claim
  // The count must be cut to 200 before the walk, or it would run past the array. That leaves A
  // and 199 blank records, which share address 0 and port 0 and so shrink to one.
  l->RemoveDuplicates();
  EXPECT_EQ(l->count, 2);  // "A" and one zeroed record, the rest repeats of it
  SortServers(*l);
  EXPECT_EQ(l->count, 2);
}

TEST(ServerList, SortedByNameThenAddressAsANumber) {
  auto l = List({Server("plant", Ip(10, 0, 0, 10), 5551), Server("\xE9tage", Ip(10, 0, 0, 1), 5551),
                 Server("Plant", Ip(10, 0, 0, 3), 5551), Server("plant", Ip(10, 0, 0, 2), 5551),
                 Server("plant", Ip(10, 0, 0, 2), 5550), Server("zinc", Ip(10, 0, 0, 4), 5551)});
  SortServers(*l);
  // Byte order: upper case before lower case, 0xE9 after every ASCII letter.
  EXPECT_EQ(Names(*l), "Plant;plant;plant;plant;zinc;\xE9tage;");
  EXPECT_EQ(l->servers[1].ipv4, Ip(10, 0, 0, 2));
  EXPECT_EQ(l->servers[1].port, 5550);
  EXPECT_EQ(l->servers[2].port, 5551);
  EXPECT_EQ(l->servers[3].ipv4, Ip(10, 0, 0, 10));
  EXPECT_EQ(ServerAddressValue(l->servers[3]), 0x0A00000Au);
}
