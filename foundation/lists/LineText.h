#pragma once
// How a line-list window reads its lines: columns separated by TAB, and one
// trailing control character (code below 32) that marks the line and is never
// shown. Plain code, no window.
#include <cstddef>
#include <string>
#include <vector>

namespace z4::lists {

// Bits of the trailing mark.
constexpr unsigned kLineClickable = 1;
constexpr unsigned kLineBold = 2;
constexpr unsigned kLineBlue = 4;
constexpr unsigned kLineRed = 8;
constexpr unsigned kLineGreen = 16;

// The value of the trailing mark, 0 when the line has none. A line that ends
// with a TAB (9) counts as marked clickable and red.
unsigned LineFlags(const std::wstring& line);

// The text colour of the marked colour bits as a Windows colour value
// (0x00BBGGRR); returns false when no colour bit is set.
bool LineColour(unsigned flags, unsigned* colour);

// The columns as they are drawn: the line without its trailing control
// characters (the mark), cut at TABs. At most maxColumns columns: the rest of
// the line goes into the last one, its TABs shown as blanks.
std::vector<std::wstring> DisplayColumns(const std::wstring& line, std::size_t maxColumns);

// The range of lines a window caches: from the first visible line, the lines
// that fit in the page (a partly visible one counts) plus two, never past the
// end of the list.
struct LineRange {
  int first = 0;
  int count = 0;
};
LineRange VisibleRange(int verticalPosition, int lineHeight, int pageHeight, int lineCount);

}  // namespace z4::lists
