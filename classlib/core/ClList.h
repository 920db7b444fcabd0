#pragma once
// Doubly linked lists of the class library: CList<TYPE, ARG_TYPE>, CPtrList
// and CStringList, walked by POSITION:
//   for (POSITION p = list.GetHeadPosition(); p;) { void* v = list.GetNext(p); }
// A POSITION stays valid until its own element is removed.
#include "classlib/core/ClException.h"
#include "classlib/core/ClString.h"

template <typename TYPE, typename ARG_TYPE = const TYPE&>
class CList : public CObject {
  struct Node {
    Node* next;
    Node* prev;
    TYPE data;
  };

 public:
  CList() = default;
  ~CList() override { RemoveAll(); }

  INT_PTR GetCount() const { return m_count; }
  INT_PTR GetSize() const { return m_count; }
  BOOL IsEmpty() const { return m_count == 0; }

  // Head and tail of a non-empty list (empty: CInvalidArgException).
  TYPE& GetHead() { return NonEmpty(m_head)->data; }
  const TYPE& GetHead() const { return NonEmpty(m_head)->data; }
  TYPE& GetTail() { return NonEmpty(m_tail)->data; }
  const TYPE& GetTail() const { return NonEmpty(m_tail)->data; }

  POSITION GetHeadPosition() const { return Pos(m_head); }
  POSITION GetTailPosition() const { return Pos(m_tail); }
  // The element at pos; pos moves to the next (previous) one, NULL at the end.
  TYPE& GetNext(POSITION& pos) {
    Node* n = At(pos);
    pos = Pos(n->next);
    return n->data;
  }
  const TYPE& GetNext(POSITION& pos) const {
    Node* n = At(pos);
    pos = Pos(n->next);
    return n->data;
  }
  TYPE& GetPrev(POSITION& pos) {
    Node* n = At(pos);
    pos = Pos(n->prev);
    return n->data;
  }
  const TYPE& GetPrev(POSITION& pos) const {
    Node* n = At(pos);
    pos = Pos(n->prev);
    return n->data;
  }
  TYPE& GetAt(POSITION pos) { return At(pos)->data; }
  const TYPE& GetAt(POSITION pos) const { return At(pos)->data; }
  void SetAt(POSITION pos, ARG_TYPE e) { At(pos)->data = e; }

  POSITION AddHead(ARG_TYPE e) { return InsertBefore(GetHeadPosition(), e); }
  POSITION AddTail(ARG_TYPE e) { return InsertAfter(GetTailPosition(), e); }
  void AddHead(const CList* other) {
    if (!other) return;
    CList copy;
    copy.AddTail(other);
    for (POSITION p = copy.GetTailPosition(); p;) AddHead(copy.GetPrev(p));
  }
  void AddTail(const CList* other) {
    if (!other) return;
    INT_PTR n = other->GetCount();  // the list may be this one
    POSITION p = other->GetHeadPosition();
    for (INT_PTR i = 0; i < n; ++i) AddTail(other->GetNext(p));
  }

  // Inserts before/after pos (NULL: at the head/tail); returns the new position.
  POSITION InsertBefore(POSITION pos, ARG_TYPE e) {
    Node* at = pos ? At(pos) : m_head;
    Node* n = new Node{at, at ? at->prev : m_tail, TYPE(e)};
    if (!at) n->prev = nullptr;
    Link(n);
    return Pos(n);
  }
  POSITION InsertAfter(POSITION pos, ARG_TYPE e) {
    Node* at = pos ? At(pos) : m_tail;
    Node* n = new Node{at ? at->next : nullptr, at, TYPE(e)};
    Link(n);
    return Pos(n);
  }

  TYPE RemoveHead() {
    Node* n = NonEmpty(m_head);
    TYPE v = std::move(n->data);
    Unlink(n);
    return v;
  }
  TYPE RemoveTail() {
    Node* n = NonEmpty(m_tail);
    TYPE v = std::move(n->data);
    Unlink(n);
    return v;
  }
  void RemoveAt(POSITION pos) { Unlink(At(pos)); }
  void RemoveAll() {
    while (m_head) {
      Node* n = m_head;
      m_head = n->next;
      delete n;
    }
    m_tail = nullptr;
    m_count = 0;
  }

  // The first position after startAfter (NULL: from the head) holding value.
  POSITION Find(ARG_TYPE value, POSITION startAfter = nullptr) const {
    Node* n = startAfter ? At(startAfter)->next : m_head;
    for (; n; n = n->next)
      if (n->data == value) return Pos(n);
    return nullptr;
  }
  // The position of the index-th element, NULL when out of range.
  POSITION FindIndex(INT_PTR index) const {
    if (index < 0 || index >= m_count) return nullptr;
    Node* n = m_head;
    while (index-- > 0) n = n->next;
    return Pos(n);
  }

 private:
  static POSITION Pos(Node* n) { return reinterpret_cast<POSITION>(n); }
  static Node* At(POSITION p) {
    if (!p) AfxThrowInvalidArgException();
    return reinterpret_cast<Node*>(p);
  }
  static Node* NonEmpty(Node* n) {
    if (!n) AfxThrowInvalidArgException();
    return n;
  }
  // n->prev and n->next name its neighbours; links them to n.
  void Link(Node* n) {
    if (n->prev)
      n->prev->next = n;
    else
      m_head = n;
    if (n->next)
      n->next->prev = n;
    else
      m_tail = n;
    ++m_count;
  }
  void Unlink(Node* n) {
    if (n->prev)
      n->prev->next = n->next;
    else
      m_head = n->next;
    if (n->next)
      n->next->prev = n->prev;
    else
      m_tail = n->prev;
    --m_count;
    delete n;
  }

  Node* m_head = nullptr;
  Node* m_tail = nullptr;
  INT_PTR m_count = 0;
};

class CPtrList : public CList<void*, void*> {
  DECLARE_DYNAMIC(CPtrList)
 public:
  CPtrList() = default;
};

class CStringList : public CList<CString, const CString&> {
  DECLARE_DYNAMIC(CStringList)
 public:
  CStringList() = default;
};
