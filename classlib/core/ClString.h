#pragma once
// CString (UTF-16) and CStringA (8-bit) of the class library.
//
// Narrow and wide texts convert through the thread's ANSI code page.
// Format reads its format as the platform class library does: in a wide
// format "%s" is a wide text and "%S"/"%hs" a narrow one (in a narrow format
// the other way round); formatting goes through msvcrt's own printf family.
// Strings passed to Format may be CString objects: they are handed on as
// their character pointers. Never use outside text as the format.
#include <compare>
#include <cstdarg>
#include <string>
#include <type_traits>

#include "classlib/core/ClAfx.h"

#include <wtypes.h>

template <typename T>
class CStringT;

namespace clstring_detail {
template <typename U>
inline std::decay_t<const U> FormatArg(const U& value) {
  static_assert(std::is_trivially_copyable_v<std::decay_t<const U>>,
                "Format takes numbers, pointers and CString objects only");
  return value;
}
template <typename T>
inline const T* FormatArg(const CStringT<T>& value) {
  return value.GetString();
}
}  // namespace clstring_detail

template <typename T>
class CStringT {
 public:
  using XCHAR = T;                                                     // own character
  using YCHAR = std::conditional_t<std::is_same_v<T, char>, wchar_t, char>;  // the other one
  using PCXSTR = const T*;
  using PXSTR = T*;
  using PCYSTR = const YCHAR*;

  CStringT() = default;
  CStringT(const CStringT&) = default;
  CStringT(CStringT&&) noexcept = default;
  // A resource id given as MAKEINTRESOURCE loads that string.
  CStringT(PCXSTR text);
  CStringT(PCYSTR text);
  CStringT(PCXSTR text, int length);
  CStringT(PCYSTR text, int length);
  CStringT(const CStringT<YCHAR>& other);
  explicit CStringT(T ch, int repeat = 1);

  CStringT& operator=(const CStringT&) = default;
  CStringT& operator=(CStringT&&) noexcept = default;
  CStringT& operator=(PCXSTR text);
  CStringT& operator=(PCYSTR text);
  CStringT& operator=(const CStringT<YCHAR>& other);
  CStringT& operator=(T ch);

  int GetLength() const { return (int)m_s.size(); }
  BOOL IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }
  PCXSTR GetString() const { return m_s.c_str(); }
  operator PCXSTR() const { return m_s.c_str(); }

  // Character access; an index outside the text throws CInvalidArgException.
  T GetAt(int index) const;
  void SetAt(int index, T ch);
  T operator[](int index) const { return GetAt(index); }

  CStringT& operator+=(const CStringT& s);
  CStringT& operator+=(PCXSTR s);
  CStringT& operator+=(PCYSTR s);
  CStringT& operator+=(T ch);
  void Append(PCXSTR s);
  void Append(PCXSTR s, int length);
  void AppendChar(T ch) { m_s.push_back(ch); }
  void SetString(PCXSTR s);
  void SetString(PCXSTR s, int length);

  // Ordinal comparisons (<0, 0, >0); NoCase folds case as Windows does.
  int Compare(PCXSTR s) const;
  int CompareNoCase(PCXSTR s) const;
  int Collate(PCXSTR s) const;
  int CollateNoCase(PCXSTR s) const;

  // Pieces; counts outside the text are clipped to it.
  CStringT Left(int count) const;
  CStringT Right(int count) const;
  CStringT Mid(int first) const;
  CStringT Mid(int first, int count) const;
  CStringT SpanIncluding(PCXSTR set) const;
  CStringT SpanExcluding(PCXSTR set) const;

  // Searches: index of the first match at or after start, -1 when none.
  int Find(T ch, int start = 0) const;
  int Find(PCXSTR sub, int start = 0) const;
  int ReverseFind(T ch) const;
  int FindOneOf(PCXSTR set) const;

  // Edits; each returns the number of replacements/removals or the new length.
  int Replace(T oldCh, T newCh);
  int Replace(PCXSTR oldText, PCXSTR newText);
  int Remove(T ch);
  int Insert(int index, T ch);
  int Insert(int index, PCXSTR text);
  int Delete(int index, int count = 1);

  CStringT& Trim();
  CStringT& Trim(T ch);
  CStringT& Trim(PCXSTR set);
  CStringT& TrimLeft();
  CStringT& TrimLeft(T ch);
  CStringT& TrimLeft(PCXSTR set);
  CStringT& TrimRight();
  CStringT& TrimRight(T ch);
  CStringT& TrimRight(PCXSTR set);
  CStringT& MakeUpper();
  CStringT& MakeLower();
  CStringT& MakeReverse();

  // The next token after start (delimiters skipped, empty tokens never
  // returned); at the end: an empty text and start = -1.
  CStringT Tokenize(PCXSTR delimiters, int& start) const;

  // Direct buffer access: write at most the given number of characters plus
  // a terminator, then call ReleaseBuffer (-1: up to the terminator).
  PXSTR GetBuffer();
  PXSTR GetBuffer(int minLength);
  PXSTR GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);
  void ReleaseBufferSetLength(int newLength);
  void Preallocate(int length) { m_s.reserve(length > 0 ? (size_t)length : 0); }
  void FreeExtra() { m_s.shrink_to_fit(); }

  // printf-style formatting (see above). A format id loads the format from
  // the resource module.
  template <typename... A>
  void Format(PCXSTR format, const A&... args) {
    FormatRaw(format, clstring_detail::FormatArg(args)...);
  }
  template <typename... A>
  void Format(UINT formatId, const A&... args) {
    CStringT f;
    f.LoadString(formatId);
    FormatRaw(f.GetString(), clstring_detail::FormatArg(args)...);
  }
  template <typename... A>
  void AppendFormat(PCXSTR format, const A&... args) {
    AppendFormatRaw(format, clstring_detail::FormatArg(args)...);
  }
  void FormatV(PCXSTR format, va_list args);
  void AppendFormatV(PCXSTR format, va_list args);
  void __cdecl FormatRaw(PCXSTR format, ...);
  void __cdecl AppendFormatRaw(PCXSTR format, ...);

  // The string-table entry id of AfxGetResourceHandle(); FALSE (and an empty
  // text) when it does not exist.
  BOOL LoadString(UINT id);
  BOOL LoadString(HINSTANCE module, UINT id);

  // A BSTR copy (wide text); the caller frees it with SysFreeString.
  BSTR AllocSysString() const;

  friend CStringT operator+(const CStringT& a, const CStringT& b) {
    CStringT r(a);
    r += b;
    return r;
  }
  friend CStringT operator+(const CStringT& a, PCXSTR b) {
    CStringT r(a);
    r += b;
    return r;
  }
  friend CStringT operator+(PCXSTR a, const CStringT& b) {
    CStringT r(a);
    r += b;
    return r;
  }
  friend CStringT operator+(const CStringT& a, T b) {
    CStringT r(a);
    r += b;
    return r;
  }
  friend CStringT operator+(T a, const CStringT& b) {
    CStringT r(a);
    r += b;
    return r;
  }
  friend bool operator==(const CStringT& a, const CStringT& b) { return a.m_s == b.m_s; }
  friend bool operator==(const CStringT& a, PCXSTR b) { return a.Compare(b) == 0; }
  friend auto operator<=>(const CStringT& a, const CStringT& b) { return a.Compare(b) <=> 0; }
  friend auto operator<=>(const CStringT& a, PCXSTR b) { return a.Compare(b) <=> 0; }

 private:
  std::basic_string<T> m_s;
};

extern template class CStringT<wchar_t>;
extern template class CStringT<char>;

using CStringW = CStringT<wchar_t>;
using CStringA = CStringT<char>;
using CString = CStringW;

// Code page of narrow<->wide conversions (the thread's ANSI code page).
#define CL_STRING_CODE_PAGE CP_THREAD_ACP
