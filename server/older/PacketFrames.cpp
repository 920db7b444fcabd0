/*
 * Translates between packets and link frames by moving bytes between fixed offsets. PacketToFrame
 * builds the frames that concern the link as a whole itself and hands port packets to ClientFrame
 * for requests or ServerFrame for answers; FrameToPacket goes the other way and fills a zeroed
 * body. Nothing is kept between calls: what an answer needs to reach its requester comes in
 * through the request slot. The offsets of the two directions mirror each other, so a field moved
 * in one has to move in the other and at the far end of the link.
 */
#include "server/older/PacketFrames.h"

#include <cstring>

#include "devicelink/protocol/BlockFraming.h"
#include "devicelink/protocol/RemoteCommands.h"

namespace older {

namespace {

// Body bytes of the request or answer forms that the frames carry.
constexpr size_t kConnectNameCopied = 63;
// Fixed width of the name in a loggable answer. It fills body bytes 9 to 38 and frame bytes 6 to
// 35, which is where the lengths 39 and 37 (with the checksum) come from.
constexpr size_t kLoggableName = 30;

bool Has(size_t length, size_t needed) {
  return length >= needed;
}

// Bytes 4 to 7 are laid out alike in read and write frames, requests and answers. 0xFF in f[6]
// marks the command form without the extra byte; FrameToPacket picks the command from that mark,
// so b[11] = 8 comes back as the form ending in 1 with body[11] = 8.
void PutAddressBytes(Frame& f, const uint8_t* body, bool withAddressByte) {
  f[4] = body[9];
  f[5] = body[10];
  f[6] = withAddressByte ? body[11] : 0xFF;
  f[7] = body[12];
}

// Builds the request for a port command. com has to be 1..16, as LinkComOf gives it, because com -
// 1 is added to the frame kind to make the type byte; 0 would wrap to 255. A body too short for
// the bytes read gives an empty frame instead of a read past its end.
Frame ClientFrame(unsigned com, uint32_t command, const PACKET_HEADER& h, const uint8_t* b, size_t n) {
  const uint8_t c = uint8_t(com - 1);
  switch (command) {
    case RMTE_CMD_INIT_COM: {
      if (!Has(n, 17)) return {};
      Frame f = MakeFrame(uint8_t(kChannelInitCom + c), kRequestBit, 7);
      f[4] = b[16];
      return f;
    }
    case RMTE_CMD_GETZ4STATE: {
      if (!Has(n, 11)) return {};
      Frame f = MakeFrame(uint8_t(kChannelState + c), kRequestBit, 7);
      f[4] = b[9];
      f[5] = b[10];
      return f;
    }
    case RMTE_CMD_READZ4BLOCK:
    case RMTE_CMD_READZ4BLOCK1: {
      if (!Has(n, 13)) return {};
      Frame f = MakeFrame(uint8_t(kChannelRead + c), kRequestBit, 9);
      PutAddressBytes(f, b, command == RMTE_CMD_READZ4BLOCK1);
      return f;
    }
    case RMTE_CMD_WRITEZ4BLOCK:
    case RMTE_CMD_WRITEZ4BLOCK1: {
      // The block data starts at body byte 17, so 17 + 256 = 273 bytes must be there. The frame
      // needs 8 bytes before the data and one checksum after it: 8 + 256 + 1 = 265.
      if (!Has(n, 273)) return {};
      Frame f = MakeFrame(uint8_t(kChannelWrite + c), kRequestBit, 265);
      PutAddressBytes(f, b, command == RMTE_CMD_WRITEZ4BLOCK1);
      std::memcpy(&f[8], b + 17, 256);
      return f;
    }
    case RMTE_CMD_ADDPRO2LOG:
      return MakeFrame(uint8_t(kChannelLogOn + c), kRequestBit, 5);
    case RMTE_CMD_PRO2LOGENABLED:
      return MakeFrame(uint8_t(kChannelLogEnabled + c), kRequestBit, 5);
    case RMTE_CMD_IS_PRO2LOGABLE:
      return MakeFrame(uint8_t(kChannelLoggable + c), kRequestBit, 5);
    default:
      (void)h;
      return {};
  }
}

// Builds the answer to a port command. The body is the same structure the request used, with the
// results filled in further back, so the length checks ask for more than in ClientFrame. A log-on
// command has no case here and gives an empty frame.
Frame ServerFrame(unsigned com, uint32_t command, const uint8_t* b, size_t n) {
  const uint8_t c = uint8_t(com - 1);
  switch (command) {
    case RMTE_CMD_INIT_COM: {
      if (!Has(n, 21)) return {};
      Frame f = MakeFrame(uint8_t(kChannelInitCom + c), 0, 7);
      f[4] = b[12];
      f[5] = b[20];
      return f;
    }
    case RMTE_CMD_GETZ4STATE: {
      if (!Has(n, 33)) return {};
      Frame f = MakeFrame(uint8_t(kChannelState + c), 0, 9);
      f[4] = b[17];
      f[5] = b[18];
      f[6] = b[32];
      return f;
    }
    case RMTE_CMD_READZ4BLOCK:
    case RMTE_CMD_READZ4BLOCK1: {
      // The last byte used is b[274], the low end of the result code. In the frame the data ends
      // at 263, the code sits at 264, a zero at 265 and the checksum at 266, hence 267 bytes.
      if (!Has(n, 275)) return {};
      Frame f = MakeFrame(uint8_t(kChannelRead + c), 0, 267);
      PutAddressBytes(f, b, command == RMTE_CMD_READZ4BLOCK1);
      std::memcpy(&f[8], b + 17, 256);
      f[264] = b[274];
      f[265] = 0;
      return f;
    }
    case RMTE_CMD_WRITEZ4BLOCK:
    case RMTE_CMD_WRITEZ4BLOCK1: {
      if (!Has(n, 275)) return {};
      Frame f = MakeFrame(uint8_t(kChannelWrite + c), 0, 11);
      PutAddressBytes(f, b, command == RMTE_CMD_WRITEZ4BLOCK1);
      f[8] = b[274];
      return f;
    }
    case RMTE_CMD_REMOVEPRO2LOG:
    case RMTE_CMD_PRO2LOGENABLED: {
      if (!Has(n, 9)) return {};
      Frame f = MakeFrame(
          uint8_t((command == RMTE_CMD_REMOVEPRO2LOG ? kChannelLogOff : kChannelLogEnabled) + c), 0, 7);
      f[4] = b[8];
      return f;
    }
    case RMTE_CMD_IS_PRO2LOGABLE: {
      if (!Has(n, 39)) return {};
      Frame f = MakeFrame(uint8_t(kChannelLoggable + c), 0, 37);
      f[4] = b[8];
      std::memcpy(&f[6], b + 9, kLoggableName);
      return f;
    }
    default:
      return {};
  }
}

}  // namespace

// Port packets carry the COM number in their id: 0x0201 gives 1 and 0x0210 gives 16, while 0x0200
// and 0x0211 give 0. Callers take 0 as "not a port packet", so it must never reach the com - 1 of
// the frame builders.
unsigned LinkComOf(const PACKET_HEADER& h) {
  return h.id >= 0x0201 && h.id <= 0x0210 ? unsigned(h.id - 0x0200) : 0;
}

uint32_t CommandOf(const uint8_t* body, size_t length) {
  return body && length >= 4 ? GetU32(body) : 0;
}

Frame PacketToFrame(bool clientSide, const PACKET_HEADER& h, const uint8_t* b, size_t n) {
  // A null body counts as empty whatever length came with it, so the length checks below also
  // guard against reading through the null pointer.
  if (!b) n = 0;
  switch (h.id) {
    case PACKET_ID_DISCONNECTCLIENT:
      return clientSide ? MakeFrame(kFrameClientDisconnect, kRequestBit, 5) : Frame{};
    case PACKET_ID_ISCONNECTED:
      return MakeFrame(kFrameKeepAlive, clientSide ? kRequestBit : 0, 5);
    case PACKET_ID_GETINFO:
      return clientSide ? BuildInfoQueryFrame(0) : Frame{};
    case PACKET_ID_CONNECTCLIENT: {
      if (clientSide) {
        if (!Has(n, kConnectNameCopied)) return {};
        Frame f = MakeFrame(kFrameClientConnect, kRequestBit, 71);
        f[4] = 2;
        std::memcpy(&f[6], b, kConnectNameCopied);
        // Has to follow the copy, which covers f[6] to f[68] and would otherwise overwrite this
        // byte.
        f[57] = 1;
        return f;
      }
      if (!Has(n, 139)) return {};
      Frame f = MakeFrame(kFrameClientConnect, 0, 7);
      f[4] = b[138];
      return f;
    }
    case PACKET_ID_FILE: {
      if (CommandOf(b, n) != RMTE_CMD_GET_COMS) return {};
      if (clientSide) return MakeFrame(kFrameComList, kRequestBit, 5);
      // One flag byte per port follows the first five body bytes. They are packed into two 16-bit
      // masks with bit k for COM k + 1: a flag byte of 0x06 for COM 3 sets bit 2 in both, so each
      // gains 0x0004.
      if (!Has(n, 5 + kMaxChannels)) return {};
      Frame f = MakeFrame(kFrameComList, 0, 9);
      uint16_t a = 0, bmask = 0;
      for (unsigned k = 0; k < kMaxChannels; ++k) {
        if (b[5 + k] & 0x02) a = uint16_t(a | (1u << k));
        if (b[5 + k] & 0x04) bmask = uint16_t(bmask | (1u << k));
      }
      PutU16(&f[4], a);
      PutU16(&f[6], bmask);
      return f;
    }
    default:
      break;
  }
  const unsigned com = LinkComOf(h);
  // Eight bytes cover the command and the u32 after it, the least a port body can have. The
  // builders check for more only where they read further.
  if (com == 0 || n < 8) return {};
  const uint32_t command = CommandOf(b, n);
  return clientSide ? ClientFrame(com, command, h, b, n) : ServerFrame(com, command, b, n);
}

// The header and body are reset first and filled step by step, so after FALSE they may hold a
// half-built packet and must not be used. Each type checks the length it needs before reading
// beyond the fifth byte, and the body is zeroed before filling, so fields the frame does not carry
// read as 0.
bool FrameToPacket(const uint8_t* f, size_t length, const SW_ADDR& own, const SW_ADDR& remote,
                   const RequestSlot& slot, PACKET_HEADER& h, std::vector<uint8_t>& body) {
  if (length < 5) return false;
  std::memset(&h, 0, sizeof(h));
  h.dst = own;
  h.src = remote;
  const bool request = IsRequestFrame(f);
  if (request) {
    h.dst.id = kEndpointRemoteServer;
    h.src.id = 0;
    // The slot number travels as the packet's sequence, which ties the later answer to the
    // request. In the other direction the slot passed in gives back the local requester and its
    // own sequence number.
    h.sequence = SlotOf(f);
  } else {
    h.dst.id = slot.requester;
    h.sequence = slot.tag;
    h.src.id = kEndpointRemoteServer;
  }
  body.clear();
  const uint8_t type = f[3];
  auto need = [&](size_t n) { return length >= n; };
  switch (type) {
    case kFrameInfo:
      if (!request) return false;  // answers go to the queries waiting on the link
      h.id = PACKET_ID_GETINFO;
      body.assign(kServerInfoDatagramBody, 0);
      break;
    case kFrameClientConnect:
      h.id = PACKET_ID_CONNECTCLIENT;
      body.assign(sizeof(CONNECTCLIENT_BODY), 0);
      if (request) {
        if (!need(71)) return false;
        std::memcpy(body.data(), f + 6, 64);
        PutU32(&body[128], f[4]);
        PutU32(&body[132], own.ipv4);
        PutU16(&body[136], own.port);
      } else {
        // The answer carries only a result byte. The address and port are filled in from the
        // link's remote end, and the result goes to body byte 138, where PacketToFrame reads it on
        // the answering side.
        if (!need(7)) return false;
        PutU32(&body[128], 2);
        PutU32(&body[132], remote.ipv4);
        PutU16(&body[136], remote.port);
        PutU32(&body[138], f[4]);
      }
      break;
    case kFrameClientDisconnect:
      h.id = PACKET_ID_DISCONNECTCLIENT;
      break;
    case kFrameComList:
      h.id = PACKET_ID_FILE;
      body.assign(sizeof(RMTE_GET_COMS), 0);
      PutU32(body.data(), RMTE_CMD_GET_COMS);
      if (!request) {
        if (!need(9)) return false;
        // Unpacks the two masks built in PacketToFrame. The first sets both low flag bits, the
        // second adds 0x04, so a flag byte sent as 0x06 arrives as 0x07.
        const unsigned a = f[4] | (f[5] << 8), b = f[6] | (f[7] << 8);
        body[4] |= 0x03;
        for (unsigned k = 0; k < kMaxChannels; ++k) {
          if (a & (1u << k)) body[5 + k] |= 0x03;
          if (b & (1u << k)) body[5 + k] |= 0x04;
        }
      }
      break;
    default: {
      if (!IsChannelType(type)) return false;
      const unsigned c = ChannelOf(type);
      const uint32_t com = c + 1;
      h.id = uint16_t(0x0201 + c);
      switch (ChannelKind(type)) {
        case kChannelInitCom:
          if (!need(7)) return false;
          body.assign(sizeof(RMTE_INIT_COM), 0);
          PutU32(&body[0], RMTE_CMD_INIT_COM);
          PutU32(&body[4], com);
          PutU32(&body[16], f[4]);
          if (!request) {
            // Replaces the COM number written above; in an answer that opened, the number is found
            // in body[8] instead.
            PutU32(&body[4], 0xFF);
            // A port that did not open has no handle.
            PutU32(&body[8], f[4] != 0 ? com : 0xFFFFFFFFu);
            PutU32(&body[12], f[4]);
            PutU32(&body[20], f[5]);
          }
          break;
        case kChannelState:
          if (!need(request ? 7 : 9)) return false;
          body.assign(sizeof(RMTE_GETZ4STATE), 0);
          PutU32(&body[0], RMTE_CMD_GETZ4STATE);
          PutU32(&body[4], com);
          body[12] = 0x40;
          PutU32(&body[13], kStateTimeLimitMs);
          if (request) {
            body[9] = f[4];
            body[10] = f[5];
            body[8] = f[5] != 0 ? 1 : 0;
          } else {
            body[17] = f[4];
            body[18] = f[5];
            PutU32(&body[32], f[6]);
            // Derived from the code: 0 sets the success flag, any other value clears it. Block
            // answers do the same with body[273].
            body[31] = f[6] == 0 ? 1 : 0;
          }
          break;
        case kChannelRead:
        case kChannelWrite: {
          const bool read = ChannelKind(type) == kChannelRead;
          // Four forms share this case, and only write requests and read answers carry the 256
          // data bytes. Everything indexed below, up to f[264], lies within the length checked
          // here.
          if (!need(request ? (read ? 9 : 265) : (read ? 267 : 11))) return false;
          body.assign(sizeof(RMTE_Z4BLOCK), 0);
          const bool second = f[6] != 0xFF;
          PutU32(&body[0], read ? (second ? RMTE_CMD_READZ4BLOCK1 : RMTE_CMD_READZ4BLOCK)
                                : (second ? RMTE_CMD_WRITEZ4BLOCK1 : RMTE_CMD_WRITEZ4BLOCK));
          PutU32(&body[4], com);
          body[8] = f[5] != 0 ? 1 : 0;
          body[9] = f[4];
          body[10] = f[5];
          body[11] = second ? f[6] : 0;
          body[12] = f[7];
          PutU32(&body[13], read ? kReadTimeLimitMs : kWriteTimeLimitMs);
          if (read && !request) {
            std::memcpy(&body[17], f + 8, 256);
            body[273] = f[264] == 0 ? 1 : 0;
            PutU32(&body[274], f[264]);
          } else if (!read && request) {
            std::memcpy(&body[17], f + 8, 256);
          } else if (!read) {
            body[273] = f[8] == 0 ? 1 : 0;
            PutU32(&body[274], f[8]);
          }
          break;
        }
        case kChannelLogOn:
        case kChannelLogOff: {
          const bool on = ChannelKind(type) == kChannelLogOn;
          body.assign(sizeof(RMTE_PRO2LOG), 0);
          PutU32(&body[0], on ? RMTE_CMD_ADDPRO2LOG : RMTE_CMD_REMOVEPRO2LOG);
          PutU32(&body[4], com);
          if (!request) {
            // The result byte sits at 10 in a log-on answer and at 4 in a log-off answer. The + 2
            // covers that byte and the checksum behind it, so log-on needs 12 bytes and log-off 6.
            const size_t at = on ? 10 : 4;
            if (!need(at + 2)) return false;
            PutU32(&body[8], f[at]);
            PutU32(&body[12], f[at] != 0 ? 0 : 9);
          }
          break;
        }
        case kChannelLogEnabled:
          body.assign(sizeof(RMTE_PRO2LOGENABLED), 0);
          PutU32(&body[0], RMTE_CMD_PRO2LOGENABLED);
          PutU32(&body[4], com);
          if (!request) {
            if (!need(7)) return false;
            body[8] = f[4] != 0 ? 1 : 0;
            PutU32(&body[9], f[4] != 0 ? 0 : 9);
          }
          break;
        case kChannelLoggable:
          body.assign(sizeof(RMTE_IS_PRO2LOGABLE), 0);
          PutU32(&body[0], RMTE_CMD_IS_PRO2LOGABLE);
          PutU32(&body[4], com);
          if (!request) {
            if (!need(37)) return false;
            body[8] = f[4] != 0 ? 1 : 0;
            // Stops at the first NUL or after 30 bytes; the zeroed body supplies the padding, so
            // bytes behind the NUL do not get through.
            for (size_t i = 0; i < kLoggableName && f[6 + i]; ++i) body[9 + i] = f[6 + i];
          }
          break;
        default:
          return false;
      }
    }
  }
  // Set last, when the body has its final size; a disconnect leaves it empty and gives 0.
  h.length = uint32_t(body.size());
  return true;
}

}  // namespace older
