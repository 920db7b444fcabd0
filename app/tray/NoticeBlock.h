#pragma once
// A server notice as it travels: the caption as a zero-terminated UTF-16
// string, directly followed by the text as a zero-terminated UTF-16 string.
// Plain code: the bytes come from the pipe, so nothing is read beyond them.
#include <cstddef>
#include <cstdint>
#include <string>

namespace z4::tray {

struct Notice {
  std::u16string caption;
  std::u16string text;
};

// Splits a notice block of `length` bytes; false when either terminator is
// not inside the block (the notice is then dropped). Bytes after the
// text's terminator are ignored; an odd last byte can hold no character.
bool SplitNotice(const void* block, size_t length, Notice& out);

// The window title of a notice: the program's name, after the caption
// when it has one.
std::u16string NoticeTitle(const std::u16string& caption);

// Where a notice of the given size stands: its bottom-right corner at the
// bottom-right of the work area, above the lowest top of the open notices.
struct Box {
  int left, top, right, bottom;
};
Box PlaceNotice(const Box& workArea, int width, int height, const int* openTops, size_t openCount);

}  // namespace z4::tray
