/*
 * Walks the siblings from the start position while each part's stored index equals a running
 * count, so the first gap, non-part or end of the list yields both the free index and the item to
 * insert after.
 */
#include "workspace/model/PartSlots.h"

using namespace itemflags;

namespace {
bool PartIndex(const CWorkspaceModel& model, uint32_t item, uint8_t* index) {
  if (!(model.Flags(item) & kPart)) return false;
  uint32_t size = 0;
  const uint8_t* payload = model.Store().Payload(item, &size);
  if (!payload || size != sizeof(PartRecord)) return false;
  *index = reinterpret_cast<const PartRecord*>(payload)->index;
  return true;
}
}  // namespace

uint32_t NextFreePartSlot(const CWorkspaceModel& model, uint32_t parent, uint32_t after, PartRecord* record) {
  const CTreeMgr& store = model.Store();
  uint32_t start = after == parent ? kTreeInsertLast : after;
  bool fromFirst = start == kTreeInsertLast || start == kTreeInsertFirst;
  uint32_t candidate = fromFirst ? store.GetChildItem(parent) : store.GetNextSiblingItem(start);
  uint8_t index = 0;
  if (candidate == kTreeItemNone || !PartIndex(model, candidate, &index)) {
    if (record) record->index = 0;
    return start;
  }
  unsigned free = 0;
  uint32_t passed = kTreeItemNone;
  // With indexes 0, 1, 3 the loop stops at the third part: free is 2 and the second part is
  // returned. A first index above 0 leaves passed unset.
  while (candidate != kTreeItemNone && PartIndex(model, candidate, &index) && index == free) {
    ++free;
    passed = candidate;
    candidate = store.GetNextSiblingItem(candidate);
  }
  if (record) record->index = uint8_t(free);
  if (passed == kTreeItemNone) return kTreeInsertFirst;
  return passed;
}
