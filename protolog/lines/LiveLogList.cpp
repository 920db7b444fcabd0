/*
 * Keeps lines and their times in two parallel vectors sorted by time, and passes added lines on to
 * other lists. m_lock guards both vectors, which must change together; targets and the change
 * callback are called outside it.
 */
#include "protolog/lines/LiveLogList.h"

#include "foundation/lists/LineText.h"

namespace z4::protolog {

void CLiveLogList::AddLine(uint64_t time, const std::wstring& line) {
  if (line.empty()) return;
  const unsigned mark = line.back() < 32 ? unsigned(line.back()) : 0;
  if (m_targets.all) m_targets.all->AddLine(time, line);
  // A blue line without a status target falls through to the red test and then to the default
  // target.
  if (m_targets.status && (mark & z4::lists::kLineBlue))
    m_targets.status->AddLine(time, line);
  else if (m_targets.alarm && (mark & z4::lists::kLineRed))
    m_targets.alarm->AddLine(time, line);
  else if (m_targets.other)
    m_targets.other->AddLine(time, line);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Checked before the insert, so the list can reach 8193 lines; the next line cuts it to 7169
    // and makes it 7170.
    if (m_lines.size() > kMaxLines) {
      m_lines.erase(m_lines.begin(), m_lines.begin() + kDropLines);
      m_times.erase(m_times.begin(), m_times.begin() + kDropLines);
    }
    // Searches from the end: with times 10, 20, 30, a new 20 goes to index 2.
    std::size_t at = m_times.size();
    while (at > 0 && m_times[at - 1] > time) --at;
    m_lines.insert(m_lines.begin() + at, line);
    m_times.insert(m_times.begin() + at, time);
  }
  // Called without m_lock, which is not recursive, so the callback can use Count or Get.
  if (m_onChange) m_onChange();
}

void CLiveLogList::Clear() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.clear();
    m_times.clear();
  }
  if (m_onChange) m_onChange();
}

std::size_t CLiveLogList::Count() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_lines.size();
}

void CLiveLogList::Get(std::size_t first, std::size_t count, std::vector<std::wstring>* out) const {
  std::lock_guard<std::mutex> guard(m_lock);
  for (std::size_t i = first; i < first + count && i < m_lines.size(); ++i) out->push_back(m_lines[i]);
}

}  // namespace z4::protolog
