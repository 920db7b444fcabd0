#pragma once
// The process-wide cache of measured cell widths, shared by every sheet and
// every thread that lays one out (views, printing, exports in workers), so
// it is locked. Emptied whenever the sheet's font size changes.
#include <cstdint>
#include <mutex>
#include <unordered_map>

class SheetWidthCache {
 public:
  static SheetWidthCache& Instance();
  // The stored width of a key, or -1.
  int Find(uint64_t key) const;
  void Store(uint64_t key, int width);
  // Empties the cache and sets it up for 4096 buckets again.
  void Reset();
  // Counts the resets: a sheet that measured after one knows whether the
  // widths are still those of its fonts.
  uint64_t Generation() const;
  size_t Size() const;

 private:
  SheetWidthCache();
  mutable std::mutex m_lock;
  std::unordered_map<uint64_t, int> m_widths;
  uint64_t m_generation = 0;
};
