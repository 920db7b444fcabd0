#pragma once
// An array that grows on access: reading or writing element i at or beyond
// the end first appends copies of the default element (all bytes zero) up to
// i. A negative index is an invalid argument. Holds the sheet's cells and the
// layout's column and row work areas.
#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

template <typename T>
class CAutoGrowArray {
 public:
  CAutoGrowArray() = default;
  explicit CAutoGrowArray(const std::vector<T>& from) : m_data(from) {}

  int GetSize() const { return int(m_data.size()); }
  bool IsEmpty() const { return m_data.empty(); }
  const T& DefaultElement() const { return m_default; }

  T& operator[](int i) { return ElementAt(i); }
  T& ElementAt(int i) {
    Grow(i);
    return m_data[size_t(i)];
  }
  // Reading past the end grows as writing does.
  const T& GetAt(int i) { return ElementAt(i); }

  void SetSize(int size) {
    if (size < 0) throw std::invalid_argument("negative array size");
    Reserve(size_t(size));
    m_data.resize(size_t(size), m_default);
  }
  void SetAtGrow(int i, const T& e) {
    T copy(e);  // e may live in this array
    ElementAt(i) = copy;
  }
  void RemoveAt(int i, int count = 1) {
    if (i < 0 || count < 0 || i + count > GetSize()) throw std::invalid_argument("array index");
    m_data.erase(m_data.begin() + i, m_data.begin() + i + count);
  }
  void Copy(const std::vector<T>& from) { m_data = from; }
  void RemoveAll() { m_data.clear(); }

  const std::vector<T>& Elements() const { return m_data; }
  std::vector<T>& Elements() { return m_data; }

 private:
  void Grow(int i) {
    if (i < 0) throw std::invalid_argument("negative array index");
    if (size_t(i) < m_data.size()) return;
    Reserve(size_t(i) + 1);
    m_data.resize(size_t(i) + 1, m_default);
  }
  // Capacity grows by an eighth of the size, at least 4 and at most 1024.
  void Reserve(size_t needed) {
    if (needed <= m_data.capacity()) return;
    size_t step = std::clamp<size_t>(m_data.size() / 8, 4, 1024);
    m_data.reserve(std::max(needed, m_data.size() + step));
  }

  T m_default{};
  std::vector<T> m_data;
};
