/*
 * Implements one string template for wide and 8-bit characters over std::basic_string, and
 * instantiates it for both at the end. Overloaded helpers such as Convert, Lower and Collate pick
 * the matching Windows call from the argument type, so the member code stays the same for both.
 * Text of the other character type passes through Widen or Narrow. Positions and lengths are int:
 * the piece and edit methods clip them to the text, searches answer -1, and GetAt and SetAt throw.
 * Formatting and resource loading build on the same storage.
 */
#include "classlib/core/ClString.h"

#include <oleauto.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "classlib/core/ClException.h"
#include "classlib/core/ClPrintf.h"

namespace {

// Per-character-type helpers.
inline size_t Len(const wchar_t* s) { return s ? wcslen(s) : 0; }
inline size_t Len(const char* s) { return s ? strlen(s) : 0; }

inline bool IsSpace(wchar_t c) { return iswspace(c) != 0; }
// isspace is defined for unsigned char values and EOF, so a char above 0x7F must not reach it as a
// negative number.
inline bool IsSpace(char c) { return isspace((unsigned char)c) != 0; }

// The first call measures and the second fills. Since the length is passed explicitly, no
// terminator is counted and embedded zeros are converted too. Null, a length of zero or less, or a
// failed conversion gives an empty text.
std::wstring Widen(const char* s, int length) {
  std::wstring out;
  if (!s || length <= 0) return out;
  int n = MultiByteToWideChar(CL_STRING_CODE_PAGE, 0, s, length, nullptr, 0);
  if (n <= 0) return out;
  out.resize(n);
  MultiByteToWideChar(CL_STRING_CODE_PAGE, 0, s, length, out.data(), n);
  return out;
}

std::string Narrow(const wchar_t* s, int length) {
  std::string out;
  if (!s || length <= 0) return out;
  int n = WideCharToMultiByte(CL_STRING_CODE_PAGE, 0, s, length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return out;
  out.resize(n);
  WideCharToMultiByte(CL_STRING_CODE_PAGE, 0, s, length, out.data(), n, nullptr, nullptr);
  return out;
}

// The text of the other character type in ours.
inline void Convert(std::wstring& out, const char* s, int length) { out = Widen(s, length); }
inline void Convert(std::string& out, const wchar_t* s, int length) { out = Narrow(s, length); }

inline void Upper(std::wstring& s) {
  if (!s.empty()) CharUpperBuffW(s.data(), (DWORD)s.size());
}
inline void Upper(std::string& s) {
  if (!s.empty()) CharUpperBuffA(s.data(), (DWORD)s.size());
}
inline void Lower(std::wstring& s) {
  if (!s.empty()) CharLowerBuffW(s.data(), (DWORD)s.size());
}
inline void Lower(std::string& s) {
  if (!s.empty()) CharLowerBuffA(s.data(), (DWORD)s.size());
}

// CompareString answers 1, 2 or 3, and subtracting CSTR_EQUAL (2) turns that into -1, 0 or 1. The
// lengths of -1 make it read each text up to its terminator.
inline int Collate(const wchar_t* a, const wchar_t* b, DWORD flags) {
  return CompareStringW(LOCALE_USER_DEFAULT, flags, a, -1, b, -1) - CSTR_EQUAL;
}
inline int Collate(const char* a, const char* b, DWORD flags) {
  return CompareStringA(LOCALE_USER_DEFAULT, flags, a, -1, b, -1) - CSTR_EQUAL;
}

// Compares as unsigned values, so the byte 0xE9 sorts after 'z' (0x7A) even where char is signed.
// When one text is the start of the other, the shorter one is less: "ab" comes before "abc".
template <typename T>
int Ordinal(const T* a, size_t na, const T* b, size_t nb) {
  using U = std::make_unsigned_t<T>;
  size_t n = std::min(na, nb);
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return (U)a[i] < (U)b[i] ? -1 : 1;
  return na < nb ? -1 : (na > nb ? 1 : 0);
}

// LoadString of the exact length, whatever it is.
BOOL LoadText(std::wstring& out, HINSTANCE module, UINT id) {
  out.clear();
  const wchar_t* p = nullptr;
  // With a size of 0, LoadStringW stores a pointer to the resource itself in p and returns its
  // length. That text need not be terminated, so it is copied by length.
  int n = LoadStringW(module, id, (LPWSTR)&p, 0);
  if (n > 0 && p) {
    out.assign(p, n);
    return TRUE;
  }
  // Fall back to copying into growing buffers.
  for (int size = 256; size <= 65536; size *= 2) {
    std::wstring buf(size, L'\0');
    n = LoadStringW(module, id, buf.data(), size);
    if (n <= 0) return FALSE;
    // A result of size - 1 may have been cut off, so only a shorter one is accepted; otherwise the
    // buffer doubles.
    if (n < size - 1) {
      out.assign(buf.data(), n);
      return TRUE;
    }
  }
  return FALSE;
}

// Gives template code a terminated empty text of the right character type to use in place of a
// null pointer.
template <typename T>
const T* EmptyOf() {
  static const T empty[1] = {};
  return empty;
}

// A null set contains nothing, and the terminator ends the scan, so a zero character never
// matches.
template <typename T>
bool InSet(T c, const T* set) {
  for (; set && *set; ++set)
    if (*set == c) return true;
  return false;
}

}  // namespace

template <typename T>
CStringT<T>::CStringT(PCXSTR text) {
  // A pointer whose value fits in 16 bits is a resource id and must not be read as text. If the
  // string is not found, the object stays empty.
  if (text && IS_INTRESOURCE(text)) {
    LoadString(LOWORD((ULONG_PTR)text));
    return;
  }
  if (text) m_s.assign(text);
}

template <typename T>
CStringT<T>::CStringT(PCYSTR text) {
  if (text && IS_INTRESOURCE(text)) {
    LoadString(LOWORD((ULONG_PTR)text));
    return;
  }
  Convert(m_s, text, (int)Len(text));
}

template <typename T>
CStringT<T>::CStringT(PCXSTR text, int length) {
  if (text && length > 0) m_s.assign(text, length);
}

// Convert gives an empty text for null or for a length of zero or less, so no check is needed
// here.
template <typename T>
CStringT<T>::CStringT(PCYSTR text, int length) {
  Convert(m_s, text, length);
}

template <typename T>
CStringT<T>::CStringT(const CStringT<YCHAR>& other) {
  Convert(m_s, other.GetString(), other.GetLength());
}

template <typename T>
CStringT<T>::CStringT(T ch, int repeat) {
  if (repeat > 0) m_s.assign(repeat, ch);
}

template <typename T>
CStringT<T>& CStringT<T>::operator=(PCXSTR text) {
  SetString(text);
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator=(PCYSTR text) {
  Convert(m_s, text, (int)Len(text));
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator=(const CStringT<YCHAR>& other) {
  Convert(m_s, other.GetString(), other.GetLength());
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator=(T ch) {
  m_s.assign(1, ch);
  return *this;
}

template <typename T>
T CStringT<T>::GetAt(int index) const {
  // The last valid index is GetLength() - 1; the position of the terminator throws as well.
  if (index < 0 || index >= GetLength()) AfxThrowInvalidArgException();
  return m_s[index];
}

template <typename T>
void CStringT<T>::SetAt(int index, T ch) {
  if (index < 0 || index >= GetLength()) AfxThrowInvalidArgException();
  m_s[index] = ch;
}

template <typename T>
CStringT<T>& CStringT<T>::operator+=(const CStringT& s) {
  m_s += s.m_s;
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator+=(PCXSTR s) {
  Append(s);
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator+=(PCYSTR s) {
  // The temporary converts the text to this character type before it is appended.
  m_s += CStringT(s).m_s;
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator+=(T ch) {
  m_s.push_back(ch);
  return *this;
}

template <typename T>
void CStringT<T>::Append(PCXSTR s) {
  if (s) m_s.append(s);
}

template <typename T>
void CStringT<T>::Append(PCXSTR s, int length) {
  if (s && length > 0) m_s.append(s, length);
}

template <typename T>
void CStringT<T>::SetString(PCXSTR s) {
  if (!s)
    m_s.clear();
  else if (s >= m_s.data() && s <= m_s.data() + m_s.size())
    m_s = std::basic_string<T>(s);  // a piece of ourselves
  else
    m_s.assign(s);
}

template <typename T>
void CStringT<T>::SetString(PCXSTR s, int length) {
  if (!s || length <= 0)
    m_s.clear();
  else
    m_s = std::basic_string<T>(s, length);
}

template <typename T>
int CStringT<T>::Compare(PCXSTR s) const {
  // Null compares as an empty text. Our side is compared over its full length, while s ends at its
  // first terminator.
  return Ordinal(m_s.data(), m_s.size(), s ? s : EmptyOf<T>(), Len(s));
}

template <typename T>
int CStringT<T>::CompareNoCase(PCXSTR s) const {
  // Both sides are folded in copies, so neither text changes, and the result is then ordinal
  // rather than by locale.
  std::basic_string<T> a(m_s), b(s ? s : EmptyOf<T>());
  Lower(a);
  Lower(b);
  return Ordinal(a.data(), a.size(), b.data(), b.size());
}

template <typename T>
int CStringT<T>::Collate(PCXSTR s) const {
  return ::Collate(m_s.c_str(), s ? s : EmptyOf<T>(), 0);
}

template <typename T>
int CStringT<T>::CollateNoCase(PCXSTR s) const {
  return ::Collate(m_s.c_str(), s ? s : EmptyOf<T>(), NORM_IGNORECASE);
}

template <typename T>
CStringT<T> CStringT<T>::Left(int count) const {
  count = std::clamp(count, 0, GetLength());
  return CStringT(m_s.data(), count);
}

template <typename T>
CStringT<T> CStringT<T>::Right(int count) const {
  count = std::clamp(count, 0, GetLength());
  // For "abcdef" and a count of 2 the piece starts at 6 - 2 = 4 and gives "ef".
  return CStringT(m_s.data() + GetLength() - count, count);
}

template <typename T>
CStringT<T> CStringT<T>::Mid(int first) const {
  return Mid(first, GetLength());
}

template <typename T>
CStringT<T> CStringT<T>::Mid(int first, int count) const {
  // The start must be clipped first, because the room left for count depends on it and must not be
  // negative. On six characters, Mid(4, 5) gives the last two.
  first = std::clamp(first, 0, GetLength());
  count = std::clamp(count, 0, GetLength() - first);
  return CStringT(m_s.data() + first, count);
}

template <typename T>
CStringT<T> CStringT<T>::SpanIncluding(PCXSTR set) const {
  int n = 0;
  while (n < GetLength() && InSet(m_s[n], set)) ++n;
  return Left(n);
}

template <typename T>
CStringT<T> CStringT<T>::SpanExcluding(PCXSTR set) const {
  int n = 0;
  while (n < GetLength() && !InSet(m_s[n], set)) ++n;
  return Left(n);
}

template <typename T>
int CStringT<T>::Find(T ch, int start) const {
  // A start equal to the length finds nothing here. The text form below accepts it, so an empty
  // sub is found at the end.
  if (start < 0 || start >= GetLength()) return -1;
  size_t p = m_s.find(ch, start);
  return p == std::basic_string<T>::npos ? -1 : (int)p;
}

template <typename T>
int CStringT<T>::Find(PCXSTR sub, int start) const {
  if (!sub || start < 0 || start > GetLength()) return -1;
  size_t p = m_s.find(sub, start);
  return p == std::basic_string<T>::npos ? -1 : (int)p;
}

template <typename T>
int CStringT<T>::ReverseFind(T ch) const {
  size_t p = m_s.rfind(ch);
  return p == std::basic_string<T>::npos ? -1 : (int)p;
}

template <typename T>
int CStringT<T>::FindOneOf(PCXSTR set) const {
  for (int i = 0; i < GetLength(); ++i)
    if (InSet(m_s[i], set)) return i;
  return -1;
}

template <typename T>
int CStringT<T>::Replace(T oldCh, T newCh) {
  int n = 0;
  for (T& c : m_s)
    if (c == oldCh) {
      c = newCh;
      ++n;
    }
  return n;
}

// Searches the old text and builds the result apart from it, so inserted text is not searched
// again: replacing "a" with "aa" in "aba" gives "aabaa" and returns 2. Without a match m_s is left
// untouched. An empty oldText returns 0, as it would match everywhere without advancing.
template <typename T>
int CStringT<T>::Replace(PCXSTR oldText, PCXSTR newText) {
  size_t oldLen = Len(oldText);
  if (oldLen == 0) return 0;
  std::basic_string<T> repl(newText ? newText : EmptyOf<T>());
  std::basic_string<T> out;
  int n = 0;
  size_t from = 0;
  for (size_t p; (p = m_s.find(oldText, from, oldLen)) != std::basic_string<T>::npos;) {
    out.append(m_s, from, p - from);
    out += repl;
    from = p + oldLen;
    ++n;
  }
  if (n) {
    out.append(m_s, from, std::basic_string<T>::npos);
    m_s.swap(out);
  }
  return n;
}

template <typename T>
int CStringT<T>::Remove(T ch) {
  size_t before = m_s.size();
  // std::remove moves the kept characters forward and erase cuts the leftover tail, whose size is
  // the count returned.
  m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
  return (int)(before - m_s.size());
}

template <typename T>
int CStringT<T>::Insert(int index, T ch) {
  index = std::clamp(index, 0, GetLength());
  m_s.insert(m_s.begin() + index, ch);
  return GetLength();
}

template <typename T>
int CStringT<T>::Insert(int index, PCXSTR text) {
  index = std::clamp(index, 0, GetLength());
  // The copy keeps the inserted text intact even if it points into this string.
  if (text) m_s.insert(index, std::basic_string<T>(text));
  return GetLength();
}

template <typename T>
int CStringT<T>::Delete(int index, int count) {
  if (index < 0) index = 0;
  // Delete(4, 10) on six characters removes two. A count of zero or less changes nothing and still
  // returns the length.
  if (count > 0 && index < GetLength()) m_s.erase(index, std::min(count, GetLength() - index));
  return GetLength();
}

template <typename T>
CStringT<T>& CStringT<T>::Trim() {
  // The right end goes first, so the erase at the front has less text to move.
  return TrimRight().TrimLeft();
}
template <typename T>
CStringT<T>& CStringT<T>::Trim(T ch) {
  return TrimRight(ch).TrimLeft(ch);
}
template <typename T>
CStringT<T>& CStringT<T>::Trim(PCXSTR set) {
  return TrimRight(set).TrimLeft(set);
}

template <typename T>
CStringT<T>& CStringT<T>::TrimLeft() {
  size_t n = 0;
  while (n < m_s.size() && IsSpace(m_s[n])) ++n;
  m_s.erase(0, n);
  return *this;
}
template <typename T>
CStringT<T>& CStringT<T>::TrimLeft(T ch) {
  size_t n = 0;
  while (n < m_s.size() && m_s[n] == ch) ++n;
  m_s.erase(0, n);
  return *this;
}
template <typename T>
CStringT<T>& CStringT<T>::TrimLeft(PCXSTR set) {
  size_t n = 0;
  while (n < m_s.size() && InSet(m_s[n], set)) ++n;
  m_s.erase(0, n);
  return *this;
}
template <typename T>
CStringT<T>& CStringT<T>::TrimRight() {
  while (!m_s.empty() && IsSpace(m_s.back())) m_s.pop_back();
  return *this;
}
template <typename T>
CStringT<T>& CStringT<T>::TrimRight(T ch) {
  while (!m_s.empty() && m_s.back() == ch) m_s.pop_back();
  return *this;
}
template <typename T>
CStringT<T>& CStringT<T>::TrimRight(PCXSTR set) {
  while (!m_s.empty() && InSet(m_s.back(), set)) m_s.pop_back();
  return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::MakeUpper() {
  Upper(m_s);
  return *this;
}
template <typename T>
CStringT<T>& CStringT<T>::MakeLower() {
  Lower(m_s);
  return *this;
}
template <typename T>
CStringT<T>& CStringT<T>::MakeReverse() {
  std::reverse(m_s.begin(), m_s.end());
  return *this;
}

// On ",a,,b" with "," the first call skips to 1, returns "a" and sets start to 3; the second
// returns "b" and sets start to 6. That is one past the length of 5, which the bounds checks
// allow, and the third call sets start to -1. Callers should therefore test start, not compare it
// with the length.
template <typename T>
CStringT<T> CStringT<T>::Tokenize(PCXSTR delimiters, int& start) const {
  if (start < 0) return CStringT();
  if (!delimiters || !*delimiters) {
    // No delimiters: the rest is one token.
    if (start < GetLength()) {
      CStringT r = Mid(start);
      // The next call then finds start at the length and reports the end.
      start = GetLength();
      return r;
    }
    start = -1;
    return CStringT();
  }
  int i = start;
  while (i < GetLength() && InSet(m_s[i], delimiters)) ++i;
  if (i >= GetLength()) {
    start = -1;
    return CStringT();
  }
  int end = i;
  while (end < GetLength() && !InSet(m_s[end], delimiters)) ++end;
  start = end + 1;
  return Mid(i, end - i);
}

template <typename T>
T* CStringT<T>::GetBuffer() {
  return m_s.data();
}

// Growing pads with zeros and counts them in the length until ReleaseBuffer is called. After
// GetBuffer(260) and five characters written, GetLength() is 260, and ReleaseBuffer() brings it to
// 5. Operations that resize the string can invalidate the pointer.
template <typename T>
T* CStringT<T>::GetBuffer(int minLength) {
  if (minLength > GetLength()) m_s.resize(minLength);
  return m_s.data();
}

template <typename T>
T* CStringT<T>::GetBufferSetLength(int length) {
  m_s.resize(length > 0 ? length : 0);
  return m_s.data();
}

template <typename T>
void CStringT<T>::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    size_t n = 0;
    while (n < m_s.size() && m_s[n]) ++n;
    m_s.resize(n);
  } else {
    // A length beyond the buffer is clipped here, whereas ReleaseBufferSetLength would extend the
    // text with zeros.
    m_s.resize(std::min((size_t)newLength, m_s.size()));
  }
}

template <typename T>
void CStringT<T>::ReleaseBufferSetLength(int newLength) {
  m_s.resize(newLength > 0 ? newLength : 0);
}

template <typename T>
void CStringT<T>::FormatV(PCXSTR format, va_list args) {
  m_s.clear();
  AppendFormatV(format, args);
}

// Runs the format twice, once to measure and once to write. A va_list can be walked only once, so
// each pass gets its own copy and the caller's args stay usable. A bad format or an empty output
// leaves the text as it was.
template <typename T>
void CStringT<T>::AppendFormatV(PCXSTR format, va_list args) {
  if (!format) return;
  va_list counting;
  va_copy(counting, args);
  int n = clprintf::Count(format, counting);
  va_end(counting);
  if (n <= 0) return;
  size_t old = m_s.size();
  m_s.resize(old + n);
  va_list writing;
  va_copy(writing, args);
  // The size includes the terminator, which falls on the string's own terminator slot. With three
  // old characters and n = 4, writing starts at offset 3 with room for 5.
  int written = clprintf::Print(m_s.data() + old, (size_t)n + 1, format, writing);
  va_end(writing);
  // A failed write returns -1, which is clamped to 0 and takes the text back to its old length.
  m_s.resize(old + std::clamp(written, 0, n));
}

// Takes the arguments after Format has turned CString objects into character pointers, since a
// C-style argument list cannot portably carry such objects.
template <typename T>
void __cdecl CStringT<T>::FormatRaw(PCXSTR format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

template <typename T>
void __cdecl CStringT<T>::AppendFormatRaw(PCXSTR format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}

template <typename T>
BOOL CStringT<T>::LoadString(UINT id) {
  return LoadString(AfxGetResourceHandle(), id);
}

template <typename T>
BOOL CStringT<T>::LoadString(HINSTANCE module, UINT id) {
  // Resource strings are read as wide text for both types and narrowed if needed. On failure text
  // is empty, so the old content is replaced by an empty text.
  std::wstring text;
  BOOL ok = LoadText(text, module, id);
  if constexpr (std::is_same_v<T, wchar_t>)
    m_s.swap(text);
  else
    m_s = Narrow(text.data(), (int)text.size());
  return ok;
}

template <typename T>
BSTR CStringT<T>::AllocSysString() const {
  BSTR b;
  if constexpr (std::is_same_v<T, wchar_t>) {
    b = SysAllocStringLen(m_s.data(), (UINT)m_s.size());
  } else {
    std::wstring w = Widen(m_s.data(), (int)m_s.size());
    b = SysAllocStringLen(w.data(), (UINT)w.size());
  }
  // An empty text still yields a BSTR of length zero, so null here means the allocation failed.
  if (!b) AfxThrowMemoryException();
  return b;
}

// The member definitions are in this source and the header declares both instantiations extern, so
// another character type would not link without a line here.
template class CStringT<wchar_t>;
template class CStringT<char>;
