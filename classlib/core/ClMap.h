/*
 * Keeps key and value pairs in a table of buckets, each a singly linked chain of entries. HashKey
 * turns a key into a number whose remainder by the table size picks the bucket; Find, operator[]
 * and RemoveKey must all compute it the same way. The table is made on the first insertion unless
 * InitHashTable has set its size, and it never grows, so a large map needs a suitable size
 * beforehand to keep its chains short.
 */
#pragma once
// Hash maps of the class library: CMap<KEY, ARG_KEY, VALUE, ARG_VALUE> and
// the named maps (CMapStringToPtr, CMapStringToString, CMapPtrToPtr,
// CMapWordToPtr). Walked by POSITION:
//   POSITION p = map.GetStartPosition();
//   while (p) { map.GetNextAssoc(p, key, value); }
// The walk order is the hash order, not the insertion order.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "classlib/core/ClException.h"
#include "classlib/core/ClString.h"

UINT ClHashString(const wchar_t* s);
UINT ClHashString(const char* s);

// Hash of a key; numbers, pointers and texts out of the box. Another key
// type needs its own overload.
template <typename K>
inline UINT HashKey(const K& key) {
  // Aligned addresses have equal low bits, which would crowd them into few buckets; the shift
  // drops four of them and the upper half is folded in.
  if constexpr (std::is_pointer_v<K>) {
    uint64_t v = (uint64_t)(uintptr_t)key;
    return (UINT)((v >> 4) ^ (v >> 32));
  } else {
    static_assert(std::is_integral_v<K> || std::is_enum_v<K>, "HashKey needs an overload");
    // The product wraps at 32 bits. With 17 buckets, keys 1 and 2 both land in bucket 1, and the
    // one inserted later stands first in the chain.
    uint64_t v = (uint64_t)key;
    return (UINT)(v ^ (v >> 32)) * 2654435761u;
  }
}
inline UINT HashKey(const CStringW& key) { return ClHashString(key.GetString()); }
inline UINT HashKey(const CStringA& key) { return ClHashString(key.GetString()); }
inline UINT HashKey(const wchar_t* key) { return ClHashString(key); }
inline UINT HashKey(const char* key) { return ClHashString(key); }

template <typename KEY, typename ARG_KEY, typename VALUE, typename ARG_VALUE>
class CMap : public CObject {
  struct Assoc {
    Assoc* next;
    // The full hash is kept so that most unequal keys are rejected without comparing them, and
    // GetNextAssoc can find the bucket without hashing again.
    UINT hash;
    KEY key;
    VALUE value;
  };

 public:
  // blockSize is accepted for compatibility; entries are allocated singly.
  explicit CMap(INT_PTR blockSize = 10) { (void)blockSize; }
  ~CMap() override { RemoveAll(); }

  INT_PTR GetCount() const { return m_count; }
  INT_PTR GetSize() const { return m_count; }
  BOOL IsEmpty() const { return m_count == 0; }

  // Sets the number of buckets; only while the map is empty.
  void InitHashTable(UINT size, BOOL allocNow = TRUE) {
    (void)allocNow;
    // Entries stay in the bucket chosen for the old size, so a filled table must not be resized.
    if (m_count == 0 && size > 0) {
      m_table.assign(size, nullptr);
    }
  }
  UINT GetHashTableSize() const { return (UINT)m_table.size(); }

  BOOL Lookup(ARG_KEY key, VALUE& value) const {
    const Assoc* a = Find(key);
    if (!a) return FALSE;
    value = a->value;
    return TRUE;
  }
  // The value of key, inserted (value-initialised) when missing.
  VALUE& operator[](ARG_KEY key) {
    if (Assoc* a = Find(key)) return a->value;
    // This must precede the remainder below, which would otherwise divide by zero.
    if (m_table.empty()) m_table.assign(17, nullptr);
    UINT h = HashKey(key);
    Assoc*& head = m_table[h % m_table.size()];
    head = new Assoc{head, h, KEY(key), VALUE()};
    ++m_count;
    return head->value;
  }
  void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }
  BOOL RemoveKey(ARG_KEY key) {
    if (m_table.empty()) return FALSE;
    UINT h = HashKey(key);
    // p points to the link that leads to the entry, so removing the first of a chain needs no
    // special case.
    for (Assoc** p = &m_table[h % m_table.size()]; *p; p = &(*p)->next) {
      if ((*p)->hash == h && (*p)->key == key) {
        Assoc* dead = *p;
        *p = dead->next;
        delete dead;
        --m_count;
        return TRUE;
      }
    }
    return FALSE;
  }
  void RemoveAll() {
    for (Assoc*& head : m_table) {
      while (head) {
        Assoc* n = head->next;
        delete head;
        head = n;
      }
    }
    m_count = 0;
  }

  POSITION GetStartPosition() const { return m_count ? BEFORE_START_POSITION : nullptr; }
  void GetNextAssoc(POSITION& pos, KEY& key, VALUE& value) const {
    if (!pos) AfxThrowInvalidArgException();
    const Assoc* a = pos == BEFORE_START_POSITION ? FirstFrom(0)
                                                  : reinterpret_cast<const Assoc*>(pos);
    if (!a) AfxThrowInvalidArgException();
    key = a->key;
    value = a->value;
    // The next entry is found before returning, so the caller may remove the one just delivered.
    // After hash 35 in 17 buckets, the search goes on from bucket 2.
    const Assoc* next = a->next ? a->next : FirstFrom(a->hash % m_table.size() + 1);
    pos = reinterpret_cast<POSITION>(const_cast<Assoc*>(next));
  }

 private:
  const Assoc* FirstFrom(size_t bucket) const {
    for (size_t b = bucket; b < m_table.size(); ++b)
      if (m_table[b]) return m_table[b];
    return nullptr;
  }
  Assoc* Find(ARG_KEY key) const {
    if (m_table.empty()) return nullptr;
    UINT h = HashKey(key);
    for (Assoc* a = m_table[h % m_table.size()]; a; a = a->next)
      if (a->hash == h && a->key == key) return a;
    return nullptr;
  }

  std::vector<Assoc*> m_table;
  INT_PTR m_count = 0;
};

#define CL_NAMED_MAP_(name, key, argkey, value, argvalue)         \
  class name : public CMap<key, argkey, value, argvalue> {        \
    DECLARE_DYNAMIC(name)                                         \
   public:                                                        \
    explicit name(INT_PTR blockSize = 10) : CMap(blockSize) {}    \
  };

CL_NAMED_MAP_(CMapStringToPtr, CString, LPCWSTR, void*, void*)
CL_NAMED_MAP_(CMapStringToString, CString, LPCWSTR, CString, LPCWSTR)
CL_NAMED_MAP_(CMapPtrToPtr, void*, void*, void*, void*)
CL_NAMED_MAP_(CMapWordToPtr, WORD, WORD, void*, void*)

#undef CL_NAMED_MAP_
