// Lookups of the data model: computers, ports, machines, parts, names and
// the path texts that name an item from the top of the tree.
#include <cstring>

#include "workspace/model/WorkspaceModel.h"

using namespace itemflags;

namespace {
// The size must equal T exactly, so a payload of another size is refused rather than misread. out
// may be null to test only for presence and size, and is left alone on failure.
template <class T>
bool ReadPayload(const CTreeMgr& store, uint32_t item, T* out) {
  uint32_t size;
  const uint8_t* p = store.Payload(item, &size);
  if (!p || size != sizeof(T)) return false;
  if (out) std::memcpy(out, p, sizeof(T));
  return true;
}

const DeviceRecord* DevicePayload(const CTreeMgr& store, uint32_t item) {
  uint32_t size;
  const uint8_t* p = store.Payload(item, &size);
  return p && size == sizeof(DeviceRecord) ? reinterpret_cast<const DeviceRecord*>(p) : nullptr;
}
}  // namespace

// The whole flag word must match, so a computer item that also carries kBusy does not count here,
// while FindComputerItem and FindPortItem mask that bit first.
bool CWorkspaceModel::IsComputer(uint32_t item) const {
  return m_store.GetItemFlags(item) == kComputerItem;
}

// The scan ends at the first child that is not a computer, so computers must stand ahead of the
// workplace's other children to be found.
uint32_t CWorkspaceModel::FindComputerItem(uint32_t ipv4, uint16_t tcpPort) const {
  for (uint32_t c = m_store.GetChildItem(Workplace());
       c != kTreeItemNone && (m_store.GetItemFlags(c) & ~kBusy) == kComputerItem;
       c = m_store.GetNextSiblingItem(c)) {
    uint32_t size;
    const auto* r = reinterpret_cast<const ComputerRecord*>(m_store.Payload(c, &size));
    if (r && size == sizeof(ComputerRecord) && r->ipv4 == ipv4 && r->tcpPort == tcpPort) return c;
  }
  return kTreeItemNone;
}

uint32_t CWorkspaceModel::FindPortItem(uint32_t computer, uint32_t com) const {
  if ((m_store.GetItemFlags(computer) & ~kBusy) != kComputerItem) return kTreeItemNone;
  for (uint32_t c = m_store.GetChildItem(computer); c != kTreeItemNone; c = m_store.GetNextSiblingItem(c)) {
    PortRecord r;
    if ((m_store.GetItemFlags(c) & kComPort) && ReadPayload(m_store, c, &r) && r.com == com) return c;
  }
  return kTreeItemNone;
}

uint32_t CWorkspaceModel::FindPort(uint32_t ipv4, uint16_t tcpPort, uint32_t com) const {
  return FindPortItem(FindComputerItem(ipv4, tcpPort), com);
}

// Starts at the item itself and climbs. The first port met decides: if its payload has the wrong
// size the result is none, and no higher item is tried.
uint32_t CWorkspaceModel::GetPortOfItem(uint32_t item, PortRecord* record) const {
  for (uint32_t h = item; h != kTreeItemNone; h = m_store.GetParentItem(h))
    if (m_store.GetItemFlags(h) & kComPort) return ReadPayload(m_store, h, record) ? h : kTreeItemNone;
  return kTreeItemNone;
}

uint32_t CWorkspaceModel::GetComputerOfItem(uint32_t item, ComputerRecord* record) const {
  for (uint32_t h = item; h != kTreeItemNone; h = m_store.GetParentItem(h))
    if (IsComputer(h)) return ReadPayload(m_store, h, record) ? h : kTreeItemNone;
  return kTreeItemNone;
}

uint32_t CWorkspaceModel::FindPart(uint32_t machine, unsigned bank, unsigned group, unsigned part,
                                   PartRecord* record) const {
  // The key a group item stores as its payload: bank 2, group 3 gives 11.
  uint32_t key = group + 4 * bank;
  for (uint32_t g = m_store.GetChildItem(machine); g != kTreeItemNone; g = m_store.GetNextSiblingItem(g)) {
    uint32_t groupKey;
    if (!(m_store.GetItemFlags(g) & kGroup) || !ReadPayload(m_store, g, &groupKey) || groupKey != key)
      continue;
    for (uint32_t p = m_store.GetChildItem(g); p != kTreeItemNone; p = m_store.GetNextSiblingItem(p)) {
      PartRecord r;
      uint32_t f = m_store.GetItemFlags(p);
      // index counts from 0 and part from 1, so index 4 answers to part 5 and part 0 matches
      // nothing.
      if (!(f & kPart) || !ReadPayload(m_store, p, &r) || r.index + 1u != part) continue;
      // The first part with this number settles the search; when it is not current or is busy, no
      // later duplicate is tried.
      if (f & (kNotCurrent | kBusy)) return kTreeItemNone;
      if (record) *record = r;
      return p;
    }
    return kTreeItemNone;
  }
  return kTreeItemNone;
}

// A part outside a group still succeeds, with bank, group and number all 0. Inside one the number
// is at least 1, and key 11 splits into group 3 and bank 2.
bool CWorkspaceModel::GetPartPosition(uint32_t part, unsigned* bank, unsigned* group,
                                      unsigned* number) const {
  PartRecord r;
  if (!(m_store.GetItemFlags(part) & kPart) || !ReadPayload(m_store, part, &r)) return false;
  uint32_t parent = m_store.GetParentItem(part), key = 0;
  bool inGroup = (m_store.GetItemFlags(parent) & kGroup) && ReadPayload(m_store, parent, &key);
  if (!inGroup) key = 0;
  if (number) *number = inGroup ? r.index + 1u : 0;
  if (group) *group = key & 3;
  if (bank) *bank = key >> 2;
  return true;
}

// Depth first: a folder's contents are searched before its next sibling, and folder 0 means the
// device pool. The first machine with the address wins.
uint32_t CWorkspaceModel::FindDeviceByAddress(uint32_t folder, const uint8_t address[3]) const {
  if (folder == 0) folder = FindRoot(kDevicePool);
  if (folder == kTreeItemNone) return kTreeItemNone;
  for (uint32_t c = m_store.GetChildItem(folder); c != kTreeItemNone; c = m_store.GetNextSiblingItem(c)) {
    uint32_t f = m_store.GetItemFlags(c);
    if (f & kDevice) {
      const DeviceRecord* r = DevicePayload(m_store, c);
      if (r && std::memcmp(r->settings.address, address, 3) == 0) return c;
    } else if (f & kDeviceFolder) {
      uint32_t found = FindDeviceByAddress(c, address);
      if (found != kTreeItemNone) return found;
    }
  }
  return kTreeItemNone;
}

// Machines, parts and materials carry their name in the payload, folders and gases in the label.
// On false, for another kind of item or an unsuitable payload, the path functions below fall back
// to the label.
bool CWorkspaceModel::GetItemName(uint32_t item, std::wstring& name) const {
  uint32_t f = m_store.GetItemFlags(item), size;
  const uint8_t* p = m_store.Payload(item, &size);
  if (f & (kPartFolder | kDeviceFolder)) {
    name = Label(item);
  } else if (f & kDevice) {
    const DeviceRecord* r = DevicePayload(m_store, item);
    if (!r) return false;
    name = NarrowToLabel(r->settings.name, kMachineNameLength);
  } else if (f & kPart) {
    if (!p || size != sizeof(PartRecord)) return false;
    name = NarrowToLabel(reinterpret_cast<const char*>(p) + offsetof(PartRecord, record) + 176, 20);
  } else if (f & kMaterial) {
    if (!p || size < sizeof(MaterialDescriptor)) return false;
    name = NarrowToLabel(reinterpret_cast<const MaterialDescriptor*>(p)->name, 8);
  } else if (TypeOf(f) == kGasList && f < kTopItem) {
    name = Label(item);
  } else {
    return false;
  }
  return true;
}

std::wstring CWorkspaceModel::GetItemText(uint32_t item) const {
  std::wstring path;
  for (uint32_t h = item; h != kTreeItemNone && m_store.Exists(h); h = m_store.GetParentItem(h)) {
    std::wstring name;
    // The workplace gets an empty name, which ends the climb, so a path starts one level below it,
    // where FindItemByPath begins too.
    if (!GetItemName(h, name)) name = h == Workplace() ? std::wstring() : Label(h);
    if (name.empty()) break;
    path = path.empty() ? name : name + L"\\" + path;
  }
  if (path.find(L' ') != std::wstring::npos) path = L"\"" + path + L"\"";
  return path;
}

uint32_t CWorkspaceModel::FindItemByPath(const std::wstring& quoted) const {
  std::wstring path = quoted;
  if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
  if (path.empty() || Workplace() == kTreeItemNone) return kTreeItemNone;
  uint32_t level = m_store.GetChildItem(Workplace());
  size_t at = 0;
  for (;;) {
    // For Pool\M1 the first pass takes characters 0 to 3 and moves at to 5; the second finds no
    // separator and takes the rest.
    size_t end = path.find(L'\\', at);
    std::wstring step = path.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
    uint32_t match = kTreeItemNone;
    for (uint32_t c = level; c != kTreeItemNone; c = m_store.GetNextSiblingItem(c)) {
      std::wstring name;
      if (!GetItemName(c, name)) name = Label(c);
      // The first sibling with the name is followed for good; a later one of the same name is not
      // tried if the rest of the path fails.
      if (EqualNoCase(name, step)) {
        match = c;
        break;
      }
    }
    if (match == kTreeItemNone || end == std::wstring::npos) return match;
    level = m_store.GetChildItem(match);
    at = end + 1;
  }
}
