/*
 * Interprets a list line for display, with its trailing mark as flags, the flags as a colour and
 * the rest as columns, and works out which lines a scrolled window needs.
 */
#include "foundation/lists/LineText.h"

#include <algorithm>

namespace z4::lists {

unsigned LineFlags(const std::wstring& line) {
  if (line.empty()) return 0;
  const wchar_t last = line.back();
  return last < 32 ? static_cast<unsigned>(last) : 0;
}

// Colour bits combine: red and green give 0x00C0FF. When none is set, *colour is left unchanged.
bool LineColour(unsigned flags, unsigned* colour) {
  unsigned c = 0;
  if (flags & kLineBlue) c |= 0xC00000;   // RGB(0,0,192)
  if (flags & kLineRed) c |= 0x0000FF;    // RGB(255,0,0)
  if (flags & kLineGreen) c |= 0x00C000;  // RGB(0,192,0)
  if (!(flags & (kLineBlue | kLineRed | kLineGreen))) return false;
  *colour = c;
  return true;
}

std::vector<std::wstring> DisplayColumns(const std::wstring& line, std::size_t maxColumns) {
  std::size_t length = line.size();
  // The mark (a TAB mark too) and any control characters before it.
  while (length && line[length - 1] < 32) --length;
  const std::size_t limit = std::max<std::size_t>(maxColumns, 1);
  std::vector<std::wstring> columns(1);
  for (std::size_t i = 0; i < length; ++i) {
    const wchar_t ch = line[i];
    // With maxColumns 2, "a\tb\tc" gives "a" and "b c".
    if (ch == L'\t' && columns.size() < limit)
      columns.emplace_back();
    else
      columns.back().push_back(ch == L'\t' ? L' ' : ch);
  }
  return columns;
}

LineRange VisibleRange(int verticalPosition, int lineHeight, int pageHeight, int lineCount) {
  LineRange r;
  if (lineHeight <= 0 || lineCount <= 0) return r;
  r.first = std::max(0, verticalPosition / lineHeight);
  if (r.first >= lineCount) r.first = lineCount - 1;
  const int fit = (std::max(0, pageHeight) + lineHeight - 1) / lineHeight;
  r.count = std::min(fit + 2, lineCount - r.first);
  return r;
}

}  // namespace z4::lists
