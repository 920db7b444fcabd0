#pragma once
// A table of links (or connection attempts) of the switch: a map by 64-bit
// key and the same objects in the order they were added, under one
// reader/writer lock of the program's own (CReadWriteLock). Lookups and
// sending hold it shared, adding and removing exclusive.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include <windows.h>

#include "foundation/locks/ReadWriteLock.h"

template <class T>
class PeerTable {
 public:
  PeerTable() { m_map.reserve(256); }
  CReadWriteLock& Lock() { return m_lock; }

  // These expect the caller to hold the lock as stated.
  T* Find(uint64_t key) const {  // shared
    auto it = m_map.find(key);
    return it == m_map.end() ? nullptr : it->second;
  }
  size_t Count() const { return m_array.size(); }  // shared
  const std::vector<T*>& All() const { return m_array; }  // shared
  void Add(uint64_t key, T* object) {  // exclusive
    m_map[key] = object;
    m_array.push_back(object);
  }
  // TRUE when this object was in the table.
  bool Remove(uint64_t key, T* object) {  // exclusive
    auto it = std::find(m_array.begin(), m_array.end(), object);
    if (it == m_array.end()) return false;
    m_array.erase(it);
    auto m = m_map.find(key);
    if (m != m_map.end() && m->second == object) m_map.erase(m);
    return true;
  }
  T* TakeFirst() {  // exclusive
    if (m_array.empty()) return nullptr;
    T* object = m_array.front();
    m_array.erase(m_array.begin());
    for (auto it = m_map.begin(); it != m_map.end(); ++it)
      if (it->second == object) {
        m_map.erase(it);
        break;
      }
    return object;
  }

 private:
  CReadWriteLock m_lock;
  std::unordered_map<uint64_t, T*> m_map;
  std::vector<T*> m_array;
};
