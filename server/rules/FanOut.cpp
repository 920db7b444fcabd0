/*
 * Checks, splits and rebuilds log fan-outs, each a header, a list of listener addresses and one
 * message. ParseFanOut takes a body apart, SplitFanOut groups its listeners by destination, and
 * BuildFanOutBody packs such a group into the same layout again. One table of time offsets serves
 * both the length check and the stamping, so a message that parsed is long enough to be stamped.
 */
#include "server/rules/FanOut.h"

#include <cstring>

#include "devicelink/protocol/RemoteCommands.h"

namespace {
// The offset of the time in a message of this kind; 0 for kinds without one.
uint32_t TimeOffset(uint8_t kind) {
  switch (kind) {
    case 'a':
    case 'l': return 5;
    case 'c':
    case 'm': return 9;
    case 'n': return 38;
    case 't': return 259;
    default: return 0;
  }
}
}  // namespace

// The time takes 8 bytes: 'a' needs 5 + 8 = 13 bytes, 't' needs 259 + 8 = 267.
uint32_t MinimumMessageLength(uint8_t kind) {
  uint32_t at = TimeOffset(kind);
  return at ? at + 8 : 1;
}

bool StampReceiptTime(uint8_t* message, uint32_t length, uint64_t filetime) {
  if (!message || length == 0) return false;
  uint32_t at = TimeOffset(message[0]);
  if (!at) return true;
  if (length < at + 8) return false;
  std::memcpy(message + at, &filetime, 8);
  return true;
}

bool ParseFanOut(const uint8_t* body, size_t length, FanOutView& out) {
  if (!body || length < sizeof(PRO2LOG_FANOUT)) return false;
  PRO2LOG_FANOUT head;
  std::memcpy(&head, body, sizeof(head));
  size_t rest = length - sizeof(head);
  // Dividing here keeps a huge count from overflowing the product on the next line.
  if (head.listenerCount > rest / sizeof(SW_ADDR)) return false;
  size_t listBytes = static_cast<size_t>(head.listenerCount) * sizeof(SW_ADDR);
  // The message must fill exactly what the list leaves, and may not be empty because its first
  // byte is read below.
  if (head.messageLength != rest - listBytes || head.messageLength == 0) return false;
  const uint8_t* message = body + sizeof(head) + listBytes;
  if (head.messageLength < MinimumMessageLength(message[0])) return false;
  out.com = head.com;
  out.listeners.resize(head.listenerCount);
  if (listBytes) std::memcpy(out.listeners.data(), body + sizeof(head), listBytes);
  // Points into the caller's body, so the view is valid only as long as that buffer.
  out.message = message;
  out.messageLength = head.messageLength;
  return true;
}

std::vector<FanOutTarget> SplitFanOut(const std::vector<SW_ADDR>& listeners) {
  std::vector<FanOutTarget> out;
  // Only neighbours are joined: remote addresses A, A, B, A give three targets. A list sorted by
  // address gives one per computer.
  for (size_t i = 0; i < listeners.size();) {
    FanOutTarget t;
    if (listeners[i].ipv4 == kOwnComputer) {
      t.local = true;
      t.listeners.push_back(listeners[i++]);
    } else {
      uint32_t ip = listeners[i].ipv4;
      while (i < listeners.size() && listeners[i].ipv4 == ip) t.listeners.push_back(listeners[i++]);
    }
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<uint8_t> BuildFanOutBody(uint16_t com, const std::vector<SW_ADDR>& listeners,
                                     const uint8_t* message, uint32_t messageLength) {
  PRO2LOG_FANOUT head{com, static_cast<uint32_t>(listeners.size()), messageLength};
  std::vector<uint8_t> body(sizeof(head) + listeners.size() * sizeof(SW_ADDR) + messageLength);
  std::memcpy(body.data(), &head, sizeof(head));
  // An empty vector may have a null data pointer, which memcpy must not get even for zero bytes.
  if (!listeners.empty())
    std::memcpy(body.data() + sizeof(head), listeners.data(), listeners.size() * sizeof(SW_ADDR));
  if (messageLength)
    std::memcpy(body.data() + sizeof(head) + listeners.size() * sizeof(SW_ADDR), message, messageLength);
  return body;
}
