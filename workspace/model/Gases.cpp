/*
 * Turns gas entries and material descriptors into tree items, and the gas items back into a byte
 * array. Gases pass through AddGasItem, which gets their place from FindGasParent: the first entry
 * with a code goes directly under the top item, a later one with another name becomes an alias
 * below it. A name already taken under the parent is refused.
 */
#include "workspace/model/Gases.h"

#include <cstring>

using namespace itemflags;

namespace {
constexpr uint32_t kDefaultGasFlags = 0x10010003;
constexpr uint32_t kTopAliasFlags = 0x18030003;
constexpr uint32_t kAliasFlags = 0x38020003;
constexpr uint32_t kMaterialFlags = 0x10080002;

std::wstring NameOf(const char name[8]) { return NarrowToLabel(name, 8); }
}  // namespace

uint32_t FindGasParent(const CWorkspaceModel& model, const GasEntry& entry) {
  uint32_t top = model.FindRoot(kGasList);
  const CTreeMgr& store = model.Store();
  for (uint32_t c = store.GetChildItem(top); c != kTreeItemNone; c = store.GetNextSiblingItem(c)) {
    uint32_t size;
    const uint8_t* code = store.Payload(c, &size);
    if (!code || code[0] != entry.code) continue;
    // The first top-level gas with this code decides: the same name means the entry exists,
    // another name makes this gas the parent.
    return EqualNoCase(model.Label(c), NameOf(entry.name)) ? kTreeItemNone : c;
  }
  return top;
}

bool AddGasItem(CWorkspaceModel& model, const GasEntry& entry, bool isDefault) {
  uint32_t top = model.FindRoot(kGasList);
  if (top == kTreeItemNone) return false;
  uint32_t parent = FindGasParent(model, entry);
  if (parent == kTreeItemNone) return false;
  std::wstring name = NameOf(entry.name);
  if (!model.IsNameFree(parent, kTreeItemNone, name)) return false;
  uint32_t flags = parent != top ? kAliasFlags : isDefault ? kDefaultGasFlags : kTopAliasFlags;
  // Widened to the four payload bytes; FindGasParent compares the first, which is the code in
  // little-endian order.
  uint32_t code = entry.code;
  return model.Insert(flags, &code, 4, parent, kTreeInsertLast, name, 18) != kTreeItemNone;
}

void AddDefaultGases(CWorkspaceModel& model, const DefaultGasBlock& block) {
  for (int i = 0; i < 9; ++i) {
    GasEntry e;
    std::memcpy(e.name, block.names[i], 8);
    e.code = i < 8 ? block.codes[i] : 0xFF;
    AddGasItem(model, e, true);
  }
}

bool AddGasesFromArray(CWorkspaceModel& model, const uint8_t* array, size_t size) {
  if (!array || size < 4) return false;
  uint32_t bytes;
  std::memcpy(&bytes, array, 4);
  // A count beyond the block is cut to what is there: 24 bytes with a count of 27 give 20, so two
  // entries are read and two bytes ignored.
  if (bytes > size - 4) bytes = uint32_t(size - 4);
  for (size_t at = 4; at + sizeof(GasEntry) <= 4 + size_t(bytes); at += sizeof(GasEntry)) {
    GasEntry e;
    std::memcpy(&e, array + at, sizeof(e));
    AddGasItem(model, e, false);
  }
  return true;
}

std::vector<uint8_t> BuildGasArray(const CWorkspaceModel& model) {
  uint32_t top = model.FindRoot(kGasList);
  if (top == kTreeItemNone || model.Store().GetDescendantCount(top) == 0) return {};
  std::vector<uint8_t> out(4);
  const CTree& tree = model.Store().Tree();
  // Pre-order puts a gas before its aliases, so AddGasesFromArray finds the parent already in
  // place.
  for (uint32_t h = tree.GetNextItem(kTreeItemNone, top); h != kTreeItemNone; h = tree.GetNextItem(h, top)) {
    GasEntry e;
    // One unreadable item discards the whole array, so no partial list is returned.
    if (!model.GetGasEntry(h, e)) return {};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&e);
    out.insert(out.end(), p, p + sizeof(e));
  }
  uint32_t bytes = uint32_t(out.size() - 4);
  std::memcpy(out.data(), &bytes, 4);
  return out;
}

bool AddMaterialItem(CWorkspaceModel& model, const MaterialDescriptor& descriptor, uint32_t extraFlags) {
  uint32_t top = model.FindRoot(kMaterialList);
  if (top == kTreeItemNone) return false;
  std::wstring name = NameOf(descriptor.name);
  if (!model.IsNameFree(top, kTreeItemNone, name)) return false;
  // The last four bytes stay zero, as the descriptor fills only 32.
  uint8_t payload[36] = {};
  std::memcpy(payload, &descriptor, 32);
  return model.Insert(extraFlags | kMaterialFlags, payload, 36, top, kTreeInsertLast, name, 22) != kTreeItemNone;
}

void AddDefaultMaterials(CWorkspaceModel& model, const MaterialDescriptor* list, size_t count) {
  for (size_t i = 0; i < count; ++i) AddMaterialItem(model, list[i], kPreset);
}
