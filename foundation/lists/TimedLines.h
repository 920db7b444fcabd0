#pragma once
// The store of a time-stamped message list: lines kept oldest first, their
// total length counted, and the oldest lines dropped when the total passes
// the upper limit, down to the trim target, so trimming does not run on
// every line. Plain code; the window guards it with its own lock.
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace z4::lists {

// "HH:MM:SS.mmm" and a TAB.
std::wstring TimeStamp(int hour, int minute, int second, int millisecond);

class TimedLines {
 public:
  static constexpr std::size_t kUpperLimit = 0x110000;  // characters
  static constexpr std::size_t kTrimTarget = 0xF0000;

  void Append(std::wstring line);
  void Clear();
  std::size_t Count() const { return m_lines.size(); }
  std::size_t StoredLength() const { return m_length; }
  // Appends the lines first .. first + count - 1 that exist.
  void Get(std::size_t first, std::size_t count, std::vector<std::wstring>* out) const;

 private:
  std::deque<std::wstring> m_lines;
  std::size_t m_length = 0;
};

}  // namespace z4::lists
