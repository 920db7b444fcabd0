// The keyed tree store: handle numbering, insertion positions, deletion with
// its callback, data blocks, slot growth, and a long random run against a
// plain reference tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "workspace/treestore/BlockPool.h"
#include "workspace/treestore/TreeMgr.h"

namespace {

std::vector<uint32_t> Children(const CTreeMgr& s, uint32_t h) {
  std::vector<uint32_t> out;
  for (uint32_t c = s.GetChildItem(h); c != kTreeItemNone; c = s.GetNextSiblingItem(c)) out.push_back(c);
  return out;
}

// Reaches the handle counter the way the store's own classes do.
struct CCounterProbe : CTree {
  static constexpr uint32_t CTree::*kLast = &CCounterProbe::m_lastHandle;
};

TEST(TreeStore, AfterTheCounterWrapsHandlesInUseAreSkipped) {
  CTreeMgr s;
  s.Tree().*CCounterProbe::kLast = 0;
  uint32_t root = s.InsertItem(1, 0, nullptr, kTreeInsertRoot, kTreeInsertLast);
  uint32_t a = s.InsertItem(2, 0, nullptr, root, kTreeInsertLast);
  uint32_t b = s.InsertItem(3, 0, nullptr, root, kTreeInsertLast);
  EXPECT_EQ(std::vector<uint32_t>({root, a, b}), std::vector<uint32_t>({1, 2, 3}));
  s.DeleteItem(a);
  // Handles stop below the special positions (0xFFFFFFF0 and up).
  s.Tree().*CCounterProbe::kLast = 0xFFFFFFEE;
  EXPECT_EQ(s.InsertItem(4, 0, nullptr, root, kTreeInsertLast), 0xFFFFFFEFu);
  EXPECT_EQ(s.InsertItem(5, 0, nullptr, root, kTreeInsertLast), 2u);  // 1 is in use, 2 free again
  EXPECT_EQ(s.InsertItem(6, 0, nullptr, root, kTreeInsertLast), 4u);  // 3 is in use
  EXPECT_EQ(s.GetItemFlags(b), 3u);
  EXPECT_EQ(s.GetItemFlags(2), 5u);
  EXPECT_EQ(s.GetChildCount(root), 4u);
}

TEST(TreeStore, HandlesPositionsAndRootLevel) {
  CTreeMgr s;
  EXPECT_EQ(s.GetRootItem(), kTreeItemNone);
  // Into an empty store only a special position makes the root.
  EXPECT_EQ(s.InsertItem(1, 0, nullptr, 0xFFFFFFF2, 77), kTreeItemNone);
  uint32_t root = s.InsertItem(0x8000000F, 0, nullptr, 0xFFFFFFF2, kTreeInsertLast);
  EXPECT_EQ(root, 1236u);  // the failed insertion used up 1235
  CTreeMgr t;
  EXPECT_EQ(t.InsertItem(1, 0, nullptr, kTreeInsertRoot, kTreeInsertFirst), 1235u);
  EXPECT_EQ(t.InsertItem(1, 0, nullptr, 999, kTreeInsertLast), kTreeItemNone);  // 1236
  EXPECT_EQ(t.InsertItem(1, 0, nullptr, kTreeInsertRoot, kTreeInsertLast), 1237u);

  // Root level into a non-empty store means under the root.
  uint32_t a = s.InsertItem(2, 0, nullptr, 0xFFFFFFF2, kTreeInsertLast);
  uint32_t b = s.InsertItem(3, 0, nullptr, 0xFFFFFFF2, kTreeInsertFirst);
  uint32_t c = s.InsertItem(4, 0, nullptr, root, a);     // after a
  uint32_t d = s.InsertItem(5, 0, nullptr, root, root);  // parent handle = last
  EXPECT_EQ(s.InsertItem(6, 0, nullptr, root, 0xFFFFFFF5), kTreeItemNone);
  EXPECT_EQ(s.InsertItem(6, 0, nullptr, root, 4242), kTreeItemNone);  // not a child
  EXPECT_EQ(Children(s, root), (std::vector<uint32_t>{b, a, c, d}));
  EXPECT_EQ(s.GetRootItem(), root);
  EXPECT_EQ(s.GetParentItem(c), root);
  EXPECT_EQ(s.GetParentItem(root), kTreeItemNone);
  EXPECT_EQ(s.GetItemPosition(c), 3u);
  EXPECT_EQ(s.GetItemPosition(12345), 0u);
  EXPECT_EQ(s.GetChildCount(root), 4u);
  EXPECT_EQ(s.GetPrevSiblingItem(b), kTreeItemNone);
  EXPECT_EQ(s.GetNextSiblingItem(d), kTreeItemNone);

  // Deleting the first child hands the parent link on.
  ASSERT_TRUE(s.DeleteItem(b));
  EXPECT_EQ(s.GetChildItem(root), a);
  EXPECT_EQ(s.GetParentItem(c), root);
  EXPECT_EQ(s.GetItemPosition(c), 2u);
  EXPECT_FALSE(s.DeleteItem(b));
  EXPECT_EQ(s.GetDescendantCount(root), 3u);
  EXPECT_EQ(s.GetDescendantCount(kTreeItemNone), 0u);
}

TEST(TreeStore, DataBlocks) {
  CTreeMgr s;
  uint32_t root = s.InsertItem(1, 0, nullptr, kTreeInsertRoot, kTreeInsertLast);
  const char text[] = "abcdef";
  uint32_t h = s.InsertItem(0x1234, 6, text, root, kTreeInsertLast);
  char buf[16] = {};
  uint32_t size = 0, flags = 0;
  EXPECT_EQ(s.GetItemData(h, nullptr, &size, &flags), 0u);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(flags, 0x1234u);
  size = 5;
  flags = 0;
  EXPECT_EQ(s.GetItemData(h, buf, &size, &flags), kErrorInvalidParameter);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(flags, 0x1234u);  // stored before the size was found short
  size = 16;
  EXPECT_EQ(s.GetItemData(h, buf, &size), 0u);
  EXPECT_EQ(std::string(buf, 6), "abcdef");
  EXPECT_EQ(s.GetItemData(h, nullptr, nullptr), kErrorInvalidParameter);
  EXPECT_EQ(s.GetItemData(kTreeItemNone, buf, &size), kErrorInvalidParameter);

  // Same size: the block stays where it is.
  const uint8_t* before = s.Payload(h);
  EXPECT_EQ(s.SetItemData(h, 0x99, 6, "zyxwvu"), 1);
  EXPECT_EQ(s.Payload(h), before);
  EXPECT_EQ(s.GetItemFlags(h), 0x99u);
  EXPECT_TRUE(s.SetItemParam(h, 555));
  EXPECT_EQ(s.SetItemData(h, 0x98, 3, "abc"), 1);
  EXPECT_EQ(s.GetItemParam(h), 555u);  // kept through a new block
  EXPECT_EQ(s.SetItemData(h, 0x98, 3, nullptr), -1);
  EXPECT_TRUE(s.UpdateItemData(h, "XYZ"));
  size = 16;
  EXPECT_EQ(s.GetItemData(h, buf, &size), 0u);
  EXPECT_EQ(std::string(buf, size), "XYZ");
  EXPECT_EQ(s.SetItemData(h, 0, 0, nullptr), 1);  // no block any more
  EXPECT_TRUE(s.Exists(h));
  EXPECT_EQ(s.GetItemFlags(h), 0u);
  EXPECT_EQ(s.GetItemData(h, nullptr, &size), kErrorInvalidParameter);
  EXPECT_EQ(s.SetItemData(h, 1, 1, "a"), 0);
  EXPECT_EQ(s.GetItemFlags(h, nullptr), kErrorInvalidParameter);
  EXPECT_FALSE(s.SetItemFlags(4711, 1));
  EXPECT_FALSE(s.UpdateItemData(4711, "a"));
}

struct CallbackLog {
  CTreeMgr* store;
  std::vector<uint32_t> seen;
  uint32_t again = kTreeItemNone;  // delete this item from inside its own callback
  bool innerResult = true;
};

void Record(uintptr_t context, uint32_t handle, uint32_t, void*) {
  auto* log = reinterpret_cast<CallbackLog*>(context);
  log->seen.push_back(handle);
  if (handle == log->again) log->innerResult = log->store->DeleteItem(handle, Record, context);
}

TEST(TreeStore, DeleteCallbackOrderAndReentry) {
  CTreeMgr s;
  uint32_t root = s.InsertItem(1, 0, nullptr, kTreeInsertRoot, kTreeInsertLast);
  uint32_t a = s.InsertItem(2, 4, "aaaa", root, kTreeInsertLast);
  uint32_t a1 = s.InsertItem(3, 4, "bbbb", a, kTreeInsertLast);
  uint32_t a2 = s.InsertItem(3, 0, nullptr, a, kTreeInsertLast);  // empty: no callback
  uint32_t a11 = s.InsertItem(3, 4, "cccc", a1, kTreeInsertLast);
  uint32_t a3 = s.InsertItem(3, 4, "dddd", a, kTreeInsertLast);
  CallbackLog log{&s};
  log.again = a1;
  ASSERT_TRUE(s.DeleteItem(a, Record, reinterpret_cast<uintptr_t>(&log)));
  EXPECT_EQ(log.seen, (std::vector<uint32_t>{a11, a1, a3, a}));
  EXPECT_FALSE(log.innerResult);
  for (uint32_t h : {a, a1, a2, a11, a3}) EXPECT_FALSE(s.Exists(h));
  EXPECT_EQ(s.GetChildCount(root), 0u);
}

TEST(TreeStore, SlotsGrowByThousandAndAreReused) {
  CTreeMgr s;
  uint32_t root = s.InsertItem(1, 0, nullptr, kTreeInsertRoot, kTreeInsertLast);
  std::vector<uint32_t> items;
  while (s.Tree().Count() < 1000) items.push_back(s.InsertItem(2, 1, "x", root, kTreeInsertLast));
  EXPECT_EQ(s.Tree().Capacity(), 1000u);
  uint32_t extra = s.InsertItem(2, 1, "x", root, kTreeInsertLast);
  EXPECT_EQ(s.Tree().Capacity(), 2000u);
  s.DeleteItem(extra);
  for (int i = 0; i < 500; ++i) s.DeleteItem(items[i]);
  for (int i = 0; i < 1500; ++i)
    ASSERT_NE(s.InsertItem(2, 0, nullptr, root, kTreeInsertFirst), kTreeItemNone);
  EXPECT_EQ(s.Tree().Capacity(), 2000u);
}

// A plain model: children lists by handle.
struct Reference {
  std::map<uint32_t, std::vector<uint32_t>> children;
  std::map<uint32_t, uint32_t> parent;
  void Remove(uint32_t h) {
    for (uint32_t c : std::vector<uint32_t>(children[h])) Remove(c);
    auto& sib = children[parent[h]];
    sib.erase(std::find(sib.begin(), sib.end(), h));
    children.erase(h);
    parent.erase(h);
  }
  uint32_t Descendants(uint32_t h) {
    uint32_t n = 0;
    for (uint32_t c : children[h]) n += 1 + Descendants(c);
    return n;
  }
  void PreOrder(uint32_t h, std::vector<uint32_t>& out) {
    for (uint32_t c : children[h]) {
      out.push_back(c);
      PreOrder(c, out);
    }
  }
};

TEST(TreeStore, RandomRunAgainstReference) {
  std::mt19937 rng(20261215);
  CTreeMgr s;
  Reference ref;
  uint32_t root = s.InsertItem(0, 0, nullptr, kTreeInsertRoot, kTreeInsertLast);
  ref.children[root];
  std::vector<uint32_t> live{root};
  for (int step = 0; step < 30000; ++step) {
    uint32_t pick = live[rng() % live.size()];
    if (rng() % 3 != 0 || live.size() < 3) {
      auto& kids = ref.children[pick];
      uint32_t after;
      size_t where;  // index in kids of the new item
      switch (rng() % 3) {
        case 0:
          after = kTreeInsertFirst;
          where = 0;
          break;
        case 1:
          after = kTreeInsertLast;
          where = kids.size();
          break;
        default:
          if (kids.empty()) {
            after = pick;
            where = 0;
            break;
          }
          where = rng() % kids.size();
          after = kids[where++];
      }
      uint32_t h = s.InsertItem(step, step % 7, "payload", pick, after);
      ASSERT_NE(h, kTreeItemNone);
      kids.insert(kids.begin() + where, h);
      ref.parent[h] = pick;
      ref.children[h];
      live.push_back(h);
    } else if (pick != root) {
      ASSERT_TRUE(s.DeleteItem(pick));
      ref.Remove(pick);
      live.erase(std::remove_if(live.begin(), live.end(), [&](uint32_t h) { return !ref.children.count(h); }),
                 live.end());
    }
    if (step % 997 == 0) {
      for (uint32_t h : live) {
        ASSERT_EQ(Children(s, h), ref.children[h]);
        ASSERT_EQ(s.GetParentItem(h), h == root ? kTreeItemNone : ref.parent[h]);
        if (h != root) {
          auto& sib = ref.children[ref.parent[h]];
          ASSERT_EQ(s.GetItemPosition(h), uint32_t(std::find(sib.begin(), sib.end(), h) - sib.begin() + 1));
        }
        ASSERT_EQ(s.GetDescendantCount(h), ref.Descendants(h));
      }
      std::vector<uint32_t> walk, expect;
      for (uint32_t h = s.Tree().GetNextItem(kTreeItemNone, root); h != kTreeItemNone;
           h = s.Tree().GetNextItem(h, root))
        walk.push_back(h);
      ref.PreOrder(root, expect);
      ASSERT_EQ(walk, expect);
      ASSERT_EQ(s.Tree().Count(), live.size());
    }
  }
}

// The heap under the data blocks: blocks of every size class stay apart and
// aligned across many chunks, keep their bytes, and a block given back serves
// the next one of its class; blocks above 1 KB go to the heap and back.
TEST(TreeStore, BlockPoolKeepsBlocksApartAndReusesThem) {
  CBlockPool pool;
  struct Taken {
    uint8_t* p;
    size_t size;
    uint8_t fill;
  };
  std::vector<Taken> taken;
  const size_t sizes[] = {0, 1, 16, 17, 20, 277, 512, 1023, 1024, 1025, 2596, 4096};
  for (int round = 0; round < 600; ++round)
    for (size_t size : sizes) {
      auto* p = static_cast<uint8_t*>(pool.Take(size));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << size;
      uint8_t fill = uint8_t(taken.size() * 7 + 1);
      std::fill(p, p + std::max<size_t>(size, 1), fill);
      taken.push_back({p, size, fill});
    }
  // No block overlaps another: each still holds its own fill.
  for (const Taken& t : taken)
    for (size_t i = 0; i < std::max<size_t>(t.size, 1); ++i) ASSERT_EQ(t.p[i], t.fill) << t.size;
  // Given back, a small block is the next of its class; a large one is not kept.
  const Taken part = taken[5];
  pool.Give(part.p, part.size);
  void* again = pool.Take(part.size);
  if (CBlockPool::Pooling()) {
    EXPECT_EQ(again, part.p);
  }
  pool.Give(again, part.size);
  for (size_t i = 0; i < taken.size(); ++i)
    if (i != 5) pool.Give(taken[i].p, taken[i].size);
  pool.Give(nullptr, 10);

  // In the store: a part's block freed by a deletion is the next part's.
  CTreeMgr s;
  uint32_t root = s.InsertItem(0, 0, nullptr, kTreeInsertRoot, kTreeInsertLast);
  uint8_t bytes[261] = {1, 2, 3};
  uint32_t a = s.InsertItem(0x1000, 261, bytes, root, kTreeInsertLast);
  const uint8_t* before = s.Payload(a);
  ASSERT_TRUE(s.DeleteItem(a));
  uint32_t b = s.InsertItem(0x1000, 261, bytes, root, kTreeInsertLast);
  if (CBlockPool::Pooling()) {
    EXPECT_EQ(s.Payload(b), before);
  }
  EXPECT_EQ(s.Payload(b)[2], 3);
}

}  // namespace
