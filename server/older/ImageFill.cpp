// The fill of a channel's device image through the link: block 0 of every
// node, the blocks they mark as used, block 0 of address 8 and the
// identification block, with a shortcut when the cache file still matches
// and a change event when a record read again differs from the cached one.
#include <cstring>

#include "devicelink/protocol/BlockFraming.h"
#include "devicelink/protocol/DeviceImage.h"
#include "server/older/OldPeerCore.h"

namespace older {

namespace {
constexpr uint8_t kBlockByteBase = 0x20;
constexpr uint8_t kIdentBlockByte = 0x18;
constexpr uint8_t kSpecialAddress = 8;
constexpr uint8_t kSeveralNetworksBase = 0x40;
constexpr size_t kMarker = 159, kMarkerSize = 16;
constexpr size_t kUsedTable = 96;
constexpr size_t kChangeCheckByte = 128;
constexpr size_t kNameAt = 129;
constexpr size_t kFirmwareByte = 183;
constexpr uint8_t kMarkerWriteByte4 = 0x7B;
constexpr uint8_t kMarkerWriteBlockByte = 0xA0;
constexpr uint8_t kEventRecordChanged = 7;

// The inverse of AddressByte: 0x49 is 9 past the base, so network 2 and node 1. A value outside
// 0x40-0x7F is taken whole as a node of network 0, so the caller must check the node's range.
void DecodeAddress(uint8_t a, unsigned& network, unsigned& node) {
  if (a >= 0x40 && a <= 0x7F) {
    network = (a - 0x40) / 4u;
    node = (a - 0x40) % 4u;
  } else {
    network = 0;
    node = a;
  }
}
}  // namespace

uint8_t COldPeerCore::AddressByte(const PeerChannel& ch, unsigned network, unsigned node) const {
  return ch.severalNetworks ? uint8_t(kSeveralNetworksBase + network * 4 + node) : uint8_t(node);
}

// Records the block whose answer OnImageBlock accepts next. Asking for the same block again keeps
// fillRetries; only a different block sets it back to 0.
void COldPeerCore::QueueImageRead(unsigned c, uint8_t addressByte, uint8_t blockByte) {
  PeerChannel& ch = m_channels[c];
  if (ch.fillAddress != addressByte || ch.fillBlock != blockByte) ch.fillRetries = 0;
  ch.fillAddress = addressByte;
  ch.fillBlock = blockByte;
  ch.fillReadAt = m_host.NowMs();
  // Without a free slot nothing is sent now; the time-out sends it again.
  m_state.QueueFrame(BuildReadFrame(c + 1, BlockAddress{0, 0, addressByte, blockByte}), 0, kRequesterImage,
                     m_host.NowMs());
}

void COldPeerCore::QueueImageWrite(unsigned c, uint8_t addressByte, const uint8_t* data) {
  m_state.QueueFrame(
      BuildWriteFrame(c + 1, BlockAddress{kMarkerWriteByte4, 0, addressByte, kMarkerWriteBlockByte}, data), 0,
      kRequesterImage, m_host.NowMs());
}

bool COldPeerCore::Status(unsigned c, uint32_t code, uint32_t value) {
  return FanOut(c, MakeStatusMessage(code, value, m_host.NowFileTime()));
}

// An accepted answer queues at most one further read, so the fill moves one block at a time: the
// blocks 0 come first, node by node and network by network.
void COldPeerCore::OnImageBlock(const uint8_t* f, size_t length) {
  if (length < 266) return;
  const unsigned c = ChannelOf(f[3]);
  PeerChannel& ch = m_channels[c];
  if (ch.state == kChannelComparing && !ch.image) {
    ch.state = kChannelIdle;
    return;
  }
  if (ch.state != kChannelFilling && ch.state != kChannelComparing) return;
  // A late answer to a read that was sent again: the fill went on already.
  if (f[6] != ch.fillAddress || f[7] != ch.fillBlock) return;
  const uint8_t* data = f + 8;
  // Tested before the range check below, because 0x18 lies under kBlockByteBase.
  if (f[7] == kIdentBlockByte) {
    FinishFill(c, data);
    return;
  }
  if (f[7] < kBlockByteBase) return;
  const unsigned b = f[7] - kBlockByteBase;
  if (b >= kPeerBlocks) return;
  // Address 8 has its own area in the image, so it is taken out before DecodeAddress would make it
  // node 8.
  if (f[6] == kSpecialAddress && b == 0) {
    if (!Status(c, PRO2_STATUS_IMAGE_PROGRESS, 100)) return;
    AllocatePeerImage(ch);
    std::memcpy(ch.image.get() + kPeerImageAddress8, data, 256);
    PutU32(ch.image.get() + kPeerImageAddress8Present, 1);
    QueueImageRead(c, AddressByte(ch, 0, 0), kIdentBlockByte);
    return;
  }
  unsigned network, node;
  DecodeAddress(f[6], network, node);
  if (node >= kPeerNodes) return;
  // When the bit is set, AddressByte uses the 0x40 form from here on, so the next read already
  // goes to 0x41 and not to 1.
  if (network == 0 && node == 0 && b == 0) ch.severalNetworks = (f[265] & 1) != 0;

  // The comparison has to precede the store below, which overwrites the cached copy.
  if (b != 0 && ch.state == kChannelComparing) {
    const uint8_t* head = PeerImageBlock(ch, 0, 0, 0);
    const uint8_t* stored = PeerImageBlock(ch, network, node, b);
    if (head && stored && (head[kChangeCheckByte] & 0x02) && PartDiffers(data, stored)) {
      // Block 3 of node 2 in network 1 gives 0x43 | 0x1000 | 0x70000 = 0x71043.
      const uint32_t v = (b | node << 5) | (network * 16u) << 8 | uint32_t(kEventRecordChanged) << 16;
      if (!FanOut(c, MakeCodeMessage('l', v, m_host.NowFileTime()))) return;
    }
  }
  StorePeerImageBlock(ch, network, node, b, data);

  if (b != 0) {
    NextUsedBlock(c, network, node, b, false);
    return;
  }
  switch (node) {
    case 0:
      if (network == 0 && !Status(c, PRO2_STATUS_IMAGE_BEGUN, 0)) return;
      QueueImageRead(c, AddressByte(ch, network, 1), kBlockByteBase);
      return;
    case 1: {
      if (!Status(c, PRO2_STATUS_IMAGE_PROGRESS, 1)) return;
      std::vector<uint8_t> loaded;
      // The comparison needs block 0 of addresses 0 and 1, and both are stored by now. A match (2)
      // ends the fill without another read.
      const int cache = LoadPeerCache(c, loaded);
      if (cache == 2) {
        if (!Status(c, PRO2_STATUS_IMAGE_DONE, 0)) return;
        ch.state = kChannelFilled;
        Status(c, PRO2_STATUS_EVENTS, 0);
        return;
      }
      if (cache == 1) {
        // The file is usable but its device fields differ: its blocks from 1 up become the base
        // for the comparison. Block 0 is left out, since it holds what was just read.
        for (unsigned n = 0; n < kPeerNetworks; ++n)
          for (unsigned d = 0; d < kPeerNodes; ++d)
            for (unsigned k = 1; k < kPeerBlocks; ++k)
              StorePeerImageBlock(ch, n, d, k,
                                  loaded.data() + ((n * kPeerNodes + d) * kPeerBlocks + k) * 256);
        ch.state = kChannelComparing;
      }
      if (!Status(c, PRO2_STATUS_IMAGE_PROGRESS, 2)) return;
      QueueImageRead(c, AddressByte(ch, network, 2), kBlockByteBase);
      return;
    }
    case 2:
      if (!Status(c, PRO2_STATUS_IMAGE_PROGRESS, 3)) return;
      QueueImageRead(c, AddressByte(ch, network, 3), kBlockByteBase);
      return;
    default:
      // The blocks 0 of all networks must be in before the walk starts, since their tables of used
      // blocks steer it.
      if (ch.severalNetworks && network < kPeerNetworks - 1) {
        if (!Status(c, PRO2_STATUS_IMAGE_PROGRESS, 1)) return;
        QueueImageRead(c, AddressByte(ch, network + 1, 0), kBlockByteBase);
        return;
      }
      NextUsedBlock(c, network, node, b, true);
      return;
  }
}

// Numbers blocks 1 to kPeerBlocks - 1 of all nodes in one row and goes on just after the given
// block. Block 3 of node 0 in network 0 is position 2, so the walk resumes at position 3, which is
// block 4.
void COldPeerCore::NextUsedBlock(unsigned c, unsigned network, unsigned node, unsigned block,
                                 bool fromStart) {
  PeerChannel& ch = m_channels[c];
  const unsigned networks = ch.severalNetworks ? kPeerNetworks : 1;
  const unsigned walk = networks * kPeerNodes * (kPeerBlocks - 1);
  const unsigned start = fromStart ? 0 : (network * kPeerNodes + node) * (kPeerBlocks - 1) + block;
  for (unsigned pos = start; pos < walk; ++pos) {
    const unsigned n = pos / (kPeerNodes * (kPeerBlocks - 1));
    const unsigned d = pos / (kPeerBlocks - 1) % kPeerNodes;
    const unsigned k = pos % (kPeerBlocks - 1) + 1;
    const uint8_t* head = PeerImageBlock(ch, n, d, 0);
    if (!head || !(head[kUsedTable + k] & 0x80)) continue;
    // The last position gives 95 + 4 = 99; 100 is sent with the block of address 8.
    if (!Status(c, PRO2_STATUS_IMAGE_PROGRESS, 95 * (pos + 1) / walk + 4)) return;
    QueueImageRead(c, AddressByte(ch, n, d), uint8_t(kBlockByteBase + k));
    return;
  }
  QueueImageRead(c, kSpecialAddress, kBlockByteBase);
}

void COldPeerCore::FinishFill(unsigned c, const uint8_t* ident) {
  PeerChannel& ch = m_channels[c];
  if (!Status(c, PRO2_STATUS_IMAGE_DONE, 0)) return;
  AllocatePeerImage(ch);
  std::memcpy(ch.image.get() + kPeerImageIdent, ident, 256);
  const uint8_t* head = PeerImageBlock(ch, 0, 0, 0);
  if (!FanOut(c, BuildLogNameMessage(head + kNameAt, uint16_t(ident[kFirmwareByte] + 500), ch.logValue,
                                     m_host.NowFileTime())))
    return;
  const unsigned networks = ch.severalNetworks ? kPeerNetworks : 1;
  for (unsigned n = 0; n < networks; ++n) {
    uint8_t* first = PeerImageBlock(ch, n, 0, 0);
    static const uint8_t kNone[kMarkerSize] = {};
    if (std::memcmp(first + kMarker, kNone, kMarkerSize) == 0) continue;
    // A marker that is not zero is cleared in the image and by a write to the device, and node 1
    // of network 0 gets the device time at the same offset. ImageMatches compares that stamp, so a
    // cache with another one no longer matches.
    std::memset(first + kMarker, 0, kMarkerSize);
    QueueImageWrite(c, AddressByte(ch, n, 0), first);
    uint8_t* second = PeerImageBlock(ch, 0, 1, 0);
    PutU32(second + kMarker, m_host.DeviceDateTime());
    QueueImageWrite(c, AddressByte(ch, 0, 1), second);
  }
  // Saved after the marker step, so the file holds the cleared markers and the new stamp.
  m_host.SaveImageCache(c + 1, ch.image.get(), kPeerImageSize);
  ch.state = kChannelFilled;
  Status(c, PRO2_STATUS_EVENTS, 0);
}

// Gives 0 when the cache is missing or has the wrong size, 1 when the device fields differ, and 2
// when they match and the file's content has replaced the whole image.
int COldPeerCore::LoadPeerCache(unsigned c, std::vector<uint8_t>& loaded) {
  PeerChannel& ch = m_channels[c];
  if (!m_host.LoadImageCache(c + 1, loaded) || loaded.size() != kPeerImageSize) return 0;
  // With the loaded markers zeroed, a nonzero marker read from address 0 makes the comparison
  // fail, and the fill goes on reading.
  for (unsigned n = 0; n < kPeerNetworks; ++n)
    std::memset(loaded.data() + (n * kPeerNodes * kPeerBlocks) * 256 + kMarker, 0, kMarkerSize);
  if (!ImageMatches(ch.image.get(), loaded.data())) return 1;
  AllocatePeerImage(ch);
  std::memcpy(ch.image.get(), loaded.data(), kPeerImageSize);
  return 2;
}

bool ImageMatches(const uint8_t* image, const uint8_t* other) {
  if (!image) return true;
  // Block 0 of address 0 (flags, used blocks, name, marker) and the fields
  // of block 0 of address 1 that name the device.
  static const struct {
    // Offsets count from the start of the image: address 1 begins at 32 * 256 = 8192, so 8351 is
    // its byte 159, where FinishFill puts the time stamp.
    size_t at, count;
  } kRanges[] = {
      {7, 1},     {96, 1},    {97, 31},  {129, 30},  {159, 16},  {8195, 18},
      {8225, 30}, {8255, 30}, {8285, 4}, {8289, 31}, {8321, 30}, {8351, 16},
      {8368, 30}, {8398, 30}, {8428, 8}, {8436, 2},  {8438, 8},  {8446, 2},
  };
  for (const auto& r : kRanges)
    if (std::memcmp(image + r.at, other + r.at, r.count) != 0) return false;
  return true;
}

}  // namespace older
