// Editing the workspace tree: its images, renaming items through the label
// editor, and the Delete command with the recycle bin and the entries of
// list items.
#include <winsock2.h>

#include <commctrl.h>

#include <cstring>

#include "foundation/lists/LogWnd.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/imaging/ImageStrips.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/filecommands.h"
#include "resources/ids/frame.h"
#include "resources/ids/treemenus.h"
#include "welddata/view/SchweissView.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/ListBlocks.h"
#include "workspace/views/FolderView.h"
#include "workspace/views/win/AlarmWnd.h"
#include "workspace/views/win/MeasureWnd.h"

using namespace itemflags;

namespace {
constexpr int kClosedFolderImage = 12, kOpenFolderImage = 13;
constexpr int kEmptyBinImage = 64, kFullBinImage = 65;
constexpr size_t kListHead = 34, kAlarmEntry = 12;
constexpr size_t kEmptyAlarmBlock = 46;
// A question names at most this many characters of the item's text.
constexpr size_t kQuestionTextLength = 44;
}  // namespace

// The program's one read-only flag, asked where it is needed: the main
// window switches it at any time.
bool CWorkspaceContainer::ReadOnly() const {
  return IsReadOnlyMode() != FALSE;
}

std::wstring CWorkspaceContainer::ResText(unsigned id) const {
  std::wstring text = m_setup.texts ? m_setup.texts(id) : std::wstring();
  if (text.empty()) text = LoadResString(id).GetString();
  return text.empty() ? m_model.Text(id) : text;
}

bool CWorkspaceContainer::RefuseReadOnly() const {
  if (!ReadOnly()) return false;
  FlashStatusBarError(0, IDS_TREE_READ_ONLY);
  return true;
}

// ---- images ----

HIMAGELIST CWorkspaceContainer::ItemImages(bool large) {
  HIMAGELIST list = nullptr;
  if (large) {
    if (!m_largeImages) m_largeImages = CreateStripImageList(32, false);
    list = m_largeImages ? ImageList_Duplicate(m_largeImages) : nullptr;
  } else {
    list = m_setup.smallImages ? ImageList_Duplicate(m_setup.smallImages) : CreateStripImageList(16, false);
  }
  if (!list) return nullptr;
  // The marks the items carry: overlay 1 a warning, 2 not current, 3 differs.
  ImageList_SetOverlayImage(list, 61, 1);
  ImageList_SetOverlayImage(list, 16, 2);
  ImageList_SetOverlayImage(list, 59, 3);
  return list;
}

void CWorkspaceContainer::SetTreeImages() {
  HIMAGELIST list = ItemImages(false);
  if (!list) return;
  m_treeImages.Attach(list);
  m_tree.SendMessage(TVM_SETIMAGELIST, TVSIL_NORMAL, (LPARAM)list);
}

void CWorkspaceContainer::OnItemExpanded(HTREEITEM tree, bool expanded) {
  uint32_t item = StoreItemOf(tree);
  const ItemLook* look = m_model.Look(item);
  if (!look || (look->image != kClosedFolderImage && look->image != kOpenFolderImage)) return;
  m_model.SetImage(item, expanded ? kOpenFolderImage : kClosedFolderImage);
  ItemChanged(item);
}

void CWorkspaceContainer::UpdateRecycleBinImage() {
  uint32_t bin = m_model.FindRoot(kRecycleBin);
  if (bin == kTreeItemNone) return;
  bool full = m_model.Store().GetChildItem(bin) != kTreeItemNone;
  m_model.SetImage(bin, full ? kFullBinImage : kEmptyBinImage);
  ItemChanged(bin);
}

// ---- renaming ----

int CWorkspaceContainer::NameLimit(uint32_t item) const {
  uint32_t flags = m_model.Flags(item);
  if (!(flags & kUserOwned)) return 0;
  switch (TypeOf(flags)) {
    case kMaterialList:
    case kGasList:
      return 8;
    case kPartPool:
    case kDevicePool:
    case kComputers:
      if (flags & (kDeviceFolder | kPartFolder)) return 255;
      return (flags & kDevice) ? int(kMachineNameLength) : 20;
    default:
      return 1000;
  }
}

bool CWorkspaceContainer::BeginNameEdit(uint32_t item, HWND edit) {
  if (RefuseReadOnly()) return false;
  int limit = NameLimit(item);
  if (limit <= 0) return false;
  // The editor gets the plain name, without a part's number.
  std::wstring name;
  if (!m_model.GetItemName(item, name)) name = m_model.Label(item);
  if (edit) {
    ::SendMessageW(edit, EM_LIMITTEXT, limit, 0);
    ::SetWindowTextW(edit, name.c_str());
    ::SendMessageW(edit, EM_SETMODIFY, FALSE, 0);
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
  }
  m_editing = item;
  return true;
}

bool CWorkspaceContainer::EndNameEdit(uint32_t item, const wchar_t* typed, std::wstring& text) {
  if (m_editing != item) return false;
  m_editing = kTreeItemNone;
  // A cancelled edit checks the old name again, so that a clashing copy
  // cannot keep it.
  if (typed) {
    text = typed;
  } else if (!m_model.GetItemName(item, text)) {
    text = m_model.Label(item);
  }
  return true;
}

LRESULT CWorkspaceContainer::OnBeginLabelEdit(NMTVDISPINFOW* info) {
  const uint32_t item = (uint32_t)info->item.lParam;
  return BeginNameEdit(item, (HWND)m_tree.SendMessage(TVM_GETEDITCONTROL, 0, 0)) ? FALSE : TRUE;
}

LRESULT CWorkspaceContainer::OnEndLabelEdit(NMTVDISPINFOW* info) {
  uint32_t item = (uint32_t)info->item.lParam;
  std::wstring text;
  if (!EndNameEdit(item, info->item.pszText, text)) return FALSE;
  if (!RenameItem(item, text)) {
    // The editor opens again once the control has closed this one.
    PostMessage(kReopenEditorMessage, 0, (LPARAM)item);
    return FALSE;
  }
  NameTaken(item);
  return FALSE;  // the label is already set, with a part's number in front
}

void CWorkspaceContainer::NameTaken(uint32_t item) {
  if (item == m_namePrompted) {
    m_namePrompted = kTreeItemNone;
    ClearStatusBarInfo();
  }
  SortChildren(m_model.Store().GetParentItem(item));
}

bool CWorkspaceContainer::RenameItem(uint32_t item, std::wstring text) {
  if (RefuseReadOnly()) return false;
  uint32_t flags = m_model.Flags(item);
  if (!(flags & kUserOwned)) return false;
  while (!text.empty() && text.back() == L' ') text.pop_back();
  // An empty name would leave a nameless record behind its label and cut
  // every path below it short.
  if (text.empty()) return false;
  if (!m_model.CheckNewName(item, text)) {
    FlashStatusBarError(0, IDS_TREE_DUPLICATE_NAME);
    return false;
  }
  // The name it has (an edit cancelled, or the name typed again): nothing
  // renamed, nothing logged.
  std::wstring current;
  if (!m_model.GetItemName(item, current)) current = m_model.Label(item);
  if (text == current) return true;
  std::wstring old = m_model.GetItemText(item);
  std::wstring label = text;
  unsigned logId = 0;
  bool shown = m_shown == item && m_viewKind == ViewKind::kRecord;
  // A shown record takes the name into its sheet, as an edit its Undo takes
  // back, and is stored with it at once: as a port's record, storing sends it.
  if (shown && !m_shownReadOnly && (flags & (kDevice | kPart | kMaterial)) && RenameInSheet(item, text))
    return true;
  // Else the shown record keeps its edits: stored first, then shown again
  // from the store with the new name, without the sheet's old name being
  // stored back.
  if (shown) {
    CommitView();
    ParkShownUndo();
    m_shown = kTreeItemNone;
  }
  // Every way out shows the record again.
  auto reshow = [&](bool renamed) {
    if (shown) ShowRecordView(item);
    return renamed;
  };
  uint32_t size = 0;
  uint8_t* payload = m_model.Store().Payload(item, &size);
  if (flags & kDevice) {
    if (!payload || size < sizeof(DeviceRecord)) return reshow(false);
    char* field = reinterpret_cast<DeviceRecord*>(payload)->settings.name;
    LabelToNarrow(text, field, kMachineNameLength);
    text = label = NarrowToLabel(field, kMachineNameLength);
    logId = 64264;
  } else if (flags & kPart) {
    if (!payload || size != sizeof(PartRecord)) return reshow(false);
    char* field = reinterpret_cast<char*>(reinterpret_cast<PartRecord*>(payload)->record.bytes + 176);
    LabelToNarrow(text, field, 20);
    text = label = NarrowToLabel(field, 20);
    logId = 64265;
    unsigned bank = 0, group = 0, number = 0;
    // Only a part inside a group carries its number before the name.
    if (m_model.GetPartPosition(item, &bank, &group, &number) && number > 0)
      label = m_model.FormatPartLabel(text, number, group, bank);
  } else if (flags & kMaterial) {
    if (!payload || size < sizeof(MaterialDescriptor)) return reshow(false);
    char* field = reinterpret_cast<MaterialDescriptor*>(payload)->name;
    LabelToNarrow(text, field, 8);
    text = label = NarrowToLabel(field, 8);
    logId = 64266;
  } else if (flags & kGasAlias) {
    logId = 64267;
  }
  m_model.SetLabel(item, label);
  ItemChanged(item);
  if (logId && m_setup.log) m_setup.log->Log(L"MSG", logId, old.c_str(), text.c_str());
  reshow(true);
  ScheduleFolderRefresh();
  NoteKeptPool(item);
  return true;
}

bool CWorkspaceContainer::RenameInSheet(uint32_t item, const std::wstring& text) {
  CSchweissView* view = RecordView();
  const std::wstring old = m_model.GetItemText(item);
  if (!view || !view->SetName(text)) return false;
  CommitView();
  const uint32_t flags = m_model.Flags(item);
  std::wstring name;
  if (!m_model.GetItemName(item, name)) name = text;
  std::wstring label = name;
  unsigned bank = 0, group = 0, number = 0;
  // Only a part inside a group carries its number before the name.
  if ((flags & kPart) && m_model.GetPartPosition(item, &bank, &group, &number) && number > 0)
    label = m_model.FormatPartLabel(name, number, group, bank);
  m_model.SetLabel(item, label);
  ItemChanged(item);
  const unsigned logId = (flags & kDevice) ? 64264 : (flags & kPart) ? 64265 : 64266;
  if (m_setup.log) m_setup.log->Log(L"MSG", logId, old.c_str(), name.c_str());
  ScheduleFolderRefresh();
  NoteKeptPool(item);
  return true;
}

void CWorkspaceContainer::ReopenEditor(uint32_t item) {
  HTREEITEM tree = TreeItemOf(item);
  if (!tree) return;
  m_tree.SetFocus();
  m_tree.EnsureVisible(tree);
  m_tree.SendMessage(TVM_EDITLABELW, 0, (LPARAM)tree);
}

void CWorkspaceContainer::ScheduleFolderRefresh() {
  if (m_viewKind == ViewKind::kFolder)
    SetTimer(kRefreshTimer, 500);
  else
    KillTimer(kRefreshTimer);
}

// ---- deleting ----

bool CWorkspaceContainer::IsProtected(uint32_t item) const {
  return ReadOnly() || !(m_model.Flags(item) & kMayCut);
}

uint32_t CWorkspaceContainer::CountContents(uint32_t item) const {
  uint32_t flags = m_model.Flags(item);
  bool shown = m_shown == item && m_view && m_view->m_hWnd;
  if (flags == kActivityTop) {
    if (m_viewKind != ViewKind::kLog || !m_view) return 0;
    int lines = static_cast<CLogWnd*>(m_view.get())->DeletableLines();
    return lines > 0 ? uint32_t(lines) : 0;
  }
  if (flags == kSurveillanceTop) {
    if (m_viewKind != ViewKind::kWatch || !m_view || !m_view->IsKindOf(RUNTIME_CLASS(CListWnd))) return 0;
    int lines = static_cast<CListWnd*>(m_view.get())->GetLineCount();
    return lines > 0 ? uint32_t(lines) : 0;
  }
  uint32_t size = 0;
  const uint8_t* block = m_model.Store().Payload(item, &size);
  if (KindOf(flags) == kAlarmList) {
    // With the focus in the shown alarm list: its selected entries.
    int selected = shown && m_viewKind == ViewKind::kAlarm
                       ? static_cast<CAlarmWnd*>(m_view.get())->GetSelectedCount()
                       : -1;
    return selected >= 0 ? uint32_t(selected) : ListCount(block, size);
  }
  if (KindOf(flags) == kMeasureList) {
    // With the focus in the shown measurement window: its selected record.
    return ShownMeasureRecord(item) >= 0 ? 1 : ListCount(block, size);
  }
  return 0;
}

int CWorkspaceContainer::ShownMeasureRecord(uint32_t item) const {
  if (m_shown != item || m_viewKind != ViewKind::kMeasure || !m_view || !m_view->m_hWnd) return -1;
  return static_cast<CMeasureWnd*>(m_view.get())->GetActiveSelection();
}

bool CWorkspaceContainer::CanDelete(uint32_t item) const {
  if (!m_tree.m_hWnd || item == kTreeItemNone || !m_model.Flags(item)) return false;
  return !IsProtected(item) || CountContents(item) > 0;
}

bool CWorkspaceContainer::ConfirmDelete(uint32_t item, uint32_t count, bool forGood) {
  HWND focus = ::GetFocus();
  uint32_t parent = m_model.Store().GetParentItem(item);
  // A list's entries and what the bin holds are deleted for good: the
  // question says so.
  bool final = forGood || parent == kTreeItemNone || m_model.Flags(parent) == kRecycleTop;
  if (count == 0 && m_model.Store().GetChildItem(item) != kTreeItemNone)
    count = m_model.Store().GetDescendantCount(item);
  std::wstring caption = ResText(count ? IDS_DELETE_CAPTION_MANY : IDS_DELETE_CAPTION_ONE);
  CString text;
  if (count) {
    text.Format(ResText(final ? IDS_DELETE_FINAL_MANY : IDS_DELETE_MOVE_MANY).c_str(), (unsigned long)count);
  } else {
    std::wstring name = m_model.Label(item);
    if (name.size() > kQuestionTextLength) name = name.substr(0, kQuestionTextLength) + L"...";
    text.Format(ResText(final ? IDS_DELETE_FINAL_ONE : IDS_DELETE_MOVE_ONE).c_str(), name.c_str());
  }
  bool yes = ::MessageBoxW(m_hWnd, text.GetString(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
  if (focus && ::IsWindow(focus)) ::SetFocus(focus);
  return yes;
}

void CWorkspaceContainer::OnDelete() {
  uint32_t item = FocusedItem();
  if (item == kTreeItemNone || !m_model.Flags(item)) return;
  if (IsProtected(item)) {
    uint32_t flags = m_model.Flags(item);
    bool list = KindOf(flags) == kAlarmList || KindOf(flags) == kMeasureList || flags == kActivityTop ||
                flags == kSurveillanceTop;
    uint32_t count = CountContents(item);
    if (count == 0 || !list) return;
    if (ConfirmDelete(item, count, true)) DeleteContents(item);
    return;
  }
  // Anywhere in the bin, also inside a folder there, the item goes for good.
  const bool inBin = TypeOf(m_model.Flags(item)) == kRecycleBin;
  if (!ConfirmDelete(item, 0, inBin)) return;
  if (inBin)
    DeleteItem(item);
  else
    MoveToRecycleBin(item);
  UpdateRecycleBinImage();
}

uint32_t CWorkspaceContainer::CopyIntoBin(uint32_t source, uint32_t parent, uint32_t binFlags,
                                          size_t& copied) {
  uint32_t flags = m_model.Flags(source), size = 0;
  const uint8_t* payload = m_model.Store().Payload(source, &size);
  std::vector<uint8_t> bytes(payload, payload + (payload ? size : 0));
  // Run-time handles (undo buffers) stay with the source.
  if ((flags & (kDevice | kPart)) && bytes.size() >= 4) std::memset(bytes.data(), 0, 4);
  if ((flags & kMaterial) && bytes.size() >= 36) std::memset(bytes.data() + 32, 0, 4);
  const ItemLook* look = m_model.Look(source);
  uint32_t copy = m_model.Insert(CWorkspaceModel::MovedFlags(flags, binFlags),
                                 bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()), parent,
                                 kTreeInsertLast, look ? look->label : L"", look ? look->image : 0);
  if (copy == kTreeItemNone) return copy;
  ++copied;
  for (uint32_t c : m_model.Children(source)) CopyIntoBin(c, copy, binFlags, copied);
  return copy;
}

bool CWorkspaceContainer::MoveToRecycleBin(uint32_t item) {
  uint32_t bin = m_model.FindRoot(kRecycleBin);
  if (bin == kTreeItemNone || ReadOnly()) return false;
  CommitView();
  size_t copied = 0;
  uint32_t copy = CopyIntoBin(item, bin, m_model.Flags(bin), copied);
  // The source goes only when every item below it reached the bin.
  if (copy == kTreeItemNone || copied != 1 + m_model.Store().GetDescendantCount(item)) {
    if (copy != kTreeItemNone) m_model.Delete(copy);
    ::MessageBeep(MB_ICONEXCLAMATION);
    return false;
  }
  std::wstring path = m_model.GetItemText(item);
  // The item leaves its pool: asked before it is gone.
  const bool kept = InKeptPool(item);
  DeleteItem(item);
  InsertTreeItems(copy, TreeItemOf(bin));
  if (m_setup.log) m_setup.log->Log(L"MSG", 64272, path.c_str());
  if (kept) FlashStatusBarError(0, IDS_POOL_KEPT_UNSAVED);
  return true;
}

void CWorkspaceContainer::DeleteContents(uint32_t item) {
  if (RefuseReadOnly()) return;
  uint32_t flags = m_model.Flags(item);
  std::wstring path = m_model.GetItemText(item);
  if (flags == kActivityTop) {
    if (m_viewKind == ViewKind::kLog && m_view) static_cast<CLogWnd*>(m_view.get())->Reset();
    return;
  }
  if (flags == kSurveillanceTop) {
    // The shown log window clears the log, leaving the record of who did.
    const uint32_t n = CountContents(item);
    if (!n) return;
    if (m_setup.log) m_setup.log->Log(L"MSG", 64291, (unsigned long)n, path.c_str());
    static_cast<CListWnd*>(m_view.get())->Reset();
    return;
  }
  CommitView();
  uint32_t size = 0;
  const uint8_t* payload = m_model.Store().Payload(item, &size);
  std::vector<uint8_t> block(payload, payload + (payload ? size : 0));
  if (KindOf(flags) == kAlarmList) {
    std::vector<uint32_t> selected;
    // With the focus in the shown alarm list only its selected entries go.
    if (m_shown == item && m_viewKind == ViewKind::kAlarm && m_view) {
      auto* alarms = static_cast<CAlarmWnd*>(m_view.get());
      int n = alarms->GetSelectedCount();
      if (n == 0) return;
      if (n > 0) {
        std::vector<uint32_t> buffer(size_t(n) + 1);
        buffer[0] = uint32_t(n);
        if (alarms->GetSelection(buffer.data()) != ERROR_SUCCESS) return;
        selected.assign(buffer.begin() + 1, buffer.begin() + 1 + buffer[0]);
      }
    }
    RemoveAlarmEntries(block, selected);
    if (m_model.Store().SetItemData(item, flags, uint32_t(block.size()), block.data()) != 1) return;
    if (m_setup.log) m_setup.log->Log(L"MSG", 64271, path.c_str());
    NoteKeptPool(item);
  } else if (KindOf(flags) == kMeasureList) {
    const int selected = ShownMeasureRecord(item);
    if (selected >= 0) {
      if (!RemoveMeasureRecord(block, uint32_t(selected))) return;
      if (m_model.Store().SetItemData(item, flags, uint32_t(block.size()), block.data()) != 1) return;
    } else if (EmptyMeasureList(block)) {
      if (m_model.Store().SetItemData(item, flags, uint32_t(block.size()), block.data()) != 1) return;
    }
    if (m_setup.log) m_setup.log->Log(L"MSG", 64270, path.c_str());
    NoteKeptPool(item);
  }
  ForceReselect(item);
}

void CWorkspaceContainer::RemoveAlarmEntries(std::vector<uint8_t>& block,
                                             const std::vector<uint32_t>& selected) {
  uint32_t count = ListCount(block.data(), block.size());
  if (block.size() < kListHead) return;
  if (selected.empty()) {
    block.resize(kEmptyAlarmBlock);
    std::memset(block.data() + 30, 0, 4);
    return;
  }
  // The entries left move down over the removed ones, in order; the block keeps its size.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    bool removed = false;
    for (uint32_t s : selected) removed = removed || s == i;
    if (removed || kListHead + (i + 1) * kAlarmEntry > block.size()) continue;
    if (kept != i)
      std::memmove(block.data() + kListHead + kept * kAlarmEntry, block.data() + kListHead + i * kAlarmEntry,
                   kAlarmEntry);
    ++kept;
  }
  std::memcpy(block.data() + 30, &kept, 4);
}

void CWorkspaceContainer::ForceReselect(uint32_t item) {
  HTREEITEM tree = TreeItemOf(item);
  if (!tree || m_tree.GetSelectedItem() != tree) return;
  m_tree.SelectItem(nullptr);
  m_tree.SelectItem(tree);
}

HWND CWorkspaceContainer::OpenNameEditor() const {
  if (m_tree.m_hWnd)
    if (HWND editor = (HWND)m_tree.SendMessage(TVM_GETEDITCONTROL, 0, 0)) return editor;
  if (m_viewKind != ViewKind::kFolder || !m_view || !m_view->m_hWnd) return nullptr;
  HWND list = static_cast<CFolderView*>(m_view.get())->List();
  return list ? (HWND)::SendMessageW(list, LVM_GETEDITCONTROL, 0, 0) : nullptr;
}

bool CWorkspaceContainer::OnUndoCommand(int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  // A name being edited undoes its typing. Otherwise the view with the
  // focus decides; the tree itself has nothing to undo.
  HWND editor = OpenNameEditor();
  if (!editor) return false;
  if (code == (int)CN_UPDATE_COMMAND_UI) {
    if (extra) static_cast<CCmdUI*>(extra)->Enable(::SendMessageW(editor, EM_CANUNDO, 0, 0) != 0);
    return true;
  }
  if (code != (int)CN_COMMAND) return false;
  if (!handlerInfo) ::SendMessageW(editor, EM_UNDO, 0, 0);
  return true;
}

bool CWorkspaceContainer::OnEditCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  if (id == ID_EDIT_UNDO) return OnUndoCommand(code, extra, handlerInfo);
  if (id != kDeleteCommand) return false;
  // While a name is being edited, in the tree or in the folder view, the
  // Delete key (the frame's accelerator) and the menu's Delete delete in the
  // editor, not the item.
  if (HWND editor = OpenNameEditor()) {
    if (code == (int)CN_UPDATE_COMMAND_UI && extra) static_cast<CCmdUI*>(extra)->Enable(TRUE);
    if (code == (int)CN_COMMAND && !handlerInfo) {
      ::SendMessageW(editor, WM_KEYDOWN, VK_DELETE, 0x01530001);
      ::SendMessageW(editor, WM_KEYUP, VK_DELETE, 0xC1530001);
    }
    return code == (int)CN_UPDATE_COMMAND_UI || code == (int)CN_COMMAND;
  }
  if (code == (int)CN_UPDATE_COMMAND_UI) {
    if (extra) static_cast<CCmdUI*>(extra)->Enable(CanDelete(m_tree.m_hWnd ? FocusedItem() : kTreeItemNone));
    return true;
  }
  if (code != (int)CN_COMMAND) return false;
  if (!handlerInfo) OnDelete();
  return true;
}
