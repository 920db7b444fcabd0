// Arrays, lists and maps with the platform class library's semantics.
#include <gtest/gtest.h>

#include <map>

#include "classlib/core/ClassLib.h"

namespace {

// Tells whether f throws CInvalidArgException. The library throws by pointer, so the handler has
// to release the object with Delete. An exception of another type passes through and fails the
// calling test.
template <typename F>
bool ThrowsInvalidArg(F f) {
  try {
    f();
  } catch (CInvalidArgException* e) {
    e->Delete();
    return true;
  }
  return false;
}

TEST(Array, GrowInsertRemove) {
  CDWordArray a;
  EXPECT_EQ(0, a.Add(10));
  EXPECT_EQ(1, a.Add(20));
  a.InsertAt(1, 15);
  // The third argument is a repeat count: two elements of value 5 go in front.
  a.InsertAt(0, 5, 2);
  // 5 5 10 15 20
  ASSERT_EQ(5, a.GetSize());
  EXPECT_EQ(4, a.GetUpperBound());
  EXPECT_EQ(15u, a[3]);
  a.RemoveAt(0, 2);
  EXPECT_EQ(10u, a.GetAt(0));
  // Three elements are left (10, 15, 20), so this adds two at the end.
  a.SetSize(5);  // new elements are zero
  EXPECT_EQ(0u, a[4]);
  // Index 7 lies past the size of 5, so the array grows to 8 and the skipped indexes 5 and 6 are
  // filled with zero.
  a.SetAtGrow(7, 70);
  EXPECT_EQ(8, a.GetCount());
  EXPECT_EQ(0u, a[6]);
  // The size was 8, so indexes 8 and 9 become filler and the new element makes it 11.
  a.InsertAt(10, 100);  // past the end: grows
  EXPECT_EQ(11, a.GetSize());
  EXPECT_EQ(100u, a[10]);
  // ElementAt gives a reference, so the assignment writes into the storage that GetData exposes.
  a.ElementAt(0) = 1;
  EXPECT_EQ(1u, a.GetData()[0]);
  a.RemoveAll();
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(nullptr, a.GetData());
}

TEST(Array, OutOfRangeThrows) {
  CPtrArray a;
  a.Add(nullptr);
  EXPECT_TRUE(ThrowsInvalidArg([&] { a.GetAt(1); }));
  EXPECT_TRUE(ThrowsInvalidArg([&] { a[-1]; }));
  // The count reaches past the single element. The call must throw without removing it, as the
  // last check still removes index 0.
  EXPECT_TRUE(ThrowsInvalidArg([&] { a.RemoveAt(0, 2); }));
  // SetAt does not grow the array, unlike SetAtGrow.
  EXPECT_TRUE(ThrowsInvalidArg([&] { a.SetAt(5, nullptr); }));
  EXPECT_FALSE(ThrowsInvalidArg([&] { a.RemoveAt(0); }));
}

TEST(Array, StringArrayCopyAppendSelf) {
  CStringArray a, b;
  a.Add(L"x");
  a.Add(CString(L"y"));
  b.Copy(a);
  // Append returns the index of the first element added, which is the old size.
  EXPECT_EQ(2, b.Append(a));
  // Source and target are the same array, so the number to copy must be fixed before growing. The
  // result is x, y, x, y.
  EXPECT_EQ(2, a.Append(a));  // appending to itself
  ASSERT_EQ(4, a.GetSize());
  EXPECT_STREQ(L"y", a[3]);
  // Growing may move the storage in which a[0] lives, so its value must survive the move.
  a.Add(a[0]);  // an element of the array itself
  EXPECT_STREQ(L"x", a[4]);
  // Puts the whole of a, now five elements, at index 1 of b: 4 + 5 = 9.
  b.InsertAt(1, &a);
  EXPECT_EQ(9, b.GetSize());
  EXPECT_STREQ(L"x", b[0]);
  EXPECT_STREQ(L"x", b[1]);
  EXPECT_TRUE(a.IsKindOf(RUNTIME_CLASS(CStringArray)));
  EXPECT_TRUE(a.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(a.IsKindOf(RUNTIME_CLASS(CPtrArray)));
}

TEST(List, PositionsWalkAndRemove) {
  CPtrList list;
  int v[4] = {};
  list.AddTail(&v[1]);
  list.AddTail(&v[2]);
  // This position is used again further down: inserting and removing other elements must leave it
  // valid.
  POSITION head = list.AddHead(&v[0]);
  list.InsertAfter(list.Find(&v[2]), &v[3]);
  ASSERT_EQ(4, list.GetCount());
  int i = 0;
  // GetNext returns the element at p and then moves p on, to null after the last one. The index i
  // ends at 4 and the backward walk counts it down again.
  for (POSITION p = list.GetHeadPosition(); p; ++i) EXPECT_EQ(&v[i], list.GetNext(p));
  EXPECT_EQ(4, i);
  for (POSITION p = list.GetTailPosition(); p;) EXPECT_EQ(&v[--i], list.GetPrev(p));
  // Removing while walking: take the position before advancing.
  for (POSITION p = list.GetHeadPosition(); p;) {
    // GetNext has already moved p past the element when cur is removed, so the walk never steps
    // from a removed node.
    POSITION cur = p;
    if (list.GetNext(p) == &v[1]) list.RemoveAt(cur);
  }
  EXPECT_EQ(nullptr, list.Find(&v[1]));
  EXPECT_EQ(&v[0], list.GetAt(head));
  EXPECT_EQ(&v[0], list.RemoveHead());
  EXPECT_EQ(&v[3], list.RemoveTail());
  EXPECT_EQ(&v[2], list.GetHead());
  EXPECT_EQ(list.GetHeadPosition(), list.FindIndex(0));
  // One element is left, so index 1 gives a null position, not an exception.
  EXPECT_EQ(nullptr, list.FindIndex(1));
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(nullptr, list.GetHeadPosition());
  EXPECT_TRUE(ThrowsInvalidArg([&] { list.RemoveHead(); }));
}

TEST(List, FindAfterAndInsertBefore) {
  CStringList list;
  list.AddTail(L"a");
  list.AddTail(L"b");
  list.AddTail(L"a");
  POSITION first = list.Find(L"a");
  // The search starts after the given position; if it included it, the same element would be found
  // again.
  POSITION second = list.Find(L"a", first);
  ASSERT_NE(nullptr, second);
  EXPECT_NE(first, second);
  EXPECT_EQ(nullptr, list.Find(L"a", second));
  list.InsertBefore(first, L"0");
  EXPECT_STREQ(L"0", list.GetHead());
  CStringList other;
  other.AddTail(&list);
  // Adding a list at the head keeps its order: "0" comes first, not the last element of the
  // source.
  other.AddHead(&list);
  EXPECT_EQ(8, other.GetCount());
  EXPECT_STREQ(L"0", other.GetHead());
  EXPECT_STREQ(L"a", other.GetTail());
}

TEST(Map, LookupInsertRemoveWalk) {
  CMapStringToPtr map;
  int x = 0, y = 0;
  map.SetAt(L"x", &x);
  // Indexing with an absent key inserts it.
  map[L"y"] = &y;
  void* found = nullptr;
  EXPECT_TRUE(map.Lookup(L"x", found));
  EXPECT_EQ(&x, found);
  EXPECT_FALSE(map.Lookup(L"X", found));  // keys are case-sensitive
  // Setting an existing key replaces its value, so the count stays at 2.
  map.SetAt(L"x", &y);
  EXPECT_EQ(2, map.GetCount());
  EXPECT_TRUE(map.RemoveKey(L"x"));
  EXPECT_FALSE(map.RemoveKey(L"x"));
  EXPECT_EQ(1, map.GetCount());
}

TEST(Map, WalkVisitsEveryEntryOnce) {
  CMap<ULONGLONG, ULONGLONG, void*, void*> map;
  // Sets the number of buckets while the map is empty; a start position is still null because
  // there are no entries.
  map.InitHashTable(256);
  EXPECT_EQ(256u, map.GetHashTableSize());
  EXPECT_EQ(nullptr, map.GetStartPosition());
  std::map<ULONGLONG, void*> expected;
  for (ULONGLONG k = 0; k < 1000; ++k) {
    // Puts k in both halves of the key, for example 3 gives 0x300000003. A hash that just XORs the
    // halves would give 0 for all of these keys.
    ULONGLONG key = k * 0x100000001ULL;
    map[key] = (void*)(UINT_PTR)(k + 1);
    expected[key] = (void*)(UINT_PTR)(k + 1);
  }
  std::map<ULONGLONG, void*> seen;
  POSITION p = map.GetStartPosition();
  while (p) {
    ULONGLONG key;
    void* value;
    map.GetNextAssoc(p, key, value);
    // emplace fails for a key already seen, which catches double visits; the comparison after the
    // loop catches missing entries and wrong values.
    EXPECT_TRUE(seen.emplace(key, value).second);
  }
  EXPECT_EQ(expected, seen);
  CMapWordToPtr words;
  words[7] = &seen;
  void* v = nullptr;
  EXPECT_TRUE(words.Lookup(7, v));
  EXPECT_EQ(&seen, v);
  CMapPtrToPtr ptrs;
  ptrs[&v] = &seen;
  EXPECT_TRUE(ptrs.Lookup(&v, v));
}

}  // namespace
