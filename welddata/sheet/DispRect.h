#pragma once
// One cell of the welding data sheet and the meaning of its bits.
#include <cstdint>
#include <vector>

#pragma pack(push, 1)
struct DispRect {
  int16_t column = 0;    // first column; after the layout: left edge in pixels
  int16_t span = 0;      // column span or last column; then right edge
  int16_t row = 0;       // first row; then top edge
  int16_t rowSpan = 0;   // row span or last row; then bottom edge
  uint16_t frame = 0;    // grid lines and group bits
  uint16_t kind = 0;     // field kind 1-94; 21 = caption
  uint16_t offset = 255; // record byte; 255 none, 254 computed rows of processes 1-2
  uint16_t caption = 0;  // caption number, lowest stored value or per-kind parameter
  uint32_t parameter = 0;
  uint32_t reserved = 0;
  uint32_t format = 0;
  uint32_t conditions = 0;
  uint32_t style = 0;
  uint32_t spare1 = 0;
  int16_t gridColumn = 0;
  int16_t gridRow = 0;
  int16_t columnCount = 0;
  int16_t spare2 = 0;
  int16_t indent = 0;
  int16_t spare3 = 0;
  uint32_t state = 0;

  int Program() const { return int(format & 7); }
  int ModeValue() const { return int((format >> 5) & 7); }
};
static_assert(sizeof(DispRect) == 56);
#pragma pack(pop)

// Field kinds referred to by name.
enum FieldKind : uint16_t {
  kCaption = 21,
  kBit = 14,
  kText = 15,
};

// Format word bits.
namespace Fmt {
constexpr uint32_t DoubleWire = 1u << 3, SingleWire = 1u << 4;
constexpr uint32_t NotMode2 = 1u << 5, Mode3Only = 2u << 5, NotMode3 = 3u << 5, CvMode1 = 4u << 5,
                   NotMode2Grey13 = 5u << 5, NotModes13 = 6u << 5, Mode0Only = 7u << 5;
constexpr uint32_t Level1 = 1u << 8, Level2 = 1u << 9, F10 = 1u << 10, F11 = 1u << 11;
constexpr uint32_t Editable = 1u << 12, Forced = 1u << 13, Chain = 1u << 14;
constexpr uint32_t Switch96 = 1u << 15, Switch112 = 1u << 16, Name = 1u << 17;
constexpr uint32_t Diameter = 1u << 18, LiftArc = 1u << 19, FixedDiameter = 1u << 20;
constexpr uint32_t Material = 1u << 21, Monitoring = 1u << 22, Robot = 1u << 23;
constexpr uint32_t ProgramSlope = 1u << 24, Laser = 1u << 25, NoLaser = 1u << 26;
constexpr uint32_t DoublePulse = 1u << 30, NoDoublePulse = 1u << 31;
}  // namespace Fmt

// Style word bits.
namespace Sty {
constexpr uint32_t Relative = 1u << 0, LiftArc3 = 1u << 1, Cfh = 1u << 2, InchMin = 1u << 3;
constexpr uint32_t Pulse = 1u << 4, Process7 = 1u << 5, Process6 = 1u << 6, MaterialCell = 1u << 7;
constexpr uint32_t Types79y = 1u << 9, NotTypes81 = 1u << 10, Contrast = 1u << 12;
constexpr uint32_t Bit175_4 = 1u << 14, Removed = 1u << 26;
}  // namespace Sty

// Conditions word bits.
namespace Cnd {
constexpr uint32_t Gas = 1u << 0, LiftArcOn = 1u << 1;
}

// State word bits.
namespace State {
constexpr uint32_t Visible = 1u << 26, Editable = 1u << 27, Greyed = 1u << 28;
constexpr uint32_t ChangedSinceSnapshot = 1u << 29, ChangedAgainstReference = 1u << 30;
constexpr uint32_t RuleBits = 0x7Cu << 24;  // bits 26-30
}  // namespace State

// The template of a record kind (0-10, 247, 249); empty for any other kind.
// Built once, then constant.
const std::vector<DispRect>& SheetTemplate(int kind);
// The caption number of a caption text (0 when the text has none).
uint16_t CaptionNumber(const wchar_t* text);
