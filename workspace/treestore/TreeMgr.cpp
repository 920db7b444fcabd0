/*
 * Joins the tree of handles with the data blocks of its items: each block is a head with total
 * size, flags, param and state, followed by the payload. The tree only stores the block pointers,
 * so whatever removes a node here must free its block first. Blocks come from a pool that needs
 * the same byte count back, which is why the total size is kept in the head. Deleting works from
 * the leaves up and lets a callback see each payload before it is freed.
 */
#include "workspace/treestore/TreeMgr.h"

#include <cstdlib>
#include <cstring>

ItemDataBlock* CTreeMgr::NewBlock(uint32_t flags, uint32_t size, const void* data, uint32_t param) {
  // Refuses a size that would wrap the 32-bit total once the head is added.
  if (size > 0xFFFFFFFF - kItemHeadSize) return nullptr;
  auto* b = static_cast<ItemDataBlock*>(m_blocks.Take(size_t(size) + kItemHeadSize));
  if (!b) return nullptr;
  b->totalSize = size + kItemHeadSize;
  b->flags = flags;
  b->param = param;
  b->state = 0;
  if (size) {
    // Without source data the payload starts as zeros, so an item can be created first and filled
    // later.
    if (data)
      std::memcpy(b->payload, data, size);
    else
      std::memset(b->payload, 0, size);
  }
  return b;
}

void CTreeMgr::FreeBlock(ItemDataBlock* b) {
  if (b) m_blocks.Give(b, b->totalSize);
}

// Only the blocks are freed; the nodes stay linked, so the walk can go on from an item whose block
// is gone.
CTreeMgr::~CTreeMgr() {
  for (uint32_t h = m_tree.GetNextItem(kTreeItemNone, kTreeItemNone); h != kTreeItemNone;
       h = m_tree.GetNextItem(h, kTreeItemNone)) {
    TreeNode& n = m_tree.m_nodes[m_tree.IndexOf(h)];
    FreeBlock(n.data);
    n.data = nullptr;
  }
}

// Null means either an unknown handle or an item whose block was dropped; the accessors below
// treat both alike.
ItemDataBlock* CTreeMgr::Block(uint32_t handle) const {
  uint32_t i = m_tree.IndexOf(handle);
  return i == kTreeItemNone ? nullptr : m_tree.m_nodes[i].data;
}

// The block is made first, so running out of memory leaves the tree untouched. When linking fails,
// the slot is already free again and only the block has to be given back.
uint32_t CTreeMgr::InsertItem(uint32_t flags, uint32_t size, const void* data, uint32_t parent,
                              uint32_t after) {
  ItemDataBlock* block = NewBlock(flags, size, data, 0);
  if (!block) return kTreeItemNone;
  uint32_t slot = m_tree.TakeFreeSlot();
  if (slot == kTreeItemNone) {
    FreeBlock(block);
    return kTreeItemNone;
  }
  uint32_t handle = m_tree.NextHandle();
  if (!m_tree.Link(slot, handle, block, parent, after)) {
    FreeBlock(block);
    return kTreeItemNone;
  }
  return handle;
}

// Deletes the children before the item, so the callback sees a child while its parent still
// exists. False means a deletion was stopped, and items removed until then stay removed.
bool CTreeMgr::DeleteNode(uint32_t handle, DeleteCallback callback, uintptr_t context) {
  for (;;) {
    uint32_t child = m_tree.FirstChild(handle);
    if (child == kTreeItemNone) break;
    if (!DeleteNode(child, callback, context)) return false;
  }
  uint32_t index = m_tree.IndexOf(handle);
  if (index == kTreeItemNone) return true;  // the callback of a child took it already
  ItemDataBlock* b = m_tree.m_nodes[index].data;
  // Items without payload are deleted without a callback. The state bit makes a callback's attempt
  // to delete the same item again fail instead of recursing.
  if (b && b->totalSize > kItemHeadSize && callback) {
    if (b->state & kItemBeingDeleted) return false;
    b->state |= kItemBeingDeleted;
    callback(context, handle, b->flags, b->payload);
    // The callback may insert or delete items, which can move the node array or remove this item,
    // so the index is looked up again.
    index = m_tree.IndexOf(handle);
    if (index == kTreeItemNone) return true;
    // Children the callback hung under the item go with it.
    for (uint32_t c; (c = m_tree.FirstChild(handle)) != kTreeItemNone;)
      if (!DeleteNode(c, callback, context)) break;
    index = m_tree.IndexOf(handle);
    b = m_tree.m_nodes[index].data;
  }
  FreeBlock(b);
  m_tree.m_nodes[index].data = nullptr;
  while (m_tree.m_nodes[index].firstChild != kTreeItemNone) {
    // Left over only when a nested deletion stopped: their blocks go too.
    uint32_t c = m_tree.m_nodes[index].firstChild;
    uint32_t ch = m_tree.m_nodes[c].handle;
    for (uint32_t h = m_tree.GetNextItem(kTreeItemNone, ch); h != kTreeItemNone;
         h = m_tree.GetNextItem(h, ch)) {
      TreeNode& n = m_tree.m_nodes[m_tree.IndexOf(h)];
      FreeBlock(n.data);
      n.data = nullptr;
    }
    // The walk above covers only what lies below the child, so the child's own block is freed
    // separately.
    FreeBlock(m_tree.m_nodes[c].data);
    m_tree.m_nodes[c].data = nullptr;
    m_tree.Unlink(c);
  }
  m_tree.Unlink(index);
  return true;
}

bool CTreeMgr::DeleteItem(uint32_t handle, DeleteCallback callback, uintptr_t context) {
  if (!Exists(handle)) return false;
  return DeleteNode(handle, callback, context);
}

// A null buffer asks for the payload length only. With a buffer, size must hold its capacity on
// entry; if that is too small, nothing is copied and size stays as it was, though flags are
// already filled in.
uint32_t CTreeMgr::GetItemData(uint32_t handle, void* buffer, uint32_t* size, uint32_t* flags) const {
  if (!size || handle == kTreeItemNone) return kErrorInvalidParameter;
  ItemDataBlock* b = Block(handle);
  if (!b) return kErrorInvalidParameter;
  if (flags) *flags = b->flags;
  uint32_t length = b->totalSize - kItemHeadSize;
  if (buffer) {
    if (length > *size) return kErrorInvalidParameter;
    std::memcpy(buffer, b->payload, length);
  }
  *size = length;
  return 0;
}

// Overwrites the whole payload at its present length, so source must hold at least that many
// bytes.
bool CTreeMgr::UpdateItemData(uint32_t handle, const void* source) {
  ItemDataBlock* b = Block(handle);
  if (!b || !source) return false;
  std::memcpy(b->payload, source, b->totalSize - kItemHeadSize);
  return true;
}

// Returns 1 when done, 0 when the item or its block is missing or no memory is left, and -1 for a
// size without data. Null data with size 0 drops the block but keeps the item in the tree.
int CTreeMgr::SetItemData(uint32_t handle, uint32_t flags, uint32_t size, const void* data) {
  uint32_t index = m_tree.IndexOf(handle);
  if (index == kTreeItemNone) return 0;
  ItemDataBlock*& b = m_tree.m_nodes[index].data;
  if (!b) return 0;
  if (size && !data) return -1;
  if (data && size == b->totalSize - kItemHeadSize) {
    // With an equal size the block stays where it is, so payload pointers remain good; memmove
    // allows data to point into this same payload.
    std::memmove(b->payload, data, size);
    b->flags = flags;
    return 1;
  }
  uint32_t param = b->param;
  // The new block is filled before the old one is freed, because data may point into the old
  // payload. The param is carried over, while the state starts at 0.
  ItemDataBlock* fresh = data ? NewBlock(flags, size, data, param) : nullptr;
  FreeBlock(b);
  b = fresh;
  return data && !fresh ? 0 : 1;
}

// The result 0 can mean no flags or no item; the overload with an error code tells them apart.
uint32_t CTreeMgr::GetItemFlags(uint32_t handle) const {
  ItemDataBlock* b = Block(handle);
  return b ? b->flags : 0;
}

uint32_t CTreeMgr::GetItemFlags(uint32_t handle, uint32_t* flags) const {
  ItemDataBlock* b = Block(handle);
  if (!flags || !b) return kErrorInvalidParameter;
  *flags = b->flags;
  return 0;
}

bool CTreeMgr::SetItemFlags(uint32_t handle, uint32_t flags) {
  ItemDataBlock* b = Block(handle);
  if (!b) return false;
  b->flags = flags;
  return true;
}

uint32_t CTreeMgr::GetItemParam(uint32_t handle) const {
  ItemDataBlock* b = Block(handle);
  return b ? b->param : 0;
}

bool CTreeMgr::SetItemParam(uint32_t handle, uint32_t value) {
  ItemDataBlock* b = Block(handle);
  if (!b) return false;
  b->param = value;
  return true;
}

// An empty payload gives null just as an unknown item does. The pointer is good until the item is
// deleted or its data replaced by another size.
const uint8_t* CTreeMgr::Payload(uint32_t handle, uint32_t* size) const {
  ItemDataBlock* b = Block(handle);
  uint32_t length = b ? b->totalSize - kItemHeadSize : 0;
  if (size) *size = length;
  return length ? b->payload : nullptr;
}

uint8_t* CTreeMgr::Payload(uint32_t handle, uint32_t* size) {
  return const_cast<uint8_t*>(static_cast<const CTreeMgr*>(this)->Payload(handle, size));
}

uint32_t CTreeMgr::GetChildCount(uint32_t h) const {
  uint32_t n = 0;
  for (uint32_t c = m_tree.FirstChild(h); c != kTreeItemNone; c = m_tree.NextSibling(c)) ++n;
  return n;
}

// Counts from 1: an item with two earlier siblings gives 3, and 0 means it does not exist.
uint32_t CTreeMgr::GetItemPosition(uint32_t h) const {
  if (!Exists(h)) return 0;
  uint32_t n = 1;
  for (uint32_t p = m_tree.PrevSibling(h); p != kTreeItemNone; p = m_tree.PrevSibling(p)) ++n;
  return n;
}

// Counts all levels below the item but not the item itself.
uint32_t CTreeMgr::GetDescendantCount(uint32_t h) const {
  if (!Exists(h)) return 0;
  uint32_t n = 0;
  for (uint32_t c = m_tree.GetNextItem(kTreeItemNone, h); c != kTreeItemNone;
       c = m_tree.GetNextItem(c, h))
    ++n;
  return n;
}
