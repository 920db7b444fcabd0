/*
 * Keeps measured widths in one mutex-guarded hash map for the whole process: Find answers -1 for
 * an unknown key, Store adds or replaces a width, and Reset empties the map.
 */
#include "welddata/layout/WidthCache.h"

SheetWidthCache& SheetWidthCache::Instance() {
  static SheetWidthCache cache;
  return cache;
}

SheetWidthCache::SheetWidthCache() { m_widths.reserve(4096); }

int SheetWidthCache::Find(uint64_t key) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_widths.find(key);
  return it == m_widths.end() ? -1 : it->second;
}

void SheetWidthCache::Store(uint64_t key, int width) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_widths[key] = width;
}

void SheetWidthCache::Reset() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_widths.clear();
  m_widths.rehash(4096);
  // Raised under the same lock as the clearing, so no other thread can get between the two.
  ++m_generation;
}

uint64_t SheetWidthCache::Generation() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_generation;
}

size_t SheetWidthCache::Size() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_widths.size();
}
