// A machine against its companion of the same name on the other side (the
// device pool against the COM ports): which parts differ, marked on both.
#include <cstring>
#include <functional>

#include "welddata/object/SchweissDaten.h"
#include "workspace/model/WorkspaceModel.h"

using namespace itemflags;

namespace {
constexpr unsigned kCompanionOnPort = 64136, kCompanionInPool = 64137;
constexpr int kOverlayNotCurrent = 2, kOverlayDiffers = 3;

// Only the 256 welding bytes are compared, as copies, so two parts that differ just in undo data
// or index count as equal.
bool Differ(const PartRecord& a, const PartRecord& b) {
  uint8_t x[256], y[256];
  std::memcpy(x, a.record.bytes, 256);
  std::memcpy(y, b.record.bytes, 256);
  return SchweissDaten::IsDisplayChanged(x, y);
}
}  // namespace

// Works from the item up to its machine, across to the machine of the same name on the other side,
// then down again to the same part position or the measurement list. Other kinds of item have no
// companion. A hit also writes to the status line, so the call is not silent although it is const.
uint32_t CWorkspaceModel::FindCompanion(uint32_t item) const {
  uint32_t f = m_store.GetItemFlags(item);
  if (!(f & (kDevice | kPart | kMeasureList))) return kTreeItemNone;
  uint32_t machine = GetDeviceOfItem(item);
  DeviceRecord record;
  if (machine == kTreeItemNone || !GetDeviceRecord(machine, record, nullptr, nullptr, true))
    return kTreeItemNone;
  uint32_t companion = kTreeItemNone;
  bool onPort = TypeOf(f) == kComputers;
  if (onPort) {
    companion = FindDeviceByName(0, record.settings.name);
  } else {
    // Both names pass through the same label conversion before the comparison ignoring case, so
    // they are cut and converted alike.
    std::wstring wanted = NarrowToLabel(record.settings.name, kMachineNameLength);
    // The first match wins. The break below leaves only the innermost loop; the two outer ones
    // stop through their test of companion.
    for (uint32_t c = m_store.GetChildItem(Workplace()); c != kTreeItemNone && companion == kTreeItemNone;
         c = m_store.GetNextSiblingItem(c)) {
      // The busy flag is masked out, so a computer in use is still searched; all its other flags
      // must match exactly.
      if ((m_store.GetItemFlags(c) & ~kBusy) != kComputerItem) continue;
      for (uint32_t port = m_store.GetChildItem(c); port != kTreeItemNone && companion == kTreeItemNone;
           port = m_store.GetNextSiblingItem(port))
        for (uint32_t m = m_store.GetChildItem(port); m != kTreeItemNone; m = m_store.GetNextSiblingItem(m)) {
          DeviceRecord other;
          if ((m_store.GetItemFlags(m) & kDevice) && GetDeviceRecord(m, other, nullptr, nullptr, true) &&
              EqualNoCase(NarrowToLabel(other.settings.name, kMachineNameLength), wanted)) {
            companion = m;
            break;
          }
        }
    }
  }
  if (companion == kTreeItemNone) return kTreeItemNone;
  if (f & kPart) {
    // The position is the asked part's own, whatever the right pane shows.
    unsigned bank, group, number;
    if (!GetPartPosition(item, &bank, &group, &number) || number == 0) return kTreeItemNone;
    companion = FindPart(companion, bank, group, number);
  } else if (f & kMeasureList) {
    companion = FindMeasureList(companion);
  }
  // Also catches a part or list that the companion machine lacks. One that is busy or not current
  // counts as none, because its data is no sound basis for a comparison.
  if (companion == kTreeItemNone || (m_store.GetItemFlags(companion) & (kNotCurrent | kBusy)))
    return kTreeItemNone;
  m_windows->ShowStatus(Text(onPort ? kCompanionInPool : kCompanionOnPort));
  return companion;
}

// The marks come from the record passed in, not from the tree, so a caller that has changed them
// must pass the changed record.
void CWorkspaceModel::RefreshOverlays(uint32_t machine, const DeviceRecord& record) {
  // Post-order over the machine's subtree: a node shows a difference when
  // any part below it is marked.
  std::function<bool(uint32_t, uint32_t)> walk = [&](uint32_t node, uint32_t key) -> bool {
    uint32_t f = m_store.GetItemFlags(node);
    bool marked = false;
    if (f & kPart) {
      uint32_t size;
      const uint8_t* p = m_store.Payload(node, &size);
      // The walk starts with kGroupKeys as key, meaning no group yet; a part reached without a
      // valid group key stays unmarked.
      if (p && size == sizeof(PartRecord) && key < kGroupKeys) {
        // The stored index counts from 0 and the mark bits from part number 1: index 4 is part 5
        // and tests bit 5.
        unsigned number = reinterpret_cast<const PartRecord*>(p)->index + 1u;
        marked = (record.marks[key] >> (number % 32)) & 1;
      }
    } else {
      uint32_t size;
      const uint8_t* p = m_store.Payload(node, &size);
      // The group's payload is its key. It overwrites this call's own copy, so it reaches the
      // parts below but not the neighbouring groups.
      if ((f & kGroup) && p && size == 4) std::memcpy(&key, p, 4);
      // The |= has no short circuit: every child is walked even after a difference is found,
      // otherwise later children would keep stale overlays.
      for (uint32_t c = m_store.GetChildItem(node); c != kTreeItemNone; c = m_store.GetNextSiblingItem(c))
        marked |= walk(c, key);
    }
    // A difference takes precedence over the not-current overlay. Nodes of other kinds only pass
    // the result up.
    if (f & (kPart | kGroup | kDevice))
      SetOverlay(node, marked ? kOverlayDiffers : (f & (kNotCurrent | kBusy)) ? kOverlayNotCurrent : 0);
    return marked;
  };
  walk(machine, kGroupKeys);
}

// Compares whole machines, whichever item inside one is given. True means that a comparison took
// place, not that a difference was found; presets and machines without a usable companion give
// false.
bool CWorkspaceModel::CompareWithCompanion(uint32_t item) {
  uint32_t machine = GetDeviceOfItem(item);
  DeviceRecord mine;
  uint32_t myFlags;
  if (machine == kTreeItemNone || !GetDeviceRecord(machine, mine, &myFlags, nullptr, true) ||
      (myFlags & kPreset))
    return false;
  uint32_t other = FindCompanion(machine);
  DeviceRecord theirs;
  uint32_t theirFlags;
  if (other == kTreeItemNone || !GetDeviceRecord(other, theirs, &theirFlags, nullptr, true) ||
      (theirFlags & (kPreset | kNotCurrent | kBusy)))
    return false;
  // Copies from before the comparison, so that the write-back below can tell whether any mark
  // changed.
  DeviceRecord oldMine = mine, oldTheirs = theirs;
  for (unsigned key = 0; key < kGroupKeys; ++key)
    for (unsigned number = 1; number <= kPartsPerGroup; ++number) {
      PartRecord a, b;
      // The key holds the bank above its two lowest bits and the group in them: key 6 is bank 1,
      // group 2.
      uint32_t pa = FindPart(machine, key >> 2, key & 3, number, &a);
      uint32_t pb = FindPart(other, key >> 2, key & 3, number, &b);
      // A part that is missing on either side leaves its earlier mark as it was on both.
      if (pa == kTreeItemNone || pb == kTreeItemNone) continue;
      uint32_t bit = 1u << number;
      if (Differ(a, b)) {
        mine.marks[key] |= bit;
        theirs.marks[key] |= bit;
      } else {
        mine.marks[key] &= ~bit;
        theirs.marks[key] &= ~bit;
      }
    }
  // One busy or outdated part is enough for false; a machine without any parts gives true.
  auto allCurrent = [&](uint32_t m) {
    for (uint32_t h = m_store.Tree().GetNextItem(kTreeItemNone, m); h != kTreeItemNone;
         h = m_store.Tree().GetNextItem(h, m))
      if ((m_store.GetItemFlags(h) & kPart) && (m_store.GetItemFlags(h) & (kNotCurrent | kBusy)))
        return false;
    return true;
  };
  bool allMine = allCurrent(machine), allTheirs = allCurrent(other);
  struct Side {
    uint32_t item;
    DeviceRecord& record;
    const DeviceRecord& old;
    bool allCurrent;
  } sides[] = {{machine, mine, oldMine, allMine}, {other, theirs, oldTheirs, allTheirs}};
  for (Side& s : sides) {
    if (std::memcmp(s.record.marks, s.old.marks, sizeof(s.record.marks)) != 0) {
      uint8_t* p = m_store.Payload(s.item);
      // Only the marks go back into the payload; the rest of the local record is not written.
      if (p) std::memcpy(p + offsetof(DeviceRecord, marks), s.record.marks, sizeof(s.record.marks));
      if (TypeOf(m_store.GetItemFlags(s.item)) == kComputers) m_windows->DirectoryChanged(s.item);
    }
    if (s.allCurrent) ChangeFlags(s.item, kMayCopy, 0, true);
    // Runs even when no mark changed, since the overlays also show the not-current and busy flags.
    RefreshOverlays(s.item, s.record);
  }
  return true;
}

// Clears the marks of each machine at or below the item, except those on the COM ports, whose
// marks stay.
void CWorkspaceModel::MarkUnchanged(uint32_t item) {
  std::vector<uint32_t> machines;
  // The item itself is added here, the machines below it by the loop; the list is complete before
  // any overlay is touched.
  if (m_store.GetItemFlags(item) & kDevice) machines.push_back(item);
  for (uint32_t h = m_store.Tree().GetNextItem(kTreeItemNone, item); h != kTreeItemNone;
       h = m_store.Tree().GetNextItem(h, item))
    if (m_store.GetItemFlags(h) & kDevice) machines.push_back(h);
  for (uint32_t m : machines) {
    uint32_t f = m_store.GetItemFlags(m), size;
    uint8_t* p = m_store.Payload(m, &size);
    if (TypeOf(f) == kComputers || !p || size != sizeof(DeviceRecord)) continue;
    auto* r = reinterpret_cast<DeviceRecord*>(p);
    std::memset(r->marks, 0, sizeof(r->marks));
    RefreshOverlays(m, *r);
  }
}

// Applies the same filter as MarkUnchanged, so it is false for an item right after that call. It
// looks at the item and below, never at the machine above a part.
bool CWorkspaceModel::HasDifferenceMarks(uint32_t item) const {
  auto marked = [&](uint32_t m) {
    uint32_t size = 0;
    const uint8_t* p = m_store.Payload(m, &size);
    const uint32_t f = m_store.GetItemFlags(m);
    if (!(f & kDevice) || TypeOf(f) == kComputers || !p || size != sizeof(DeviceRecord)) return false;
    const auto* r = reinterpret_cast<const DeviceRecord*>(p);
    for (uint32_t bits : r->marks)
      if (bits) return true;
    return false;
  };
  if (marked(item)) return true;
  for (uint32_t h = m_store.Tree().GetNextItem(kTreeItemNone, item); h != kTreeItemNone;
       h = m_store.Tree().GetNextItem(h, item))
    if (marked(h)) return true;
  return false;
}
