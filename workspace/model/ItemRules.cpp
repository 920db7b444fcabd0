// The rules of the data model for moving, dropping, ordering and naming
// items, and the small accessors of a machine that go with them.
#include <cstring>
#include <cwctype>

#include "workspace/model/WorkspaceModel.h"

using namespace itemflags;

namespace {
constexpr uint32_t kPartOrPartFolder = kPart | kPartFolder;
constexpr uint32_t kDeviceOrDeviceFolder = kDevice | kDeviceFolder;
constexpr unsigned kGroupCapacity = 31;
constexpr int kRefused = 0, kMove = 1, kCopy = 2, kApply = 4, kOverwrite = 5;

// Characters are compared in lower case; when one text is the start of the other, the shorter
// comes first, so "Part" sorts before "part 2".
int CompareNoCase(const std::wstring& a, const std::wstring& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    wint_t x = std::towlower(a[i]), y = std::towlower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// -1 when only a has the property, 1 when only b has it.
int FirstWith(bool a, bool b) {
  return a == b ? 0 : a ? -1 : 1;
}

bool IsMaterialOrGas(uint32_t flags) {
  return (flags & kMaterial) || TypeOf(flags) == kGasList;
}
}  // namespace

bool CWorkspaceModel::GetDeviceAddress(uint32_t item, uint8_t address[3]) const {
  DeviceRecord r;
  if (!GetDeviceRecord(GetDeviceOfItem(item), r, nullptr, nullptr, true)) return false;
  std::memcpy(address, r.settings.address, 3);
  return true;
}

bool CWorkspaceModel::GetDeviceName(uint32_t item, char name[kMachineNameLength]) const {
  DeviceRecord r;
  if (!GetDeviceRecord(GetDeviceOfItem(item), r, nullptr, nullptr, true)) return false;
  std::memcpy(name, r.settings.name, kMachineNameLength);
  return true;
}

uint32_t CWorkspaceModel::AddPartToPool(const WeldDataRecord& record) {
  uint32_t top = FindRoot(kPartPool);
  if (top == kTreeItemNone) return kTreeItemNone;
  PartRecord part{};
  part.record = record;
  // 0x38000000 is kMayCut, kMayCopy and kUserOwned together; below a top item of type 10 the new
  // part gets 0x3800100A.
  uint32_t flags = TypeOf(Flags(top)) | 0x38000000 | kPart;
  uint32_t h = Insert(flags, &part, sizeof(part), top, kTreeInsertLast,
                      NarrowToLabel(reinterpret_cast<const char*>(record.bytes) + 176, 20), 11);
  if (h != kTreeItemNone) m_windows->SortChildren(top);
  return h;
}

// Gives the flags an item with flags f gets under a target with flags t. The type is replaced and
// kPreset dropped; bits outside the masks, such as kNotCurrent, stay. The bin also takes
// kUserOwned away but allows cutting and copying. A preset part 0x0080100E becomes 0x3800100A in
// the part pool and 0x18001001 in the bin.
uint32_t CWorkspaceModel::MovedFlags(uint32_t f, uint32_t t) {
  uint32_t type = TypeOf(t), kind = KindOf(f);
  if (type == kRecycleBin) return (f & ~0x2080000Fu) | 0x18000000 | kRecycleBin;
  uint32_t q = (f & ~0x0080000Fu) | type, p = q | 0x38000000;
  if (type == kPartPool) return kind == kPartFolder || kind == kPart || kind == kDevice ? p : q;
  if (type == kDevicePool) return kind == kPart || kind == kDevice || kind == kDeviceFolder ? p : q;
  return q;
}

// d holds the flags of the dragged item, while target is a tree handle.
int CWorkspaceModel::DropEffect(uint32_t d, uint32_t target) const {
  uint32_t t = Flags(target), type = TypeOf(t);
  if (!t || (t & kPreset) || type == 0 || type == kWorkplace) return kRefused;
  int e = TypeOf(d) == kRecycleBin ? kMove : kCopy;
  bool bothParts = (t & kPart) && (d & kPart);
  // Items with kTopItem or kFixed set are at least 0x40000000 as a number, so this comparison
  // keeps the material and gas top items from being applied to a part.
  bool applies = (t & kPart) && d < kTopItem && IsMaterialOrGas(d);
  switch (type) {
    case kRecycleBin:
      return (d & kMayCut) && TypeOf(d) != kRecycleBin ? kMove : kRefused;
    case kComputers:
      if (((t & kDevice) && (d & kDevice)) || bothParts) return kOverwrite;
      return applies && !(t & (kNotCurrent | kBusy)) ? kApply : kRefused;
    case kPartPool:
      if ((t & kPartFolder) && (d & kPartOrPartFolder)) return e;
      break;
    case kDevicePool:
      if ((t & kDeviceFolder) && (d & kDeviceOrDeviceFolder)) return e;
      // A group with 31 children does not return here and ends as kRefused below. A part dropped
      // on a part inside that group still overwrites, since it adds no child.
      if ((t & kGroup) && (d & kPart) && m_store.GetChildCount(target) < kGroupCapacity) return e;
      break;
    default:
      return kRefused;
  }
  if (bothParts) return kOverwrite;
  return applies ? kApply : kRefused;
}

int CWorkspaceModel::CompareItems(uint32_t a, uint32_t b) const {
  uint32_t fa = Flags(a), fb = Flags(b);
  // Higher type numbers come first, so computers (14) stand before gases (3) and the recycle bin
  // (1) comes last.
  if (TypeOf(fa) != TypeOf(fb)) return TypeOf(fa) > TypeOf(fb) ? -1 : 1;
  if (int r = FirstWith(fa & kPreset, fb & kPreset)) return r;
  if (int r = FirstWith(fa & kDeviceFolder, fb & kDeviceFolder)) return r;
  if (int r = FirstWith(fa & kPartFolder, fb & kPartFolder)) return r;
  if ((fa & kComPort) && (fb & kComPort)) {
    PortRecord pa, pb;
    uint32_t sa = sizeof(pa), sb = sizeof(pb);
    // The com values are compared as numbers, so 2 precedes 10, where text order would put 10
    // first. When a record cannot be read or both values match, the later rules decide.
    if (m_store.GetItemData(a, &pa, &sa) == 0 && m_store.GetItemData(b, &pb, &sb) == 0 && pa.com != pb.com)
      return pa.com < pb.com ? -1 : 1;
  }
  if ((fa & kDevice) && (fb & kDevice) && TypeOf(fa) == kComputers) {
    uint8_t x[3], y[3];
    if (GetDeviceAddress(a, x) && GetDeviceAddress(b, y)) {
      if (x[1] != y[1]) return x[1] < y[1] ? -1 : 1;
      // Only bit 0 of the third byte counts; machines equal in both tests go on to the label
      // comparison.
      if ((x[2] & 1) != (y[2] & 1)) return (x[2] & 1) < (y[2] & 1) ? -1 : 1;
    }
  }
  if (int r = FirstWith(fa & kPart, fb & kPart)) return r;
  if (int r = FirstWith(fa & kMeasureList, fb & kMeasureList)) return r;
  return CompareNoCase(Label(a), Label(b));
}

bool CWorkspaceModel::CheckNewName(uint32_t item, const std::wstring& name, uint32_t* clash) const {
  uint32_t f = Flags(item), parent = m_store.GetParentItem(item);
  // A gas name must be unique in the whole tree below the gas root, not just among siblings. The
  // item itself is skipped, so it can keep its name or change only its case.
  if (TypeOf(f) == kGasList) {
    uint32_t top = FindRoot(kGasList);
    for (uint32_t h = m_store.Tree().GetNextItem(kTreeItemNone, top); h != kTreeItemNone;
         h = m_store.Tree().GetNextItem(h, top))
      if (h != item && EqualNoCase(Label(h), name)) {
        if (clash) *clash = h;
        return false;
      }
    return true;
  }
  // Parts in one group may share a name, so nothing is compared and clash stays as it was.
  if ((f & kPart) && (Flags(parent) & kGroup)) return true;
  return IsNameFree(parent, item, name, clash);
}
