// Copying and moving items of the workspace tree with everything below
// them, as a drop does: what a drop would do, the copy of a subtree, a move
// (the copy, then the source deleted), and the question when a copy meets
// an item of the same name.
#include <winsock2.h>

#include <commctrl.h>

#include <cstring>
#include <vector>

#include "foundation/logfile/LogFile.h"
#include "foundation/status/StatusTexts.h"
#include "resources/ids/filecommands.h"
#include "resources/ids/treedrag.h"
#include "welddata/record/RecordOps.h"
#include "workspace/container/NameClashDialog.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/MachineItems.h"
#include "workspace/model/MachineImage.h"
#include "workspace/model/PartSlots.h"

using namespace itemflags;

namespace {
constexpr int kNoEffect = 0, kMoveEffect = 1, kCopyEffect = 2, kCopyOrMoveEffect = 3, kApplyEffect = 4,
              kReplaceEffect = 5;
constexpr size_t kFirstTextLine = 176, kTextLineLength = 20;
constexpr size_t kMaterialUndo = 32;
constexpr uint32_t kPartsInGroup = 31;
constexpr int kPartImage = 11;  // the tree image of a part at rest
// The longest name the question shows.
constexpr size_t kClashNameLength = 49;
}  // namespace

bool CWorkspaceContainer::MayDrag(uint32_t item) {
  if (RefuseReadOnly()) return false;
  uint32_t flags = m_model.Flags(item);
  if (flags & kMayCopy) return true;
  // A port's machine or part is dragged only once it is read completely.
  if (TypeOf(flags) == kComputers && (flags & (kDevice | kPart))) FlashStatusBarError(0, IDS_DRAG_NOT_LOADED);
  return false;
}

int CWorkspaceContainer::QueryDrop(uint32_t source, uint32_t target, bool ctrl) const {
  const uint32_t flags = m_model.Flags(source), targetFlags = m_model.Flags(target);
  if (ReadOnly() || !flags) return kNoEffect;
  int effect = m_model.DropEffect(flags, target);
  const uint32_t parent = m_model.Store().GetParentItem(source);
  // Within one pool a drop moves; Ctrl, or a machine or group on either
  // side, makes it a copy.
  if (effect == kCopyEffect && TypeOf(flags) == TypeOf(targetFlags) && target != parent &&
      !(m_model.Flags(parent) & (kDevice | kGroup)) && !(targetFlags & (kDevice | kGroup)) && !ctrl)
    effect = kMoveEffect;
  // Nothing moves or is copied into itself: a copy would go on copying
  // itself without end.
  if (effect == kMoveEffect || effect == kCopyEffect || effect == kCopyOrMoveEffect)
    for (uint32_t at = target; at != kTreeItemNone; at = m_model.Store().GetParentItem(at))
      if (at == source) return kNoEffect;
  return effect;
}

bool CWorkspaceContainer::DropItem(uint32_t source, uint32_t target, bool ctrl) {
  // Released where it started: no drop.
  const int effect = source == target ? kNoEffect : QueryDrop(source, target, ctrl);
  bool done = false;
  const bool move = effect == kMoveEffect || (effect == kCopyOrMoveEffect && !ctrl);
  // A moved item leaves its pool: asked before it is gone.
  bool sourceKept = false;
  if (move) {
    uint32_t bin = m_model.FindRoot(kRecycleBin);
    bool intoBin = false;
    for (uint32_t at = target; at != kTreeItemNone; at = m_model.Store().GetParentItem(at))
      intoBin |= at == bin;
    if (target == bin) {
      // Into the bin as Delete does it.
      done = ConfirmDelete(source, 0) && MoveToRecycleBin(source);
    } else if (!intoBin || ConfirmDelete(source, 0)) {
      sourceKept = InKeptPool(source);
      done = MoveSubtree(target, source);
    }
  } else if (effect == kCopyEffect || effect == kCopyOrMoveEffect) {
    bool replaced = false;
    done = CopyDropped(target, source, replaced) != kTreeItemNone || replaced;
  } else if (effect == kReplaceEffect) {
    if (!RefuseReadOnly()) {
      const std::wstring targetPath = m_model.GetItemText(target), sourcePath = m_model.GetItemText(source);
      done = CopyOntoItem(target, source, true, false, false);
      if (done && m_setup.log) m_setup.log->Log(L"MSG", 64273, targetPath.c_str(), sourcePath.c_str());
    }
  } else if (effect == kApplyEffect) {
    done = ApplyEntry(target, source);
  } else {
    ::MessageBeep(MB_OK);
  }
  // A copy tells of its own pool, and so does the bin of what it takes;
  // what a move leaves, a replaced item and an applied entry are told here.
  if (done && (sourceKept || ((effect == kReplaceEffect || effect == kApplyEffect) && InKeptPool(target))))
    FlashStatusBarError(0, IDS_POOL_KEPT_UNSAVED);
  UpdateRecycleBinImage();
  if (m_tree.m_hWnd) m_tree.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  return done;
}

uint32_t CWorkspaceContainer::CopyMachine(uint32_t source, uint32_t parent, uint32_t flags, uint32_t after) {
  std::vector<uint8_t> image(machineimage::kSize, 0);
  // A machine, or a part of it, still to be read gives no image.
  if (!BuildDeviceImage(m_model, source, image.data())) return kTreeItemNone;
  const uint32_t made =
      UpdateDeviceFromImage(m_model, image.data(), parent, TypeOf(flags), flags & ~(kNotCurrent | kBusy),
                            flags & (kUserOwned | kMayCopy), 0, 0, after);
  if (made == kTreeItemNone) return made;
  // The image holds no lists: the source's come along.
  for (auto find : {&CWorkspaceModel::FindAlarmList, &CWorkspaceModel::FindMeasureList}) {
    uint32_t size = 0;
    const uint32_t from = (m_model.*find)(source), to = (m_model.*find)(made);
    const uint8_t* payload = from == kTreeItemNone ? nullptr : m_model.Store().Payload(from, &size);
    if (!payload || to == kTreeItemNone) continue;
    std::vector<uint8_t> list(payload, payload + size);
    if (find == &CWorkspaceModel::FindAlarmList)
      m_model.AppendAlarms(to, list.data(), list.size());
    else
      m_model.AppendMeasures(to, list.data(), list.size());
  }
  return made;
}

uint32_t CWorkspaceContainer::CopyItemTree(uint32_t source, uint32_t target) {
  const uint32_t flags = m_model.Flags(source), targetFlags = m_model.Flags(target);
  uint32_t size = 0;
  const uint8_t* payload = m_model.Store().Payload(source, &size);
  // An item still to be read has nothing to copy yet.
  if (!flags || (flags & kNotCurrent)) return kTreeItemNone;
  // A transfer runs for the source, not for its copy: the copy carries no
  // busy mark that no transfer result would ever clear (the drop's commit of
  // an edited part of a port starts sending that part).
  const uint32_t moved = CWorkspaceModel::MovedFlags(flags, targetFlags) & ~kBusy;
  if (KindOf(flags) == kDevice) return CopyMachine(source, target, moved, kTreeInsertLast);

  std::vector<uint8_t> bytes(payload, payload + (payload ? size : 0));
  // Run-time handles (undo buffers) stay with the source.
  if ((flags & (kDevice | kPart)) && bytes.size() >= 4) std::memset(bytes.data(), 0, 4);
  if ((flags & kMaterial) && bytes.size() >= kMaterialUndo + 4)
    std::memset(bytes.data() + kMaterialUndo, 0, 4);
  uint32_t parent = target;
  // Without groups shown, a part dropped on a machine goes into its first
  // group with room.
  if (!m_setup.useGroups && KindOf(flags) == kPart && KindOf(targetFlags) == kDevice) {
    for (uint32_t g : m_model.Children(target)) {
      if (KindOf(m_model.Flags(g)) == kGroup && m_model.Store().GetDescendantCount(g) < kPartsInGroup) {
        parent = g;
        break;
      }
    }
  }
  const ItemLook* look = m_model.Look(source);
  const std::wstring label = look ? look->label : L"";
  // A busy source shows its transfer's image; a part at rest shows the part image.
  const int image = (flags & kBusy) && KindOf(flags) == kPart ? kPartImage : look ? look->image : 0;
  if (KindOf(flags) != kPart || bytes.size() != sizeof(PartRecord)) {
    const uint32_t made = m_model.Insert(moved, bytes.empty() ? nullptr : bytes.data(),
                                         uint32_t(bytes.size()), parent, kTreeInsertLast, label, image);
    if (made == kTreeItemNone) return made;
    // Everything below comes along, or the copy goes again.
    for (uint32_t c : m_model.Children(source)) {
      if (CopyItemTree(c, made) == kTreeItemNone) {
        m_model.Delete(made);
        return kTreeItemNone;
      }
    }
    return made;
  }
  PartRecord record{};
  std::memcpy(&record, bytes.data(), sizeof(record));
  const uint32_t after = NextFreePartSlot(m_model, parent, parent, &record);
  const uint32_t made = m_model.Insert(moved, &record, sizeof(record), parent, after, label, image);
  if (made == kTreeItemNone) return made;
  unsigned bank = 0, group = 0, number = 0;
  if (m_model.GetPartPosition(made, &bank, &group, &number) && number > 0) {
    // In its group the part carries its new number, and its text lines say where it is.
    const std::wstring name =
        NarrowToLabel(reinterpret_cast<const char*>(record.record.bytes + kFirstTextLine), kTextLineLength);
    m_model.SetLabel(made, m_model.FormatPartLabel(name, number, group, bank));
    uint8_t before[sizeof(record.record.bytes)];
    std::memcpy(before, record.record.bytes, sizeof(before));
    BuildTextLines(record.record.bytes, int(bank), int(group), int(number), m_setup.useGroups);
    // The rebuilt lines are the copy's first undo step.
    record.undo = RecordUndoStep(made, 0, before, record.record.bytes);
    StorePartRecord(made, record, moved);
  } else if (KindOf(m_model.Flags(parent)) != kGroup) {
    // Outside a group a part is labelled with its name alone.
    m_model.SetLabel(made, NarrowToLabel(reinterpret_cast<const char*>(record.record.bytes + kFirstTextLine),
                                         kTextLineLength));
  }
  return made;
}

uint32_t CWorkspaceContainer::CopySubtree(uint32_t target, uint32_t source) {
  bool replaced = false;
  return CopyDropped(target, source, replaced);
}

uint32_t CWorkspaceContainer::CopyDropped(uint32_t target, uint32_t source, bool& replaced) {
  replaced = false;
  if (RefuseReadOnly()) return kTreeItemNone;
  CommitView();
  const std::wstring targetPath = m_model.GetItemText(target), sourcePath = m_model.GetItemText(source);
  const uint32_t made = CopyItemTree(source, target);
  if (made == kTreeItemNone) {
    ::MessageBeep(MB_ICONEXCLAMATION);
    return made;
  }
  const uint32_t parent = m_model.Store().GetParentItem(made);
  int outcome = 1;
  if (TypeOf(m_model.Flags(target)) != kRecycleBin) {
    // A copy beside its source must be renamed; elsewhere the user is asked.
    outcome = target == m_model.Store().GetParentItem(source) ? 2 : ResolveNameClash(made, &replaced);
    if (outcome == 0) return kTreeItemNone;
    if (m_setup.log) m_setup.log->Log(L"MSG", 64274, sourcePath.c_str(), targetPath.c_str());
    if (outcome == 2 && m_setup.log) m_setup.log->Log(L"WRN", 64290, sourcePath.c_str());
    // A machine or part kept as it is meets its companion once the drop is over.
    if (outcome == 1 && (m_model.Flags(made) & (kDevice | kPart))) PostMessage(kCompareMessage, 0, (LPARAM)made);
  }
  // A part without groups shown lands in a hidden group: its rows hang
  // under the machine.
  HTREEITEM parentRow = TreeItemOf(parent);
  if (!parentRow) parentRow = TreeItemOf(m_model.Store().GetParentItem(parent));
  InsertTreeItems(made, parentRow);
  SortChildren(parent);
  if (outcome == 2) PostMessage(kReopenEditorMessage, 0, (LPARAM)made);
  NoteKeptPool(made);
  ScheduleFolderRefresh();
  return made;
}

bool CWorkspaceContainer::MoveSubtree(uint32_t target, uint32_t source) {
  bool replaced = false;
  const std::wstring path = m_model.GetItemText(source);
  const uint32_t made = CopyDropped(target, source, replaced);
  // The source goes once it lives on in the copy, or in the item the copy
  // replaced.
  if (made == kTreeItemNone && !replaced) return false;
  if (!(m_model.Flags(source) & kMayCut)) return made != kTreeItemNone;
  DeleteItem(source);
  if (m_setup.log) m_setup.log->Log(L"MSG", 64272, path.c_str());
  return true;
}

int CWorkspaceContainer::ResolveNameClash(uint32_t made, bool* replaced) {
  if (replaced) *replaced = false;
  std::wstring name;
  if (!m_model.GetItemName(made, name)) name = m_model.Label(made);
  uint32_t clash = kTreeItemNone;
  if (m_model.CheckNewName(made, name, &clash) || clash == kTreeItemNone) return 1;
  // The caret on the copy moves to the item that had the name.
  HTREEITEM caret = m_tree.m_hWnd ? m_tree.GetSelectedItem() : nullptr;
  const bool copySelected = caret && caret == TreeItemOf(made);
  if (name.size() > kClashNameLength) name.resize(kClashNameLength);
  for (;;) {
    CNameClashDialog question(name, AfxGetMainWnd());
    const INT_PTR answer = question.DoModal();
    if (answer == CNameClashDialog::kRename) return 2;
    if (answer == CNameClashDialog::kCancel) {
      DeleteItem(made);
      if (copySelected) SelectItem(clash);
      return 0;
    }
    if (answer != CNameClashDialog::kReplace) return 1;
    // Both paths read the same: same name, same parent.
    const std::wstring clashPath = m_model.GetItemText(clash), madePath = m_model.GetItemText(made);
    // A replace that cannot be carried out asks again.
    if (!CopyOntoItem(clash, made, true, true, false)) continue;
    if (m_setup.log) m_setup.log->Log(L"MSG", 64273, clashPath.c_str(), madePath.c_str());
    if (replaced) *replaced = true;
    if (copySelected && m_model.Flags(clash)) SelectItem(clash);
    return 0;
  }
}
