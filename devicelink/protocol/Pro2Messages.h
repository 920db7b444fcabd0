#pragma once
// The log messages a Protocol 2 port in logging mode sends to its listeners,
// and the translation of the machine's event frames into them. Plain code.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicelink/protocol/DeviceImage.h"

using Pro2Message = std::vector<uint8_t>;

enum : size_t {
  kPro2MsgAlarmLength = 13,
  kPro2MsgStatusLength = 17,
  kPro2MsgEventLength = 13,
  kPro2MsgMeasureLength = 17,
  kPro2MsgNameLength = 46,
  kPro2MsgPartLength = 267,
};

// 'c' status codes.
enum : uint32_t {
  PRO2_STATUS_EVENTS = 5,
  PRO2_STATUS_NO_MACHINE = 6,
  PRO2_STATUS_SILENT = 9,
  PRO2_STATUS_IMAGE_BEGUN = 10,
  PRO2_STATUS_IMAGE_PROGRESS = 11,
  PRO2_STATUS_IMAGE_DONE = 12,
  PRO2_STATUS_NO_LINK_NEW = 13,
  PRO2_STATUS_NO_LINK_OLD = 14,
};

Pro2Message MakeStatusMessage(uint32_t code, uint32_t value, uint64_t now);
Pro2Message MakeCodeMessage(uint8_t kind, uint32_t code, uint64_t time);  // 'a' and 'l'
Pro2Message MakeMeasureMessage(uint32_t a, uint32_t b, uint64_t now);
Pro2Message MakePartMessage(uint8_t group, uint8_t part, const uint8_t block[256], uint64_t now);
// 'n': from the image (only kind and time while block 24 byte 118 is 0).
Pro2Message MakeNameMessage(const CDeviceImage& image, uint32_t machineNumber, uint64_t now);

// The progress value of code 11 after `read` of `present` parts.
inline uint32_t ImageProgress(unsigned read, unsigned present) {
  return 5 + 95 * read / (1 + present);
}

// Turns event frames into messages, keeping the current part in the image.
class CPro2EventTranslator {
 public:
  CPro2EventTranslator(CDeviceImage& image, int64_t clockBase) : m_image(image), m_base(clockBase) {}
  void SetClockBase(int64_t base) { m_base = base; }
  // frame: a complete event frame; now: FILETIME ticks of now.
  void Process(const uint8_t* frame, size_t length, uint64_t now, std::vector<Pro2Message>& out);
  void SetCurrentPart(uint8_t part, uint8_t group, bool withPartBlock, uint64_t now,
                      std::vector<Pro2Message>& out);

 private:
  CDeviceImage& m_image;
  int64_t m_base;
};
