/*
 * Cuts the two strings of a server notice out of raw bytes, builds its window title and finds its
 * place on the screen, keeping no state between calls.
 */
#include "app/tray/NoticeBlock.h"

#include <cstring>

namespace z4::tray {
namespace {

// Reads one terminated string from unit `at`; false without a terminator.
bool ReadString(const uint8_t* bytes, size_t units, size_t& at, std::u16string& out) {
  out.clear();
  for (; at < units; ++at) {
    char16_t c;
    std::memcpy(&c, bytes + at * 2, 2);  // the block need not be aligned
    if (c == 0) {
      ++at;
      return true;
    }
    out.push_back(c);
  }
  return false;
}

}  // namespace

bool SplitNotice(const void* block, size_t length, Notice& out) {
  if (!block) return false;
  const auto* bytes = static_cast<const uint8_t*>(block);
  const size_t units = length / 2;
  size_t at = 0;
  // Filled apart from out, which stays untouched when the second string has no end.
  Notice notice;
  if (!ReadString(bytes, units, at, notice.caption) || !ReadString(bytes, units, at, notice.text)) return false;
  out = std::move(notice);
  return true;
}

std::u16string NoticeTitle(const std::u16string& caption) {
  const std::u16string name = u"Z4Tool Server";
  return caption.empty() ? name : caption + u" - " + name;
}

Box PlaceNotice(const Box& workArea, int width, int height, const int* openTops, size_t openCount) {
  // With a work area ending at 1040, open tops 960 and 880 and a height of 80, the box spans 800
  // to 880.
  int bottom = workArea.bottom;
  for (size_t i = 0; i < openCount; ++i)
    if (openTops[i] < bottom) bottom = openTops[i];
  return {workArea.right - width, bottom - height, workArea.right, bottom};
}

}  // namespace z4::tray
