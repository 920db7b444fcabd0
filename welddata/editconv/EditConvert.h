#pragma once
// What the in-place editors compute without a window: the stored value of
// a typed text, the text of a stored value, and whether a typed character
// is taken, by the descriptor's value flags.
#include <cstdint>
#include <string>

#include "welddata/object/EditDescriptor.h"

namespace editconv {

// Value flags: low 16 bits 0 text, 1 number; notation, sign and mapping.
constexpr uint32_t kNumber = 1;
constexpr uint32_t kNotationMask = 0x70000, kInteger = 0, kDecimal = 0x10000, kHex = 0x20000;
constexpr uint32_t kSigned = 0x80000;
constexpr uint32_t kMappingMask = 0xF00000, kPlain = 0, kStepped = 0x100000;
constexpr uint32_t kOptionRange = 1u << 5;

inline bool IsNumber(const EditDescriptor& d) { return (d.valueFlags & 0xFFFF) == kNumber; }

// The stored value of a text, or -1 (no value). A text format copies the
// text (at most the maximum length) into the descriptor and yields its
// length. inexact: the text lies between two stored values.
int32_t TextToValue(const std::string& text, EditDescriptor& d, bool roundUp, bool roundDown, bool* inexact);

// The text of the descriptor's value; empty without the range option.
std::string ValueToText(const EditDescriptor& d);

enum class CharCheck { Take, Refuse, TakeAsPoint };
// A character typed over the selection [selStart, selEnd) of text: taken,
// refused (the editor beeps), or ',' taken as '.'.
CharCheck CheckChar(const std::string& text, size_t selStart, size_t selEnd, char ch, const EditDescriptor& d);

}  // namespace editconv
