/*
 * Keeps the workspace tree in two layers: the store holds flags and payload bytes, while maps
 * keyed by item handle hold the label and pictures and, for machines, pieces of the image they
 * came from. Insert and Delete keep these maps in step with the store, and changes of look are
 * reported to the windows. The record getters read the stored payload and then lay over it what a
 * window currently shows for the same item, so callers see edits that are not stored yet.
 */
#include "workspace/model/WorkspaceModel.h"

#include <cstdio>
#include <cstring>
#include <cwctype>

#include "welddata/record/RecordOps.h"
#include "welddata/texts/WeldTexts.h"
#include "workspace/model/ListBlocks.h"
#include "workspace/model/MachineImage.h"
#include "workspace/model/WorkspaceTexts.h"

using namespace itemflags;

namespace {
// The text is itself the format string, so it may hold one conversion for an unsigned value; a
// second would read an argument that was not passed.
std::wstring Format1(const std::wstring& format, unsigned value) {
  wchar_t buf[128];
  std::swprintf(buf, 128, format.c_str(), value);
  return buf;
}
}  // namespace

std::wstring NarrowToLabel(const char* text, size_t length) { return DeviceStringToText(text, length); }

// Fills a fixed-width field: padded with blanks, cut at length and without a terminating null. A
// five-letter name in an 8-byte field is followed by three blanks.
void LabelToNarrow(const std::wstring& label, char* out, size_t length) {
  std::string narrow = WeldTexts().ToAnsi(label);
  std::memset(out, ' ', length);
  std::memcpy(out, narrow.data(), narrow.size() < length ? narrow.size() : length);
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// Without a windows object the model talks to its own m_noWindows, so the calls below need no null
// check.
CWorkspaceModel::CWorkspaceModel(IWorkspaceWindows* windows, std::function<std::wstring(unsigned)> texts)
    : m_windows(windows ? windows : &m_noWindows), m_texts(std::move(texts)) {}

// Deleting from the root runs OnDelete, which calls the windows object to release payloads; that
// object must therefore outlive the model.
CWorkspaceModel::~CWorkspaceModel() {
  uint32_t root = m_store.GetRootItem();
  if (root != kTreeItemNone) m_store.DeleteItem(root, OnDelete, reinterpret_cast<uintptr_t>(this));
}

std::wstring CWorkspaceModel::Text(unsigned id) const {
  std::wstring t;
  if (m_texts) t = m_texts(id);
  if (t.empty()) t = WeldText(id);
  if (t.empty()) t = BuiltinWorkspaceText(id);
  return t;
}

void CWorkspaceModel::BuildFixedShape() {
  uint32_t workplace = Insert(kWorkplaceItem, nullptr, 0, kTreeInsertRoot, kTreeInsertLast, Text(64040), 21);
  const struct {
    uint32_t flags;
    unsigned label;
    int image;
  } tops[] = {{kSurveillanceTop, 64074, 66}, {kActivityTop, 64075, 28}, {kDevicePoolTop, 64056, 12},
              {kPartPoolTop, 64041, 12},     {kMaterialTop, 64051, 23}, {kGasTop, 64050, 19},
              {kRecycleTop, 64045, 64}};
  for (const auto& t : tops) Insert(t.flags, nullptr, 0, workplace, kTreeInsertLast, Text(t.label), t.image);
}

uint32_t CWorkspaceModel::Insert(uint32_t flags, const void* payload, uint32_t size, uint32_t parent,
                                 uint32_t after, const std::wstring& label, int image) {
  uint32_t h = m_store.InsertItem(flags, size, payload, parent, after);
  if (h != kTreeItemNone) m_looks[h] = ItemLook{label, image, 0};
  return h;
}

void CWorkspaceModel::OnDelete(uintptr_t context, uint32_t handle, uint32_t flags, void* payload) {
  auto* self = reinterpret_cast<CWorkspaceModel*>(context);
  self->m_windows->ReleasePayload(handle, flags, payload);
}

bool CWorkspaceModel::Delete(uint32_t item) {
  // Collected before the deletion, because the subtree can no longer be walked afterwards.
  std::vector<uint32_t> gone{item};
  for (uint32_t h = m_store.Tree().GetNextItem(kTreeItemNone, item); h != kTreeItemNone;
       h = m_store.Tree().GetNextItem(h, item))
    gone.push_back(h);
  bool ok = m_store.DeleteItem(item, OnDelete, reinterpret_cast<uintptr_t>(this));
  // Only handles that are really gone lose their entries, since items left by a failed deletion
  // still need their look. A held image left behind would pass to a later item with the same
  // handle.
  for (uint32_t h : gone)
    if (!m_store.Exists(h)) {
      m_looks.erase(h);
      m_held.erase(h);
    }
  return ok;
}

const CWorkspaceModel::HeldImage* CWorkspaceModel::Held(uint32_t machine) const {
  auto it = m_held.find(machine);
  return it == m_held.end() ? nullptr : &it->second;
}

// Copies the directory page of each group and everything from kIdent to the end of the image, so
// image must be kSize bytes long. An earlier held image of the machine is replaced.
void CWorkspaceModel::SetHeld(uint32_t machine, const uint8_t* image) {
  if (!m_store.Exists(machine) || !image) return;
  HeldImage& held = m_held[machine];
  held.directory.resize(machineimage::kDirectorySize);
  for (unsigned bank = 0; bank < kBanks; ++bank)
    for (unsigned page = 0; page < kGroupsPerBank; ++page)
      std::memcpy(held.directory.data() + bank * machineimage::kDirectoryBank + page * machineimage::kBlock,
                  image + machineimage::GroupOffset(bank, page), machineimage::kBlock);
  held.tail.assign(image + machineimage::kIdent, image + machineimage::kSize);
}

// Refreshes selected pages of an image already held; a machine without one is left alone. Bit bank
// * 4 + page selects a page, so bank 2, page 1 is bit 9, and the 64 bits cover all 16 banks.
// directory is laid out like the held copy, not like the image.
void CWorkspaceModel::SetHeldPages(uint32_t machine, const uint8_t* directory, uint64_t pages) {
  auto it = m_held.find(machine);
  if (it == m_held.end() || !directory) return;
  for (unsigned bank = 0; bank < kBanks; ++bank)
    for (unsigned page = 0; page < kGroupsPerBank; ++page) {
      if (!(pages >> (bank * kGroupsPerBank + page) & 1)) continue;
      const size_t at = bank * machineimage::kDirectoryBank + page * machineimage::kBlock;
      std::memcpy(it->second.directory.data() + at, directory + at, machineimage::kBlock);
    }
}

const ItemLook* CWorkspaceModel::Look(uint32_t item) const {
  auto it = m_looks.find(item);
  return it == m_looks.end() ? nullptr : &it->second;
}

std::wstring CWorkspaceModel::Label(uint32_t item) const {
  const ItemLook* l = Look(item);
  return l ? l->label : std::wstring();
}

void CWorkspaceModel::SetLabel(uint32_t item, const std::wstring& label) {
  // The check must come first: indexing m_looks with an unknown handle would create an entry for
  // an item that does not exist. SetImage and SetOverlay follow the same rule.
  if (!m_store.Exists(item)) return;
  m_looks[item].label = label;
  m_windows->ItemChanged(item);
}

void CWorkspaceModel::SetImage(uint32_t item, int image) {
  if (!m_store.Exists(item)) return;
  m_looks[item].image = image;
  m_windows->ItemChanged(item);
}

void CWorkspaceModel::SetOverlay(uint32_t item, int overlay) {
  if (!m_store.Exists(item)) return;
  m_looks[item].overlay = overlay;
  m_windows->ItemChanged(item);
}

bool CWorkspaceModel::ChangeFlags(uint32_t item, uint32_t set, uint32_t clear, bool quiet) {
  uint32_t old;
  if (m_store.GetItemFlags(item, &old) != 0) return false;
  // Clearing comes before setting, so a bit named in both masks ends up set. The window is asked
  // to reselect only if kNotCurrent or kBusy really changed.
  uint32_t flags = (old & ~clear) | set;
  m_store.SetItemFlags(item, flags);
  if (!quiet && ((old ^ flags) & (kNotCurrent | kBusy))) m_windows->Reselect(item);
  return true;
}

std::vector<uint32_t> CWorkspaceModel::Children(uint32_t item) const {
  std::vector<uint32_t> out;
  for (uint32_t c = m_store.GetChildItem(item); c != kTreeItemNone; c = m_store.GetNextSiblingItem(c))
    out.push_back(c);
  return out;
}

uint32_t CWorkspaceModel::FindRoot(uint32_t type) const {
  for (uint32_t c = m_store.GetChildItem(Workplace()); c != kTreeItemNone; c = m_store.GetNextSiblingItem(c))
    if (TypeOf(m_store.GetItemFlags(c)) == type) return c;
  return kTreeItemNone;
}

uint32_t CWorkspaceModel::GetDeviceOfItem(uint32_t item) const {
  for (uint32_t h = item; h != kTreeItemNone; h = m_store.GetParentItem(h))
    if (m_store.GetItemFlags(h) & kDevice) return h;
  return kTreeItemNone;
}

uint32_t CWorkspaceModel::FindAlarmList(uint32_t item) const {
  if (m_store.GetItemFlags(item) & kAlarmList) return item;
  for (uint32_t c = m_store.GetChildItem(item); c != kTreeItemNone; c = m_store.GetNextSiblingItem(c))
    if (m_store.GetItemFlags(c) & kAlarmList) return c;
  return kTreeItemNone;
}

uint32_t CWorkspaceModel::FindMeasureList(uint32_t item) const {
  if (m_store.GetItemFlags(item) & kMeasureList) return item;
  for (uint32_t c = m_store.GetChildItem(item); c != kTreeItemNone; c = m_store.GetNextSiblingItem(c))
    if (m_store.GetItemFlags(c) & kMeasureList) return c;
  return kTreeItemNone;
}

uint32_t CWorkspaceModel::FindDeviceByName(uint32_t folder, const char name[kMachineNameLength]) const {
  if (folder == 0) folder = FindRoot(kDevicePool);
  if (folder == kTreeItemNone) return kTreeItemNone;
  // Names are compared as converted text without regard to case, not as 30 raw bytes.
  std::wstring wanted = NarrowToLabel(name, kMachineNameLength);
  for (uint32_t c = m_store.GetChildItem(folder); c != kTreeItemNone; c = m_store.GetNextSiblingItem(c)) {
    uint32_t f = m_store.GetItemFlags(c);
    if (f & kDevice) {
      uint32_t size;
      const uint8_t* p = m_store.Payload(c, &size);
      if (size == sizeof(DeviceRecord) &&
          EqualNoCase(NarrowToLabel(reinterpret_cast<const DeviceRecord*>(p)->settings.name, kMachineNameLength),
                      wanted))
        return c;
    } else if (f & kDeviceFolder) {
      uint32_t found = FindDeviceByName(c, name);
      if (found != kTreeItemNone) return found;
    }
  }
  return kTreeItemNone;
}

bool CWorkspaceModel::GetDeviceRecord(uint32_t item, DeviceRecord& out, uint32_t* flags, bool* modified,
                                      bool raw) const {
  if (modified) *modified = false;
  uint32_t size = sizeof(DeviceRecord), f;
  if (m_store.GetItemData(item, &out, &size, &f) != 0 || size != sizeof(DeviceRecord) || !(f & kDevice))
    return false;
  if (flags) *flags = f;
  int kind;
  uint8_t shown[256];
  // Only the 256 settings bytes come from the window; undo, marks, parts and lines stay as stored.
  // modified has to be worked out before the copy, as afterwards both sides are equal.
  if (!raw && m_windows->ShownItem(&kind) == item && kind == kKindDeviceSettings && m_windows->ShownRecord(shown)) {
    if (modified) *modified = std::memcmp(&out.settings, shown, 256) != 0;
    std::memcpy(&out.settings, shown, 256);
  }
  return true;
}

bool CWorkspaceModel::GetPartRecord(uint32_t item, PartRecord& out, uint32_t* flags, bool* modified,
                                    bool raw) const {
  if (modified) *modified = false;
  uint32_t size = sizeof(PartRecord), f;
  if (m_store.GetItemData(item, &out, &size, &f) != 0 || size != sizeof(PartRecord) || !(f & kPart))
    return false;
  if (flags) *flags = f;
  int kind;
  uint8_t shown[256];
  // Kinds 0 to 10 are shown as part records. RecordsDiffer decides modified instead of a plain
  // compare, so differences it disregards do not count as an edit.
  if (!raw && m_windows->ShownItem(&kind) == item && kind >= 0 && kind < 11 && m_windows->ShownRecord(shown)) {
    if (modified) *modified = RecordsDiffer(shown, out.record.bytes);
    std::memcpy(out.record.bytes, shown, 256);
  }
  return true;
}

// The name comes from the label and the code from the first payload byte, or 0 for an empty
// payload. A shown entry replaces both, and there is no raw or modified here.
bool CWorkspaceModel::GetGasEntry(uint32_t item, GasEntry& out, uint32_t* flags) const {
  uint32_t f = m_store.GetItemFlags(item);
  if (TypeOf(f) != kGasList || f >= kTopItem) return false;
  uint32_t size;
  const uint8_t* p = m_store.Payload(item, &size);
  LabelToNarrow(Label(item), out.name, sizeof(out.name));
  out.code = size ? p[0] : 0;
  if (flags) *flags = f;
  int kind;
  GasEntry shown;
  if (m_windows->ShownItem(&kind) == item && m_windows->ShownGasEntry(shown)) out = shown;
  return true;
}

bool CWorkspaceModel::GetMaterialEntry(uint32_t item, MaterialDescriptor& out, uint32_t* flags, bool* modified,
                                       bool raw) const {
  if (modified) *modified = false;
  // The stored payload is four bytes longer than the descriptor; its size is checked with them,
  // but only the descriptor is handed out.
  uint8_t payload[sizeof(MaterialDescriptor) + 4];
  uint32_t size = sizeof(payload), f;
  if (m_store.GetItemData(item, payload, &size, &f) != 0 || size != sizeof(payload) || !(f & kMaterial))
    return false;
  std::memcpy(&out, payload, sizeof(out));
  if (flags) *flags = f;
  int kind;
  uint8_t shown[sizeof(MaterialDescriptor)];
  if (!raw && m_windows->ShownItem(&kind) == item && kind == kKindMaterial && m_windows->ShownMaterial(shown)) {
    if (modified) *modified = std::memcmp(&out, shown, sizeof(shown)) != 0;
    std::memcpy(&out, shown, sizeof(shown));
  }
  return true;
}

bool CWorkspaceModel::AppendAlarms(uint32_t item, const uint8_t* block, size_t size) {
  uint32_t list = FindAlarmList(item);
  if (list == kTreeItemNone) return false;
  uint32_t oldSize;
  const uint8_t* old = m_store.Payload(list, &oldSize);
  // The block is appended to a copy, so a block that is refused leaves the stored list as it was.
  // The flags are passed back unchanged because SetItemData takes them together with the payload.
  // AppendMeasures works the same way.
  std::vector<uint8_t> merged(old, old + oldSize);
  if (!AppendAlarmBlock(merged, block, size)) return false;
  return m_store.SetItemData(list, m_store.GetItemFlags(list), uint32_t(merged.size()), merged.data()) == 1;
}

bool CWorkspaceModel::AppendMeasures(uint32_t item, const uint8_t* block, size_t size) {
  uint32_t list = FindMeasureList(item);
  if (list == kTreeItemNone) return false;
  uint32_t oldSize;
  const uint8_t* old = m_store.Payload(list, &oldSize);
  std::vector<uint8_t> merged(old, old + oldSize);
  if (!AppendMeasureList(merged, block, size)) return false;
  return m_store.SetItemData(list, m_store.GetItemFlags(list), uint32_t(merged.size()), merged.data()) == 1;
}

// The list item stays in the tree with a payload of size 0, so the Find functions still find it
// and the next append starts from nothing.
void CWorkspaceModel::ClearList(uint32_t listItem) {
  uint32_t f;
  if (m_store.GetItemFlags(listItem, &f) != 0) return;
  static const uint8_t kNothing = 0;
  m_store.SetItemData(listItem, f, 0, &kNothing);  // an empty block keeps the flags
}

uint32_t CWorkspaceModel::NewFolder(uint32_t parent, const std::wstring& label) {
  // Keeps the parent's low 27 bits and replaces the top five with 0x38000000: a parent of
  // 0x90000100 gives 0x38000100.
  uint32_t flags = (m_store.GetItemFlags(parent) & 0x07FFFFFF) | 0x38000000;
  uint32_t h = Insert(flags, nullptr, 0, parent, kTreeInsertLast, label, 12);
  if (h != kTreeItemNone) m_windows->SortChildren(parent);
  return h;
}

// Looks at the labels of direct children only. excluded lets an item being renamed keep its own
// name, and clash receives the first other item that has it.
bool CWorkspaceModel::IsNameFree(uint32_t parent, uint32_t excluded, const std::wstring& name,
                                 uint32_t* clash) const {
  for (uint32_t c = m_store.GetChildItem(parent); c != kTreeItemNone; c = m_store.GetNextSiblingItem(c)) {
    if (c != excluded && EqualNoCase(Label(c), name)) {
      if (clash) *clash = c;
      return false;
    }
  }
  return true;
}

std::wstring CWorkspaceModel::FormatPartLabel(const std::wstring& name, unsigned part, unsigned group,
                                              unsigned bank) const {
  wchar_t buf[32];
  // Part 5 of group 2 in bank 1 is "05: " with groups in use; otherwise numbers run on through all
  // groups, and key 6 gives 6 * 31 + 5, "0191: ".
  if (m_useGroups)
    std::swprintf(buf, 32, L"%02u: ", part);
  else
    std::swprintf(buf, 32, L"%04u: ", (group + 4 * bank) * 31 + part);
  return buf + name;
}

std::wstring CWorkspaceModel::GroupLabel(unsigned bank, unsigned group) const {
  unsigned key = group + 4 * bank;
  if (m_useGroups) return Format1(Text(64048), key);
  // The range matches FormatPartLabel's running numbers: key 6 starts at 6 * 31 + 1 = 187 and ends
  // at 7 * 31 = 217.
  wchar_t tail[32];
  std::swprintf(tail, 32, L" - %04u", (key + 1) * 31);
  return Format1(Text(64239), key * 31 + 1) + tail;
}

std::wstring CWorkspaceModel::BankLabel(unsigned bank) const { return Format1(Text(64241), bank); }

// Works on c, a copy of b: each byte or bit that is not to count is taken over from a, and
// whatever still differs at the end is a real difference. Bytes 14 and 15 are compared first
// because the exemptions below depend on them.
bool CWorkspaceModel::RecordsDiffer(const uint8_t a[256], const uint8_t b[256]) {
  if (std::memcmp(a, b, 256) == 0) return false;
  if (a[14] != b[14] || a[15] != b[15]) return true;
  uint8_t c[256];
  std::memcpy(c, b, 256);
  // These exemptions hold only when byte 15 is 1: byte 17 for every kind, byte 25 for kinds up to
  // 2, byte 129 for kinds 3, 6 and 7. They stay in c for the final compare.
  if (b[15] == 1) {
    c[17] = a[17];
    int kind = a[14];
    if (kind <= 2) c[25] = a[25];
    if (kind == 3 || kind == 6 || kind == 7) c[129] = a[129];
    if (std::memcmp(a, c, 256) == 0) return false;
  }
  auto takeBits = [&](int at, uint8_t mask) { c[at] = uint8_t((c[at] & ~mask) | (a[at] & mask)); };
  // Bits 0 and 5 of byte 123 never count.
  takeBits(123, 0x21);
  // Bit 2 is disregarded only together with a differing bit 3: 0x08 against 0x04 passes as equal,
  // while 0x04 against 0x00 counts.
  if ((a[123] ^ c[123]) & 0x08) takeBits(123, 0x0C);
  // Byte 125 is disregarded only when bit 4 differs; with bit 4 equal on both sides, a change in
  // byte 125 counts.
  if ((a[123] ^ c[123]) & 0x10) {
    takeBits(123, 0x10);
    c[125] = a[125];
  }
  // Of byte 161 only bit 7 counts, and of byte 162 only the upper four bits.
  takeBits(161, 0x7F);
  takeBits(162, 0x0F);
  return std::memcmp(a, c, 256) != 0;
}
