#pragma once
// What the sheet tells the in-place editor about the cell being edited, and
// what the editor hands back: a spin edit over stored values, a list of texts
// or a plain text edit.
#include <cstdint>
#include <string>
#include <vector>

enum EditType : uint32_t {
  kEditText = 1,
  kEditSpin = 2,
  kEditList = 4,
};

// Value flags.
namespace EditFlags {
constexpr uint32_t Default = 0x100001;
constexpr uint32_t Fraction = 0x10000;   // origin and step are fractions
constexpr uint32_t Negative = 0x80000;   // negative display values occur
constexpr uint32_t Hex = 0x20001;        // two hexadecimal digits
}  // namespace EditFlags

// The value a number editor yields when its text holds no number.
constexpr int32_t kNoEditValue = -1;

struct EditRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct EditDescriptor {
  // Presentation, filled from the cell's drawing state by the view's side.
  uint32_t textColour = 0;
  uint32_t backgroundColour = 0;
  uintptr_t font = 0;
  EditRect rect;
  float fontScale = 1.0f;

  uint32_t type = 0;
  uint32_t windowStyle = 0;
  uint32_t valueFlags = EditFlags::Default;
  uint32_t options = 0x77;

  // Spin edit: display value = origin + (value - lowest) x step.
  double origin = 0;
  double step = 1;
  int32_t lowest = 0;
  int32_t range = 0;
  int32_t value = 0;
  int32_t decimals = 0;

  // List: the selected index (-1 none) and the item texts.
  int32_t selected = -1;
  std::vector<std::wstring> items;

  // Plain edit: the maximum length and the text (narrow device characters).
  int32_t maxLength = 0;
  std::string text;

  double Display(int32_t stored) const { return origin + double(stored - lowest) * step; }
  // The stored value nearest to a display value (0.52 s at step 0.02 is 26,
  // not the 25 a truncation would give), limited to the range.
  int32_t FromDisplay(double display) const;
  // The display text of a stored value with the descriptor's decimals.
  std::wstring DisplayText(int32_t stored) const;
};

// How many steps a display value lies from the origin, exact for values
// given with at most `decimals` decimals, so that one half-way between two
// steps is half-way on every processor.
double StepQuotient(double display, double origin, double step, int32_t decimals);
