#pragma once
// The Protocol 2 log fan-out: one packet from a port worker (or from the
// switch of another computer) that names its listeners and carries one
// message. Plain code: no Windows header.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicelink/protocol/Packet.h"

struct FanOutView {
  uint16_t com = 0;
  std::vector<SW_ADDR> listeners;
  const uint8_t* message = nullptr;
  uint32_t messageLength = 0;
};

// Reads a fan-out body. False unless the count, the message length and the
// body length agree exactly and the message is at least as long as its kind
// needs (so that its receipt time can be stamped).
bool ParseFanOut(const uint8_t* body, size_t length, FanOutView& out);

// Where the parts of one fan-out go: each listener of this computer alone, and
// each run of listeners on one other computer as a new fan-out for it.
struct FanOutTarget {
  bool local = false;
  std::vector<SW_ADDR> listeners;  // one for a local target
};
std::vector<FanOutTarget> SplitFanOut(const std::vector<SW_ADDR>& listeners);

std::vector<uint8_t> BuildFanOutBody(uint16_t com, const std::vector<SW_ADDR>& listeners,
                                     const uint8_t* message, uint32_t messageLength);

// The shortest message of a kind; 1 for kinds the switch does not know.
uint32_t MinimumMessageLength(uint8_t kind);
// Writes the receipt time into a message of a kind that carries one; false
// when the message is too short for its kind (it is then left as it is).
bool StampReceiptTime(uint8_t* message, uint32_t length, uint64_t filetime);
