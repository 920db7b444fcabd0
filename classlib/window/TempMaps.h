#pragma once
// Temporary wrappers made by FromHandle: one per handle and thread, dropped
// by wndlib::DeleteTempMaps (the message loop calls it at idle time).
#include <windows.h>

#include <unordered_map>

template <class T, class H>
class TempMap {
 public:
  T* Get(H h) {
    auto it = m_map.find(h);
    if (it != m_map.end()) return it->second;
    T* t = new T;
    Bind(t, h);
    m_map[h] = t;
    return t;
  }
  void Clear() {
    for (auto& kv : m_map) {
      Unbind(kv.second);
      delete kv.second;
    }
    m_map.clear();
  }
  ~TempMap() { Clear(); }

 private:
  static void Bind(T* t, H h);
  static void Unbind(T* t);
  std::unordered_map<H, T*> m_map;
};
