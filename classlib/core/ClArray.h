#pragma once
// Arrays of the class library: CArray<TYPE, ARG_TYPE> and the named arrays
// (CStringArray, CPtrArray, CByteArray, CWordArray, CDWordArray, CUIntArray).
// An index outside the array throws CInvalidArgException (as a pointer).
#include <algorithm>
#include <utility>
#include <vector>

#include "classlib/core/ClException.h"
#include "classlib/core/ClString.h"

template <typename TYPE, typename ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  CArray() = default;

  INT_PTR GetSize() const { return (INT_PTR)m_data.size(); }
  INT_PTR GetCount() const { return (INT_PTR)m_data.size(); }
  BOOL IsEmpty() const { return m_data.empty(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }

  // New elements are value-initialised (0 for numbers and pointers).
  void SetSize(INT_PTR newSize, INT_PTR growBy = -1) {
    if (newSize < 0) AfxThrowInvalidArgException();
    if (growBy >= 0) m_growBy = growBy;
    if ((size_t)newSize > m_data.capacity() && m_growBy > 0)
      m_data.reserve(std::max((size_t)newSize, m_data.size() + (size_t)m_growBy));
    m_data.resize((size_t)newSize);
  }
  void FreeExtra() { m_data.shrink_to_fit(); }
  void RemoveAll() { m_data.clear(); }

  const TYPE& GetAt(INT_PTR i) const { return m_data[Checked(i)]; }
  TYPE& GetAt(INT_PTR i) { return m_data[Checked(i)]; }
  void SetAt(INT_PTR i, ARG_TYPE e) { m_data[Checked(i)] = e; }
  TYPE& ElementAt(INT_PTR i) { return m_data[Checked(i)]; }
  const TYPE& ElementAt(INT_PTR i) const { return m_data[Checked(i)]; }
  TYPE& operator[](INT_PTR i) { return m_data[Checked(i)]; }
  const TYPE& operator[](INT_PTR i) const { return m_data[Checked(i)]; }
  const TYPE* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
  TYPE* GetData() { return m_data.empty() ? nullptr : m_data.data(); }

  // Sets the element, growing the array first when i is past its end.
  void SetAtGrow(INT_PTR i, ARG_TYPE e) {
    if (i < 0) AfxThrowInvalidArgException();
    if (i >= GetSize()) {
      TYPE copy(e);  // e may live in this array
      SetSize(i + 1);
      m_data[(size_t)i] = std::move(copy);
      return;
    }
    m_data[(size_t)i] = e;
  }
  // Appends; returns the new element's index.
  INT_PTR Add(ARG_TYPE e) {
    TYPE copy(e);
    m_data.push_back(std::move(copy));
    return GetSize() - 1;
  }
  // Appends every element of src; returns the index of the first one.
  INT_PTR Append(const CArray& src) {
    INT_PTR first = GetSize();
    if (&src == this) {
      std::vector<TYPE> copy(m_data);
      m_data.insert(m_data.end(), copy.begin(), copy.end());
    } else {
      m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
    }
    return first;
  }
  void Copy(const CArray& src) {
    if (&src != this) m_data = src.m_data;
  }
  // Inserts count copies before index i; past the end the array grows.
  void InsertAt(INT_PTR i, ARG_TYPE e, INT_PTR count = 1) {
    if (i < 0 || count < 0) AfxThrowInvalidArgException();
    TYPE copy(e);
    if (i >= GetSize()) SetSize(i);
    m_data.insert(m_data.begin() + i, (size_t)count, copy);
  }
  void InsertAt(INT_PTR start, const CArray* src) {
    if (!src || start < 0) AfxThrowInvalidArgException();
    std::vector<TYPE> copy(src->m_data);
    if (start >= GetSize()) SetSize(start);
    m_data.insert(m_data.begin() + start, copy.begin(), copy.end());
  }
  void RemoveAt(INT_PTR i, INT_PTR count = 1) {
    if (i < 0 || count < 0 || i + count > GetSize()) AfxThrowInvalidArgException();
    m_data.erase(m_data.begin() + i, m_data.begin() + i + count);
  }

 private:
  size_t Checked(INT_PTR i) const {
    if (i < 0 || i >= GetSize()) AfxThrowInvalidArgException();
    return (size_t)i;
  }

  std::vector<TYPE> m_data;
  INT_PTR m_growBy = 0;
};

#define CL_NAMED_ARRAY_(name, type, argtype)      \
  class name : public CArray<type, argtype> {     \
    DECLARE_DYNAMIC(name)                         \
   public:                                        \
    name() = default;                             \
  };

CL_NAMED_ARRAY_(CPtrArray, void*, void*)
CL_NAMED_ARRAY_(CByteArray, BYTE, BYTE)
CL_NAMED_ARRAY_(CWordArray, WORD, WORD)
CL_NAMED_ARRAY_(CDWordArray, DWORD, DWORD)
CL_NAMED_ARRAY_(CUIntArray, UINT, UINT)

class CStringArray : public CArray<CString, const CString&> {
  DECLARE_DYNAMIC(CStringArray)
 public:
  CStringArray() = default;
  INT_PTR Add(const CString& s) { return CArray::Add(s); }
  INT_PTR Add(LPCWSTR s) { return CArray::Add(CString(s)); }
};

#undef CL_NAMED_ARRAY_
