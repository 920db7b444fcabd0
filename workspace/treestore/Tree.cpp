/*
 * Keeps a tree in one slot array whose links are slot indexes, while the public lookups take and
 * return handles that a hash map turns into slots. An insertion takes the head of the free list,
 * draws a handle and then links the slot; until it is linked, the slot stays on the free list.
 * Growing the array may move it, so indexes stay good where node pointers and references do not.
 * Only a first child holds the parent link, so linking and unlinking must keep it on whichever
 * sibling comes first.
 */
#include "workspace/treestore/Tree.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Handles stay below this value, so none can be mistaken for an insertion marker or for
// kTreeItemNone.
constexpr uint32_t kHandleWrap = 0xFFFFFFF0;
constexpr size_t kMapBuckets = 8192;
}  // namespace

// Frees the slots only; data blocks still attached to them must have been given back before.
CTree::~CTree() {
  std::free(m_nodes);
  m_map.clear();
}

uint32_t CTree::IndexOf(uint32_t handle) const {
  auto it = m_map.find(handle);
  return it == m_map.end() ? kTreeItemNone : it->second;
}

// Walks back to the first sibling, which holds the parent link, so the cost grows with the number
// of earlier siblings.
uint32_t CTree::ParentIndex(uint32_t index) const {
  while (m_nodes[index].prev != kTreeItemNone) index = m_nodes[index].prev;
  return m_nodes[index].parent;
}

uint32_t CTree::Root() const { return m_root == kTreeItemNone ? kTreeItemNone : m_nodes[m_root].handle; }

uint32_t CTree::FirstChild(uint32_t handle) const {
  uint32_t i = IndexOf(handle);
  if (i == kTreeItemNone || m_nodes[i].firstChild == kTreeItemNone) return kTreeItemNone;
  return m_nodes[m_nodes[i].firstChild].handle;
}

uint32_t CTree::NextSibling(uint32_t handle) const {
  uint32_t i = IndexOf(handle);
  if (i == kTreeItemNone || m_nodes[i].next == kTreeItemNone) return kTreeItemNone;
  return m_nodes[m_nodes[i].next].handle;
}

uint32_t CTree::PrevSibling(uint32_t handle) const {
  uint32_t i = IndexOf(handle);
  if (i == kTreeItemNone || m_nodes[i].prev == kTreeItemNone) return kTreeItemNone;
  return m_nodes[m_nodes[i].prev].handle;
}

uint32_t CTree::Parent(uint32_t handle) const {
  uint32_t i = IndexOf(handle);
  if (i == kTreeItemNone) return kTreeItemNone;
  uint32_t p = ParentIndex(i);
  return p == kTreeItemNone ? kTreeItemNone : m_nodes[p].handle;
}

// Goes down first, then to the next sibling, then climbs until an ancestor has a next sibling.
// Climbing back to stop ends the walk, so the siblings of stop are not visited.
uint32_t CTree::GetNextItem(uint32_t from, uint32_t stop) const {
  if (from == kTreeItemNone) return stop == kTreeItemNone ? Root() : FirstChild(stop);
  uint32_t i = IndexOf(from);
  if (i == kTreeItemNone) return kTreeItemNone;
  if (m_nodes[i].firstChild != kTreeItemNone) return m_nodes[m_nodes[i].firstChild].handle;
  if (from == stop) return kTreeItemNone;
  for (;;) {
    if (m_nodes[i].next != kTreeItemNone) return m_nodes[m_nodes[i].next].handle;
    i = ParentIndex(i);
    if (i == kTreeItemNone || m_nodes[i].handle == stop) return kTreeItemNone;
  }
}

uint32_t CTree::TakeFreeSlot() {
  if (m_freeHead == kTreeItemNone) {
    size_t bigger = size_t(m_capacity) + kTreeSlotGrowth;
    // The slots grow 1000 at a time, the memory under them by half of itself:
    // re-allocating a pool's hundreds of thousands of items 1000 at a time
    // would copy the whole array on every step.
    if (bigger > m_allocated) {
      // With 3000 slots allocated and all in use, 4000 are needed and room for 4500 is taken; only
      // 4000 are chained as usable.
      size_t room = std::max(bigger, m_allocated + m_allocated / 2);
      auto* grown = static_cast<TreeNode*>(std::realloc(m_nodes, room * sizeof(TreeNode)));
      // A failed realloc leaves the old array in place, so the tree is unchanged.
      if (!grown) return kTreeItemNone;
      m_nodes = grown;
      m_allocated = room;
    }
    // Chained so that the highest new slot is handed out first.
    for (uint32_t i = m_capacity; i < bigger; ++i) {
      m_nodes[i] = {kTreeItemNone, kTreeItemNone, i == m_capacity ? kTreeItemNone : i - 1,
                    i + 1 == bigger ? kTreeItemNone : i + 1, 0, nullptr};
    }
    m_freeHead = uint32_t(bigger - 1);
    m_capacity = uint32_t(bigger);
  }
  return m_freeHead;
}

uint32_t CTree::NextHandle() {
  // After a wrap the counter passes over handles that are still in use.
  do {
    // A wrap restarts at 1, because 0 marks a free slot.
    if (++m_lastHandle >= kHandleWrap) m_lastHandle = 1;
  } while (m_map.count(m_lastHandle));
  return m_lastHandle;
}

bool CTree::Link(uint32_t slot, uint32_t handle, ItemDataBlock* data, uint32_t parent,
                 uint32_t after) {
  TreeNode& n = m_nodes[slot];
  uint32_t p;
  // In an empty tree such a parent value makes the new item the root; afterwards it means a child
  // of the existing root.
  if (parent >= kTreeInsertRoot) {
    if (m_root == kTreeItemNone) {
      if (after < kTreeInsertFirst || after > kTreeInsertLast) return false;
      p = kTreeItemNone;
    } else {
      p = m_root;
    }
  } else {
    p = IndexOf(parent);
    if (p == kTreeItemNone) return false;
  }
  // Refusals up to here leave the slot on the free list. The missing sibling further down is found
  // after the slot has left it, so that branch must release the slot.
  if (after >= kTreeInsertFirst && after != kTreeInsertFirst && after != kTreeInsertLast) return false;

  // The slot leaves the free list.
  if (m_freeHead == slot) m_freeHead = n.next;
  if (n.prev != kTreeItemNone) m_nodes[n.prev].next = n.next;
  if (n.next != kTreeItemNone) m_nodes[n.next].prev = n.prev;
  n = {kTreeItemNone, kTreeItemNone, kTreeItemNone, kTreeItemNone, 0, nullptr};

  if (p == kTreeItemNone) {
    m_root = slot;
  } else {
    TreeNode& pn = m_nodes[p];
    // Naming the parent itself as the item to insert after also appends.
    if (after == pn.handle || after == kTreeInsertLast) {
      if (pn.firstChild == kTreeItemNone) {
        pn.firstChild = slot;
        n.parent = p;
      } else {
        uint32_t last = pn.firstChild;
        while (m_nodes[last].next != kTreeItemNone) last = m_nodes[last].next;
        m_nodes[last].next = slot;
        n.prev = last;
      }
    } else if (after == kTreeInsertFirst) {
      uint32_t old = pn.firstChild;
      n.next = old;
      if (old != kTreeItemNone) {
        m_nodes[old].prev = slot;
        m_nodes[old].parent = kTreeItemNone;
      }
      pn.firstChild = slot;
      n.parent = p;
    } else {
      uint32_t c = pn.firstChild;
      while (c != kTreeItemNone && m_nodes[c].handle != after) c = m_nodes[c].next;
      if (c == kTreeItemNone) {
        ReleaseSlot(slot);
        return false;
      }
      n.prev = c;
      n.next = m_nodes[c].next;
      if (n.next != kTreeItemNone) m_nodes[n.next].prev = slot;
      m_nodes[c].next = slot;
    }
  }
  n.handle = handle;
  n.data = data;
  m_map[handle] = slot;
  // Plenty of buckets from the first insertion on spare the map repeated rehashing while the tree
  // fills.
  if (m_map.bucket_count() < kMapBuckets) m_map.rehash(kMapBuckets);
  return true;
}

// The slot becomes the head of the free list, so the slot freed last is reused first. The data
// pointer is dropped without freeing its block.
void CTree::ReleaseSlot(uint32_t index) {
  TreeNode& n = m_nodes[index];
  n = {kTreeItemNone, kTreeItemNone, m_freeHead, kTreeItemNone, 0, nullptr};
  if (m_freeHead != kTreeItemNone) m_nodes[m_freeHead].prev = index;
  m_freeHead = index;
}

void CTree::Unlink(uint32_t index) {
  while (m_nodes[index].firstChild != kTreeItemNone) Unlink(m_nodes[index].firstChild);
  TreeNode& n = m_nodes[index];
  // A parent link here means the node is the first child, so its next sibling takes over that
  // place and the link. For a later sibling the link is none, and the next one rightly gets none
  // too.
  if (n.parent != kTreeItemNone) m_nodes[n.parent].firstChild = n.next;
  if (n.next != kTreeItemNone) {
    m_nodes[n.next].prev = n.prev;
    m_nodes[n.next].parent = n.parent;
  }
  if (n.prev != kTreeItemNone) m_nodes[n.prev].next = n.next;
  if (m_root == index) m_root = kTreeItemNone;
  // The map entry must go before ReleaseSlot, which sets the handle to 0.
  m_map.erase(n.handle);
  ReleaseSlot(index);
}
