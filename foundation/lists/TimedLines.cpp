/*
 * Builds the time prefix and keeps lines in a deque with a running character total that decides
 * trimming.
 */
#include "foundation/lists/TimedLines.h"

#include <cwchar>

namespace z4::lists {

std::wstring TimeStamp(int hour, int minute, int second, int millisecond) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%02d:%02d:%02d.%03d\t", hour, minute, second, millisecond);
  return text;
}

void TimedLines::Append(std::wstring line) {
  m_length += line.size();
  m_lines.push_back(std::move(line));
  if (m_length <= kUpperLimit) return;
  // A single line above the upper limit is dropped here too, leaving an empty list.
  while (!m_lines.empty() && m_length > kTrimTarget) {
    m_length -= m_lines.front().size();
    m_lines.pop_front();
  }
}

void TimedLines::Clear() {
  m_lines.clear();
  m_lines.shrink_to_fit();
  m_length = 0;
}

void TimedLines::Get(std::size_t first, std::size_t count, std::vector<std::wstring>* out) const {
  // Testing i - first avoids overflow in first + count.
  for (std::size_t i = first; i < m_lines.size() && i - first < count; ++i) out->push_back(m_lines[i]);
}

}  // namespace z4::lists
