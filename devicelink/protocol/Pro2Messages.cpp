/*
 * Lays out log messages as flat byte records, with the kind letter in byte 0, and turns the
 * machine's event frames into them. Each Make function starts from a zero-filled vector of its
 * kind's length and writes at fixed offsets, so fields left out read as 0. Process appends to the
 * caller's vector and stores the current part and group in the shared device image before it
 * queues the event's own message.
 */
#include "devicelink/protocol/Pro2Messages.h"

#include <cstring>

#include "devicelink/protocol/BlockFraming.h"
#include "devicelink/protocol/Pro2Frame.h"

namespace {
void PutU64(uint8_t* p, uint64_t v) {
  PutU32(p, uint32_t(v));
  PutU32(p + 4, uint32_t(v >> 32));
}
}  // namespace

Pro2Message MakeStatusMessage(uint32_t code, uint32_t value, uint64_t now) {
  Pro2Message m(kPro2MsgStatusLength);
  m[0] = 'c';
  PutU32(&m[1], code);
  PutU32(&m[5], value);
  PutU64(&m[9], now);
  return m;
}

Pro2Message MakeCodeMessage(uint8_t kind, uint32_t code, uint64_t time) {
  Pro2Message m(kPro2MsgEventLength);
  m[0] = kind;
  PutU32(&m[1], code);
  PutU64(&m[5], time);
  return m;
}

Pro2Message MakeMeasureMessage(uint32_t a, uint32_t b, uint64_t now) {
  Pro2Message m(kPro2MsgMeasureLength);
  m[0] = 'm';
  PutU32(&m[1], a);
  PutU32(&m[5], b);
  PutU64(&m[9], now);
  return m;
}

Pro2Message MakePartMessage(uint8_t group, uint8_t part, const uint8_t block[256], uint64_t now) {
  Pro2Message m(kPro2MsgPartLength);
  m[0] = 't';
  m[1] = group;
  m[2] = part;
  std::memcpy(&m[3], block, 256);
  PutU64(&m[259], now);
  return m;
}

Pro2Message MakeNameMessage(const CDeviceImage& image, uint32_t machineNumber, uint64_t now) {
  Pro2Message m(kPro2MsgNameLength);
  m[0] = 'n';
  // The time is written before the early return, so a message made without identity data still
  // carries it.
  PutU64(&m[38], now);
  const uint8_t* ident = image.Ident();
  if (ident[118] == 0) return m;
  std::memcpy(&m[1], image.Bytes() + kImageNameOffset, kDeviceNameLength);
  // The name occupies m[1] onwards, so stopping at 1 protects the kind letter. Blanks inside the
  // name stay.
  for (int i = int(kDeviceNameLength); i >= 1 && (m[i] == ' ' || m[i] == 0); --i) m[i] = 0;
  PutU16(&m[32], uint16_t(ident[183] + 500));
  PutU32(&m[34], machineNumber);
  return m;
}

void CPro2EventTranslator::SetCurrentPart(uint8_t part, uint8_t group, bool withPartBlock,
                                          uint64_t now, std::vector<Pro2Message>& out) {
  uint8_t* ident = m_image.Ident();
  ident[82] = part;
  ident[115] = group;
  // The image takes part and group in any case, but a block exists only for groups 0 to 3. An
  // event byte can yield group 4 to 7, which must not reach PartOffset.
  if (withPartBlock && group < 4 && part < 32)
    out.push_back(MakePartMessage(group, part, m_image.Bytes() + CDeviceImage::PartOffset(group, part), now));
}

void CPro2EventTranslator::Process(const uint8_t* f, size_t n, uint64_t now,
                                   std::vector<Pro2Message>& out) {
  if (n == kPro2Long && std::memcmp(f, "PRT2", 4) == 0) {
    // Passed on whole, sum and ';' included; listeners can tell it by its leading 'P'.
    out.emplace_back(f, f + n);
    return;
  }
  if (n != kPro2Short) return;
  const uint32_t code = GetU32(f + 1);
  // One byte holds both numbers: 0x45 is part 5 of group 2. The code word spans bytes 1 to 4, so
  // it contains part, group, type and data as well.
  const uint8_t part = f[1] & 0x1F, group = f[1] >> 5, type = f[3], data = f[4];
  switch (f[0]) {
    case 'M':
      SetCurrentPart(f[5] >> 3, f[8] & 3, false, now, out);
      out.push_back(MakeMeasureMessage(code, GetU32(f + 5), now));
      break;
    case 'L': {
      // Leaves before the current part is touched, unlike the test further down, which suppresses
      // the message but keeps the new part.
      if (type == 5 && data == 2) return;
      const uint64_t t = Pro2EventFileTime(GetU32(f + 5), m_base);
      SetCurrentPart(part, group, type == 1 || type == 2, now, out);
      if (type == 7 || (type == 6 && data == ')')) return;
      out.push_back(MakeCodeMessage('l', code, t));
      break;
    }
    case 'F': {
      const uint64_t t = Pro2EventFileTime(GetU32(f + 5), m_base);
      SetCurrentPart(part, group, false, now, out);
      // Drops data with bit 2 set and bits 0, 1 and 7 clear: 0x04 gives no message, 0x05 does.
      if (type == 0 && (data & 0x04) && !(data & 0x83)) return;
      out.push_back(MakeCodeMessage('a', code, t));
      break;
    }
    default:
      break;
  }
}
