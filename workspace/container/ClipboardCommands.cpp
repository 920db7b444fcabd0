// Copy, cut and paste of machines and parts in the workspace tree through
// the system clipboard, on the focused item, with their enablers.
#include <winsock2.h>

#include <commctrl.h>

#include <cstring>
#include <vector>

#include "foundation/logfile/LogFile.h"
#include "foundation/status/StatusTexts.h"
#include "resources/ids/clipboard.h"
#include "resources/ids/frame.h"
#include "welddata/record/RecordOps.h"
#include "workspace/container/ClipboardData.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/ClipboardBlocks.h"
#include "workspace/model/MachineItems.h"
#include "workspace/model/PartSlots.h"

using namespace itemflags;

namespace {
// What a pool machine or pool part would do dropped on the target.
constexpr uint32_t kPoolMachine = kDevice | kDevicePool, kPoolPart = kPart | kPartPool;
constexpr int kCopyEffect = 2, kCopyEffectToo = 3, kReplaceEffect = 5;
constexpr int kPartImage = 11;
constexpr size_t kFirstTextLine = 176, kTextLineLength = 20;
// Kinds whose children are kept in order after a paste.
constexpr uint32_t kSortedKinds = kDeviceFolder | kDevice | kGroup | kPartFolder;

bool Pastes(int effect) {
  return effect == kCopyEffect || effect == kCopyEffectToo || effect == kReplaceEffect;
}

// Where an item like a pool item of poolFlags pasted on target goes: below
// the target, or in its place when it replaces it (it then takes the
// target's flags); false when it cannot be pasted there.
struct PastePlace {
  uint32_t parent = kTreeItemNone, flags = 0;
  bool replacing = false;
};
bool PlaceOfPaste(const CWorkspaceModel& model, uint32_t poolFlags, uint32_t target, PastePlace& place) {
  int effect = model.DropEffect(poolFlags, target);
  if (!Pastes(effect)) return false;
  place.replacing = effect == kReplaceEffect;
  place.flags =
      place.replacing ? model.Flags(target) : CWorkspaceModel::MovedFlags(poolFlags, model.Flags(target));
  place.parent = place.replacing ? model.Store().GetParentItem(target) : target;
  return true;
}

bool IsEditField(HWND window) {
  wchar_t name[16] = {};
  return window && ::GetClassNameW(window, name, 16) && _wcsicmp(name, L"Edit") == 0;
}
}  // namespace

bool CWorkspaceContainer::CanCopy() const {
  uint32_t item = m_tree.m_hWnd ? FocusedItem() : kTreeItemNone;
  uint32_t flags = m_model.Flags(item);
  return !ReadOnly() && item != kTreeItemNone && (flags & (kDevice | kPart)) &&
         (flags & (kMayCut | kMayCopy));
}

bool CWorkspaceContainer::CanCut() const {
  return CanCopy() && (m_model.Flags(FocusedItem()) & kMayCut);
}

bool CWorkspaceContainer::CanPaste() {
  uint32_t item = m_tree.m_hWnd ? FocusedItem() : kTreeItemNone;
  if (ReadOnly() || item == kTreeItemNone || !m_model.Flags(item)) return false;
  CClipboardSession clipboard(m_hWnd);
  if (!clipboard.IsOpen()) return false;
  const ClipboardFormats& formats = WorkspaceClipboardFormats();
  if (::IsClipboardFormatAvailable(formats.machine)) return Pastes(m_model.DropEffect(kPoolMachine, item));
  if (::IsClipboardFormatAvailable(formats.part)) return Pastes(m_model.DropEffect(kPoolPart, item));
  return false;
}

bool CWorkspaceContainer::OnEditCopy() {
  if (RefuseReadOnly()) return false;
  uint32_t item = FocusedItem();
  uint32_t flags = m_model.Flags(item);
  if (item == kTreeItemNone || !(flags & (kMayCut | kMayCopy))) return false;
  const ClipboardFormats& formats = WorkspaceClipboardFormats();
  if (KindOf(flags) == kDevice) {
    // The image holds the shown record's edits; a machine or part still to
    // be received gives none.
    std::vector<uint8_t> image(clipblock::kMachineSize);
    if (!BuildDeviceImage(m_model, item, image.data())) return false;
    CClipboardSession clipboard(m_hWnd);
    return clipboard.Put(formats.machine, image.data(), image.size(), true);
  }
  if (KindOf(flags) == kPart) {
    PartRecord part{};
    if (!m_model.GetPartRecord(item, part)) return false;
    CClipboardSession clipboard(m_hWnd);
    return clipboard.Put(formats.part, part.record.bytes, clipblock::kPartSize, false);
  }
  return false;
}

bool CWorkspaceContainer::OnEditCut() {
  if (RefuseReadOnly()) return false;
  uint32_t item = FocusedItem();
  if (!(m_model.Flags(item) & kMayCut) || !OnEditCopy()) return false;
  // The cut item waits in the recycle bin: a machine's lists, which the
  // clipboard does not carry, and an item that is never pasted survive.
  bool moved = MoveToRecycleBin(item);
  UpdateRecycleBinImage();
  return moved;
}

bool CWorkspaceContainer::OnEditPaste() {
  if (RefuseReadOnly()) return false;
  uint32_t target = FocusedItem();
  if (target == kTreeItemNone || !m_model.Flags(target)) return false;
  const ClipboardFormats& formats = WorkspaceClipboardFormats();
  std::vector<uint8_t> block;
  bool machine = false, part = false;
  {
    CClipboardSession clipboard(m_hWnd);
    if (!clipboard.IsOpen()) return false;
    machine = clipboard.Read(formats.machine, block);
    part = !machine && clipboard.Read(formats.part, block);
  }
  if (machine) return PasteMachine(target, block);
  if (part) return PastePart(target, block);
  return true;  // neither format: nothing changes
}

void CWorkspaceContainer::RefuseShortBlock(unsigned id, size_t got, size_t expected) {
  ::MessageBeep(MB_ICONEXCLAMATION);
  FlashStatusBarError(0, id, (unsigned long)got, (unsigned long)expected);
}

std::wstring CWorkspaceContainer::QuotedName(uint32_t item) const {
  std::wstring name;
  if (!m_model.GetItemName(item, name)) name = m_model.Label(item);
  return name.find(L' ') == std::wstring::npos ? name : L"\"" + name + L"\"";
}

bool CWorkspaceContainer::PasteMachine(uint32_t target, const std::vector<uint8_t>& block) {
  std::vector<uint8_t> image(clipblock::kMachineSize);
  if (!clipblock::TakeMachine(block.data(), block.size(), image.data())) {
    RefuseShortBlock(IDS_CLIPBOARD_SHORT_MACHINE, block.size(), clipblock::kMachineSize);
    return false;
  }
  PastePlace place;
  if (!PlaceOfPaste(m_model, kPoolMachine, target, place)) return true;
  uint32_t parent = place.parent, flags = place.flags;
  bool replacing = place.replacing;
  if (replacing) {
    // A machine of the same kind is replaced: the new one keeps its place
    // and its identity.
    DeviceRecord old{};
    if (!m_model.GetDeviceRecord(target, old, nullptr, nullptr, true)) return false;
    clipblock::TakeIdentity(image.data(), old);
  }
  uint32_t made =
      UpdateDeviceFromImage(m_model, image.data(), parent, flags & kTypeMask, flags & ~(kNotCurrent | kBusy),
                            flags & (kUserOwned | kMayCopy), 0, 0, replacing ? target : kTreeInsertLast);
  if (made == kTreeItemNone) {
    ::MessageBeep(MB_ICONEXCLAMATION);
    return false;
  }
  InsertTreeItems(made, TreeItemOf(parent));
  SortChildren(parent);
  FinishPaste(target, made, replacing);
  // A port's machine gets the pasted image at once.
  if (TypeOf(flags) == kComputers) SendDevice(made, made);
  return true;
}

bool CWorkspaceContainer::PastePart(uint32_t target, const std::vector<uint8_t>& block) {
  PartRecord record{};
  if (!clipblock::TakePart(block.data(), block.size(), record)) {
    RefuseShortBlock(IDS_CLIPBOARD_SHORT_PART, block.size(), clipblock::kPartSize);
    return false;
  }
  PastePlace place;
  if (!PlaceOfPaste(m_model, kPoolPart, target, place)) return true;
  uint32_t parent = place.parent, flags = place.flags, after;
  bool replacing = place.replacing;
  if (replacing) {
    // The new part takes the replaced one's number and place.
    PartRecord old{};
    if (!m_model.GetPartRecord(target, old, nullptr, nullptr, true)) return false;
    record.index = old.index;
    after = target;
  } else {
    after = NextFreePartSlot(m_model, parent, parent, &record);
  }
  flags &= ~(kNotCurrent | kBusy);
  uint32_t made = m_model.Insert(flags, &record, sizeof(record), parent, after, L"", kPartImage);
  if (made == kTreeItemNone) {
    ::MessageBeep(MB_ICONEXCLAMATION);
    return false;
  }
  std::wstring name =
      NarrowToLabel(reinterpret_cast<const char*>(record.record.bytes + kFirstTextLine), kTextLineLength);
  std::wstring label = name;
  unsigned bank = 0, group = 0, number = 0;
  if (m_model.GetPartPosition(made, &bank, &group, &number) && number > 0) {
    // In a group the part carries its number, and its text lines say where it is.
    label = m_model.FormatPartLabel(name, number, group, bank);
    BuildTextLines(record.record.bytes, int(bank), int(group), int(number), m_setup.useGroups);
    StorePartRecord(made, record, flags);
  }
  m_model.SetLabel(made, label);
  InsertTreeItems(made, TreeItemOf(parent));
  if (m_model.Flags(parent) & kSortedKinds) SortChildren(parent);
  FinishPaste(target, made, replacing);
  // A port's part goes to its machine (storing it above may have sent it already).
  if (TypeOf(flags) == kComputers && !(m_model.Flags(made) & kBusy)) SendPart(made, 0, 0, 0);
  return true;
}

void CWorkspaceContainer::FinishPaste(uint32_t target, uint32_t made, bool replacing) {
  NoteKeptPool(made);
  if (replacing) {
    if (m_setup.log)
      m_setup.log->Log(L"MSG", 64273, m_model.GetItemText(target).c_str(), QuotedName(made).c_str());
    DeleteItem(target);
  } else if (m_setup.log) {
    m_setup.log->Log(L"MSG", 64274, QuotedName(made).c_str(), m_model.GetItemText(target).c_str());
  }
  // A name its new siblings already have is edited at once.
  std::wstring name;
  if (!m_model.GetItemName(made, name)) name = m_model.Label(made);
  if (!m_model.CheckNewName(made, name)) PostMessage(kReopenEditorMessage, 0, (LPARAM)made);
  SelectItem(made);
  ScheduleFolderRefresh();
  m_tree.Invalidate();
}

bool CWorkspaceContainer::OnClipboardCommand(UINT id, int code, void* extra,
                                             AFX_CMDHANDLERINFO* handlerInfo) {
  if (id != ID_EDIT_COPY && id != ID_EDIT_CUT && id != ID_EDIT_PASTE) return false;
  if (code != (int)CN_UPDATE_COMMAND_UI && code != (int)CN_COMMAND) return false;
  HWND focus = ::GetFocus();
  // The right-pane view with the focus has its own clipboard (texts of
  // lists, the sheet's part); the folder view's entries are tree items.
  if (m_view && m_view->m_hWnd && m_viewKind != ViewKind::kFolder && focus &&
      (focus == m_view->m_hWnd || ::IsChild(m_view->m_hWnd, focus)) &&
      m_view->OnCmdMsg(id, code, extra, handlerInfo))
    return true;
  // A text field with the focus (the label editor) takes them as text.
  if (IsEditField(focus) && (::IsChild(m_hWnd, focus))) {
    if (code == (int)CN_UPDATE_COMMAND_UI && extra) static_cast<CCmdUI*>(extra)->Enable(TRUE);
    if (code == (int)CN_COMMAND && !handlerInfo)
      ::SendMessageW(focus, id == ID_EDIT_COPY ? WM_COPY : id == ID_EDIT_CUT ? WM_CUT : WM_PASTE, 0, 0);
    return true;
  }
  if (code == (int)CN_UPDATE_COMMAND_UI) {
    if (extra)
      static_cast<CCmdUI*>(extra)->Enable(id == ID_EDIT_COPY  ? CanCopy()
                                          : id == ID_EDIT_CUT ? CanCut()
                                                              : CanPaste());
    return true;
  }
  if (handlerInfo) return true;
  if (id == ID_EDIT_COPY)
    OnEditCopy();
  else if (id == ID_EDIT_CUT)
    OnEditCut();
  else
    OnEditPaste();
  return true;
}
