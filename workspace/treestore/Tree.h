#pragma once
// The keyed tree of the workspace: nodes in one growing slot array, linked as
// first child / next and previous sibling, named by 32-bit handles through a
// hash map. The data blocks of the items are CTreeMgr's. Plain code.
#include <cstddef>
#include <cstdint>
#include <unordered_map>

constexpr uint32_t kTreeItemNone = 0xFFFFFFFF;
constexpr uint32_t kTreeInsertRoot = 0xFFFFFFF0;   // any parent from here up
constexpr uint32_t kTreeInsertFirst = 0xFFFFFFF0;  // insert-after: before all children
constexpr uint32_t kTreeInsertLast = 0xFFFFFFF1;   // insert-after: after all children
constexpr uint32_t kTreeFirstHandle = 1234;        // the counter's start; 1235 comes first
constexpr uint32_t kTreeSlotGrowth = 1000;

struct ItemDataBlock;

// One slot of the node array. Links are slot indexes, kTreeItemNone for none.
// Only the first child of a parent holds the parent link.
struct TreeNode {
  uint32_t parent;
  uint32_t firstChild;
  uint32_t next;  // in a free slot: the next free slot
  uint32_t prev;  // in a free slot: the previous free slot
  uint32_t handle;  // 0 in a free slot
  ItemDataBlock* data;
};

class CTree {
 public:
  CTree() = default;
  CTree(const CTree&) = delete;
  CTree& operator=(const CTree&) = delete;
  virtual ~CTree();

  // The next item after from in pre-order inside the subtree of stop; from =
  // kTreeItemNone gives stop's first child (stop = kTreeItemNone: the root).
  uint32_t GetNextItem(uint32_t from, uint32_t stop) const;

  uint32_t Root() const;
  uint32_t FirstChild(uint32_t handle) const;
  uint32_t NextSibling(uint32_t handle) const;
  uint32_t PrevSibling(uint32_t handle) const;
  uint32_t Parent(uint32_t handle) const;
  uint32_t Capacity() const { return m_capacity; }
  size_t Count() const { return m_map.size(); }

 protected:
  friend class CTreeMgr;
  // Slot index of a handle, kTreeItemNone when unknown.
  uint32_t IndexOf(uint32_t handle) const;
  uint32_t ParentIndex(uint32_t index) const;
  // A free slot (growing the array when none is left), kTreeItemNone when the
  // array cannot grow.
  uint32_t TakeFreeSlot();
  uint32_t NextHandle();
  // Links the slot as the insertion rules say; false leaves it free again.
  bool Link(uint32_t slot, uint32_t handle, ItemDataBlock* data, uint32_t parent, uint32_t after);
  // Takes one childless node out of its siblings and frees its slot.
  void Unlink(uint32_t index);

  uint32_t m_lastHandle = kTreeFirstHandle;
  uint32_t m_root = kTreeItemNone;
  uint32_t m_capacity = 0;
  size_t m_allocated = 0;  // slots the memory has room for, m_capacity or more
  uint32_t m_freeHead = kTreeItemNone;
  TreeNode* m_nodes = nullptr;
  std::unordered_map<uint32_t, uint32_t> m_map;  // handle -> slot

 private:
  void ReleaseSlot(uint32_t index);
};
