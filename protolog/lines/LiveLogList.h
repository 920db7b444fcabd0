#pragma once
// The lines of one live log list, kept in time order, with the lists that
// receive its lines as well: every line to the all-target, then by its mark
// to the status-target (blue), else the alarm-target (red), else the
// default-target. A list that grows past kMaxLines drops its oldest
// kDropLines at once. Plain code; a window shows it.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace z4::protolog {

class CLiveLogList {
 public:
  static constexpr std::size_t kMaxLines = 8192;
  static constexpr std::size_t kDropLines = 1024;

  struct Targets {
    CLiveLogList* all = nullptr;
    CLiveLogList* status = nullptr;
    CLiveLogList* alarm = nullptr;
    CLiveLogList* other = nullptr;
  };

  void SetTargets(const Targets& targets) { m_targets = targets; }
  // Called after every change, on the thread that made it.
  void SetOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

  // Inserts the line after every line of the same or an earlier time (so
  // equal times keep their order) and hands it to the targets. Empty lines
  // are dropped.
  void AddLine(uint64_t time, const std::wstring& line);
  void Clear();
  std::size_t Count() const;
  // Appends the lines first .. first + count - 1 that exist.
  void Get(std::size_t first, std::size_t count, std::vector<std::wstring>* out) const;

 private:
  Targets m_targets;
  std::function<void()> m_onChange;
  mutable std::mutex m_lock;
  std::vector<std::wstring> m_lines;
  std::vector<uint64_t> m_times;
};

}  // namespace z4::protolog
