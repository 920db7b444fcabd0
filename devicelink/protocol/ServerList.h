#pragma once
// The server lists that the server-choice dialog shows: the servers the
// local server knows merged with those the user added by hand, each
// computer once, in name order.
#include "devicelink/protocol/RemoteCommands.h"

// Both lists without repeats, then the hand-added servers that `known`
// lacks appended to it while it has room. `added` keeps only those.
void MergeServerLists(SERVER_LIST& known, SERVER_LIST& added);

// By computer name (bytes compared as unsigned), equal names by IPv4
// address (as a number: 10.0.0.2 before 10.0.0.10), then by port.
void SortServers(SERVER_LIST& list);

// The IPv4 field (network byte order in memory) as a number.
uint32_t ServerAddressValue(const SERVER_INFO& info);
