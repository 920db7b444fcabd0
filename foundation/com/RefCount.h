#pragma once
// The reference count of a COM object that starts with one reference and
// deletes itself at its last Release.
#include <windows.h>

#include <atomic>

namespace z4::com {

class CRefCount {
 public:
  ULONG Add() { return ULONG(++m_refs); }
  template <class Self>
  ULONG Drop(Self* self) {
    const long left = --m_refs;
    if (left == 0) delete self;
    return ULONG(left);
  }

 private:
  std::atomic<long> m_refs{1};
};

}  // namespace z4::com
