/*
 * Keeps the state of one channel: its message queue, its listeners and its device image.
 * ParseEvents turns the records of an event frame into queued messages and throws the image away
 * when the devices report changed data, while the block functions address and fill that image. No
 * locking is done here, so calls for one channel must not overlap.
 */
#include "server/older/PeerChannel.h"

#include <algorithm>
#include <cstring>

#include "devicelink/protocol/BlockFraming.h"

namespace older {

// Ends a fill and forgets messages, image and counters. The listeners stay registered.
void PeerChannel::Reset() {
  state = kChannelIdle;
  expectedEvent = 0;
  queue.clear();
  image.reset();
  fillRetries = 0;
  dropped = 0;
  restampLeft = 0;
  withoutImageLeft = 0;
}

void PeerChannel::Queue(Pro2Message&& message) {
  if (queue.size() >= kMaxChannelMessages) {
    queue.pop_front();
    ++dropped;
    // Both counters refer to messages at the front of the queue. The one dropped is the oldest and
    // so belongs to them, and without the decrement newer messages would be treated as having
    // waited for the fill.
    if (restampLeft) --restampLeft;
    if (withoutImageLeft) --withoutImageLeft;
  }
  queue.push_back(std::move(message));
}

bool PeerChannel::HasListener(uint16_t id) const {
  return std::find(listeners.begin(), listeners.end(), id) != listeners.end();
}

bool PeerChannel::RemoveListener(uint16_t id) {
  auto it = std::find(listeners.begin(), listeners.end(), id);
  if (it == listeners.end()) return false;
  listeners.erase(it);
  return true;
}

uint8_t* PeerImageBlock(PeerChannel& ch, unsigned network, unsigned node, unsigned block) {
  if (!ch.image || network >= kPeerNetworks || node >= kPeerNodes || block >= kPeerBlocks) return nullptr;
  // Blocks lie by network, then node, then block: 1, 2, 3 gives (1 * 4 + 2) * 32 + 3 = 195, offset
  // 49920. The last block ends at 524288, where the area of address 8 begins.
  return ch.image.get() + ((network * kPeerNodes + node) * kPeerBlocks + block) * 256;
}

void AllocatePeerImage(PeerChannel& ch) {
  if (ch.image) return;
  ch.image.reset(new uint8_t[kPeerImageSize]);
  std::memset(ch.image.get(), 0, kPeerImageSize);
}

void StorePeerImageBlock(PeerChannel& ch, unsigned network, unsigned node, unsigned block,
                         const uint8_t data[256]) {
  // Checked before allocating, so a bad address does not leave an empty image behind and the
  // pointer used below cannot be null.
  if (network >= kPeerNetworks || node >= kPeerNodes || block >= kPeerBlocks) return;
  AllocatePeerImage(ch);
  std::memcpy(PeerImageBlock(ch, network, node, block), data, 256);
}

Pro2Message BuildLogNameMessage(const uint8_t name[30], uint16_t code, uint32_t value, uint64_t now) {
  Pro2Message m(kPro2MsgNameLength, 0);
  m[0] = 'n';
  std::memcpy(&m[1], name, 30);
  // Runs backwards and stops at the first other character, so blanks inside the name stay. m[0] is
  // outside the loop, and m[31] stays 0 and ends a name of full width.
  for (int i = 30; i >= 1 && (m[i] == ' ' || m[i] == 0); --i) m[i] = 0;
  PutU16(&m[32], code);
  PutU32(&m[34], value);
  PutU32(&m[38], uint32_t(now));
  PutU32(&m[42], uint32_t(now >> 32));
  return m;
}

namespace {
constexpr uint8_t kRecordAlarm = 'F';
constexpr uint8_t kRecordEvent = 'L';
constexpr uint8_t kRecordMeasure = 'M';
constexpr uint8_t kEventDataChanged = 7;
constexpr uint8_t kEventEndOfStream = 6;
constexpr uint8_t kEndOfStreamDetail = 0x29;
}  // namespace

void ParseEvents(PeerChannel& ch, const uint8_t* f, size_t length, uint64_t now) {
  if (length < 6) {
    ch.Queue(MakeStatusMessage(PRO2_STATUS_EVENTS, 0, now));
    return;
  }
  const size_t end = length - 1;  // the checksum
  for (size_t at = 4; at + 2 <= end;) {
    const uint8_t* r = f + at;
    const size_t n = r[0];
    // A length below 2 could not cover the record's own two header bytes, and 0 would keep the
    // loop in place forever.
    if (n < 2 || n > end - at) return;
    switch (r[1]) {
      case kRecordAlarm: {
        if (n < 6) return;
        const uint32_t v = GetU32(r + 2);
        const uint16_t high = uint16_t(v >> 16);
        // Bit 0x0400 without any bit of 0x83FF ends the walk: high = 0x0400 stops here, 0x0401 is
        // queued.
        if ((high & 0x0400) && !(high & 0x83FF)) return;
        ch.Queue(MakeCodeMessage('a', v, now));
        break;
      }
      case kRecordEvent: {
        if (n < 6) return;
        const uint32_t v = GetU32(r + 2);
        const uint8_t type = r[4], detail = r[5];
        if (type == kEventDataChanged) {
          if (detail != 1) return;
          ch.Queue(MakeStatusMessage(kStatusDataChanged, 0, now));
          ch.image.reset();
          // Tells a fill in progress that its image is gone, so that blocks read before the change
          // are not taken for a complete image.
          if (ch.state != kChannelIdle) ch.state = kChannelDropped;
          break;
        }
        if (type == kEventEndOfStream && detail == kEndOfStreamDetail) return;
        ch.Queue(MakeCodeMessage('l', v, now));
        break;
      }
      case kRecordMeasure:
        if (n < 10) return;
        ch.Queue(MakeMeasureMessage(GetU32(r + 2), GetU32(r + 6), now));
        break;
      default:
        // Unknown kinds are skipped by their length, so the records behind them are still read.
        break;
    }
    at += n;
  }
}

}  // namespace older
