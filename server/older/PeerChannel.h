#pragma once
// The 16 channels of an older-protocol link (channel c serves COM c + 1):
// the local clients that listen to a port's log stream, the messages that
// wait for them, and the image of the devices behind the port. Plain code.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "devicelink/protocol/Pro2Messages.h"

namespace older {

constexpr size_t kPeerImageSize = 524804;
constexpr size_t kPeerImageAddress8 = 524288;  // block 0 of the special address 8
constexpr size_t kPeerImageAddress8Present = 524544;
constexpr size_t kPeerImageIdent = 524548;  // the identification block
constexpr unsigned kPeerNetworks = 16;
constexpr unsigned kPeerNodes = 4;
constexpr unsigned kPeerBlocks = 32;

enum : uint8_t {
  kChannelIdle = 0,
  kChannelFilling = 1,
  kChannelComparing = 2,   // filling, and comparing with the cache file
  kChannelFilled = 0xFF,   // fill finished: waiting messages are stamped anew
  kChannelDropped = 0xFE,  // the image was dropped during a fill
};

// 'c' codes of the switch.
constexpr uint32_t kStatusDataChanged = 13;

// The messages a channel keeps for its listeners while a fill runs; beyond
// them the oldest are dropped and counted.
constexpr size_t kMaxChannelMessages = 4096;
// A read of the fill without an answer (given up by the link, or never sent
// for want of a slot) is sent again after this; after the retries the fill
// is given up and the waiting messages go out without the image.
constexpr uint32_t kFillReadTimeoutMs = 8000;
constexpr unsigned kFillReadRetries = 2;
// Messages handed to the listeners' links in one pass; the rest follow on
// the next passes. A queue released at once would overrun a client's link,
// which is then torn down.
constexpr size_t kMessagesPerPass = 512;

struct PeerChannel {
  uint8_t state = kChannelIdle;
  std::deque<Pro2Message> queue;
  std::vector<uint16_t> listeners;
  uint8_t expectedEvent = 0;
  std::unique_ptr<uint8_t[]> image;
  uint32_t logValue = 0;
  bool severalNetworks = false;  // learnt from the fill's first answer
  // The fill's outstanding read: its address and block bytes, when it was
  // queued, how often it was sent again.
  uint8_t fillAddress = 0;
  uint8_t fillBlock = 0;
  uint32_t fillReadAt = 0;
  unsigned fillRetries = 0;
  size_t dropped = 0;  // messages dropped since the listeners were last told
  // Of the messages that waited for a fill, those still queued: stamped anew
  // (the fill finished) or sent without the image (it was given up).
  size_t restampLeft = 0;
  size_t withoutImageLeft = 0;

  void Reset();
  // Queues a message for the listeners; a full queue drops its oldest.
  void Queue(Pro2Message&& message);
  bool HasListener(uint16_t id) const;
  // Removes the first occurrence; TRUE when it was there.
  bool RemoveListener(uint16_t id);
};

// The image's blocks: null without an image or outside 16 x 4 x 32.
uint8_t* PeerImageBlock(PeerChannel& channel, unsigned network, unsigned node, unsigned block);
// A zeroed image when the channel has none.
void AllocatePeerImage(PeerChannel& channel);
// Allocates a zeroed image when there is none; stores within 16 x 4 x 32.
void StorePeerImageBlock(PeerChannel& channel, unsigned network, unsigned node, unsigned block,
                         const uint8_t data[256]);

// The events of an event frame of `length` bytes (checksum last) as
// messages queued on the channel. Records are {length, kind, payload}; a
// record shorter than its kind needs, of length 0 or past the frame ends
// the walk.
void ParseEvents(PeerChannel& channel, const uint8_t* frame, size_t length, uint64_t now);

// The 46-byte 'n' message: name (trailing blanks become NUL), device code, value.
Pro2Message BuildLogNameMessage(const uint8_t name[30], uint16_t code, uint32_t value, uint64_t now);

}  // namespace older
