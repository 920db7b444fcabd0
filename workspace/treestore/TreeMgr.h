#pragma once
// The workspace's item store: the keyed tree plus one data block per item
// (flags word, a spare value for the user of the store, state bits, payload).
// Plain code; used on one thread only.
#include <cstddef>
#include <cstdint>

#include "workspace/treestore/BlockPool.h"
#include "workspace/treestore/Tree.h"

constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kItemBeingDeleted = 0x04000000;

#pragma pack(push, 1)
struct ItemDataBlock {
  uint32_t totalSize;  // payload + 16
  uint32_t flags;
  uint32_t param;
  uint32_t state;
  uint8_t payload[1];
};
#pragma pack(pop)
constexpr uint32_t kItemHeadSize = 16;
static_assert(offsetof(ItemDataBlock, flags) == 4 && offsetof(ItemDataBlock, param) == 8 &&
              offsetof(ItemDataBlock, state) == 12 && offsetof(ItemDataBlock, payload) == kItemHeadSize);

// Called once per deleted item with a payload, before its block is freed.
using DeleteCallback = void (*)(uintptr_t context, uint32_t handle, uint32_t flags, void* payload);

class CTreeMgr {
 public:
  CTreeMgr() = default;
  CTreeMgr(const CTreeMgr&) = delete;
  CTreeMgr& operator=(const CTreeMgr&) = delete;
  virtual ~CTreeMgr();

  // The new handle, or kTreeItemNone. data may be null: the payload is then zero.
  uint32_t InsertItem(uint32_t flags, uint32_t size, const void* data, uint32_t parent,
                      uint32_t after);
  // Deletes the item and everything below it, children first.
  bool DeleteItem(uint32_t handle, DeleteCallback callback = nullptr, uintptr_t context = 0);

  // 0, or kErrorInvalidParameter; see the header of each rule in Tree.cpp.
  uint32_t GetItemData(uint32_t handle, void* buffer, uint32_t* size, uint32_t* flags = nullptr) const;
  bool UpdateItemData(uint32_t handle, const void* source);
  // 1 done, 0 unknown item / no block / allocation failed, -1 unreadable data.
  int SetItemData(uint32_t handle, uint32_t flags, uint32_t size, const void* data);
  uint32_t GetItemFlags(uint32_t handle) const;
  uint32_t GetItemFlags(uint32_t handle, uint32_t* flags) const;
  bool SetItemFlags(uint32_t handle, uint32_t flags);
  uint32_t GetItemParam(uint32_t handle) const;
  bool SetItemParam(uint32_t handle, uint32_t value);

  // Direct access to a payload (null when none); its length in *size.
  const uint8_t* Payload(uint32_t handle, uint32_t* size = nullptr) const;
  uint8_t* Payload(uint32_t handle, uint32_t* size = nullptr);

  uint32_t GetRootItem() const { return m_tree.Root(); }
  uint32_t GetChildItem(uint32_t h) const { return m_tree.FirstChild(h); }
  uint32_t GetNextSiblingItem(uint32_t h) const { return m_tree.NextSibling(h); }
  uint32_t GetPrevSiblingItem(uint32_t h) const { return m_tree.PrevSibling(h); }
  uint32_t GetParentItem(uint32_t h) const { return m_tree.Parent(h); }
  uint32_t GetChildCount(uint32_t h) const;
  uint32_t GetItemPosition(uint32_t h) const;
  uint32_t GetDescendantCount(uint32_t h) const;
  bool Exists(uint32_t h) const { return m_tree.IndexOf(h) != kTreeItemNone; }

  CTree& Tree() { return m_tree; }
  const CTree& Tree() const { return m_tree; }

 private:
  ItemDataBlock* Block(uint32_t handle) const;
  ItemDataBlock* NewBlock(uint32_t flags, uint32_t size, const void* data, uint32_t param);
  void FreeBlock(ItemDataBlock* block);
  // 1 all unlinked, 0 stopped at an item already being deleted.
  bool DeleteNode(uint32_t handle, DeleteCallback callback, uintptr_t context);

  CBlockPool m_blocks;  // declared first: it outlives the blocks the tree names
  CTree m_tree;
};
