// Import (Ctrl+I, and a file dropped on the tree): machines and parts saved
// as checked data files go into their pools, gas tables into the gas list,
// pool files into a new folder of the pool their records belong in. What a
// file holds is decided from its bytes before anything changes, so a file
// that is refused leaves the tree and the pool files as they were. Every
// machine and part taken is brought to the current record layout.
#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "classlib/window/MessageLoop.h"
#include "foundation/profile/Profile.h"
#include "foundation/profile/ProfileKeys.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/texts/Texts.h"
#include "foundation/waitguards/WaitGuards.h"
#include "resources/ids/filecommands.h"
#include "resources/ids/newitems.h"
#include "welddata/object/SchweissDaten.h"
#include "workspace/container/FileChoice.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/files/ImportKinds.h"
#include "workspace/files/win/StoreFile.h"
#include "workspace/model/Gases.h"
#include "workspace/model/MachineImage.h"
#include "workspace/model/MachineItems.h"

using namespace itemflags;

namespace {
constexpr uint32_t kImportedMachineFlags = 0x38000000;
constexpr uint32_t kImportedPartFlags = 0x38001000;
constexpr int kPartImage = 11;
// The name field takes bytes 176 to 195 of a part record.
constexpr size_t kPartName = 176, kPartNameLength = 20;
// Messages handled between two items while imported records are brought up to date.
constexpr int kPumpedPerItem = 2048;

// Either kind of slash ends the folder part. A path without one is returned whole, and a path
// ending in one gives an empty name.
std::wstring FileNameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The folder plays no part and case is ignored, so the same file name matches wherever it lies.
bool NameIs(const std::wstring& path, const wchar_t* name) {
  return _wcsicmp(FileNameOf(path).c_str(), name) == 0;
}

// Only the last extension goes: "a.b.bin" gives "a.b". A name whose only dot comes first, such as
// ".bin", stays whole, so the result is not emptied by the cut.
std::wstring BaseNameOf(const std::wstring& path) {
  std::wstring name = FileNameOf(path);
  const size_t dot = name.find_last_of(L'.');
  return dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
}
}  // namespace

// True tells the command routing that the command was dealt with here; other ids and notification
// codes go on to the next handler.
bool CWorkspaceContainer::OnImportCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  if (id != kImportCommand) return false;
  if (code == (int)CN_UPDATE_COMMAND_UI) {
    if (auto* ui = static_cast<CCmdUI*>(extra)) ui->Enable(!ReadOnly());
    return true;
  }
  if (code != (int)CN_COMMAND) return false;
  // The framework passes handlerInfo when it only asks whether a handler exists. The answer is
  // still true, but no import may start then.
  if (!handlerInfo) OnImport();
  return true;
}

void CWorkspaceContainer::OnImport() {
  if (ReadOnly()) return;
  std::wstring why;
  if (!ImportFiles(&why)) ReportImportFailure(why);
}

void CWorkspaceContainer::ReportImportFailure(const std::wstring& why) {
  std::wstring text = ResText(IDS_IMPORT_FAILED);
  if (!why.empty()) text += L"\n\n" + why;
  Z4MessageBox(m_hWnd, text.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

// Cancelling the dialog counts as success, so OnImport shows no failure message. When a later file
// fails, the files taken before it stay imported.
bool CWorkspaceContainer::ImportFiles(std::wstring* why) {
  FileChoice choice;
  choice.open = true;
  choice.multiple = true;
  choice.filter = ResText(IDS_IMPORT_FILTER);
  choice.extension = ResText(IDS_IMPORT_EXTENSION);
  choice.folderKey = z4::profile::kLastImportPath;
  choice.filterIndex =
      m_setup.profile ? m_setup.profile->GetInt(z4::profile::kSetup, z4::profile::kBinaryFilterIndex, 1) : 1;
  std::wstring path;
  if (!AskFile(this, m_setup.profile, choice, path)) return true;
  // Written only after a choice was made, so a cancelled dialog leaves the remembered file type
  // alone.
  if (m_setup.profile)
    m_setup.profile->WriteInt(z4::profile::kSetup, z4::profile::kBinaryFilterIndex, choice.filterIndex);
  // The files in the dialog's order; the first that fails ends the import.
  for (const std::wstring& file : choice.paths)
    if (!ImportPoolFile(file, why)) return false;
  return true;
}

// The file name replaces the first "%s" of the text, or stands on a line above a text that has
// none. It is inserted as plain text, not through a format call, so a percent sign in a file name
// does no harm.
std::wstring CWorkspaceContainer::ImportRefusal(const std::wstring& path, unsigned textId) const {
  std::wstring text = ResText(textId);
  const size_t at = text.find(L"%s");
  if (at != std::wstring::npos) return text.replace(at, 2, FileNameOf(path));
  return FileNameOf(path) + L":\n" + text;
}

bool CWorkspaceContainer::ImportPoolFile(const std::wstring& path, std::wstring* why) {
  std::wstring ignored;
  // From here on why can be written without a check, and the import methods called below rely on
  // that.
  if (!why) why = &ignored;
  if (ReadOnly()) return false;
  // The older software's database is only ever read by its converter.
  if (NameIs(path, L"qdata.db")) return ImportZ4gData(path, why);
  std::vector<uint8_t> bytes;
  importfile::Detected found;
  {
    CWaitDisableMainWnd wait;
    FileErrorInfo error;
    bool missing = false;
    if (!ReadWholeFile(path, bytes, false, error, &missing) || missing) {
      *why = ImportRefusal(path, IDS_FILE_NOT_FOUND);
      return false;
    }
    // The bytes decide the kind, but detection is also told whether the file bears one of these
    // two names. A renamed file loses that hint.
    found = importfile::DetectImport(bytes.data(), bytes.size(),
                                     NameIs(path, L"PartPool.bin") || NameIs(path, L"PtPreset.bin"));
  }
  switch (found.kind) {
    case importfile::Kind::kMachine:
      return ImportMachine(found.data, why);
    case importfile::Kind::kPart:
      return ImportPart(found.data, why);
    // Gases join the existing list instead of becoming an item of their own, so nothing is
    // selected, named or normalized, and the list's file is saved here rather than through
    // SaveImportedPool.
    case importfile::Kind::kGases: {
      CWaitDisableMainWnd wait;
      const uint32_t gases = m_model.FindRoot(kGasList);
      AddGasesFromArray(m_model, found.data.data(), found.data.size());
      ShowSubtree(gases);
      ScheduleFolderRefresh();
      if (!m_stores->Kept(Store::kGasTable)) m_stores->SaveGasTable();
      return true;
    }
    // The pool reader gets the whole file as read, not the data that detection extracted for the
    // other kinds.
    case importfile::Kind::kDevicePool:
    case importfile::Kind::kPartPool:
      return ImportPoolFolder(
          path, bytes, found.kind == importfile::Kind::kDevicePool ? PoolKind::kDevices : PoolKind::kParts,
          why);
    // Leaves the switch for the refusal below, which uses the detector's text, or the general one
    // when its id is 0.
    case importfile::Kind::kRefused:
      break;
  }
  *why = ImportRefusal(path, found.textId ? found.textId : IDS_INVALID_FILE);
  return false;
}

// The short image is passed on without its length, so the caller must have made sure that it is
// complete. It is expanded into a zeroed buffer of the full image size.
bool CWorkspaceContainer::ImportMachine(const std::vector<uint8_t>& shortImage, std::wstring* why) {
  uint32_t made = kTreeItemNone;
  {
    CWaitDisableMainWnd wait;
    std::vector<uint8_t> image(machineimage::kSize, 0);
    ExpandShortImage(shortImage.data(), image.data());
    made = UpdateDeviceFromImage(m_model, image.data(), m_model.FindRoot(kDevicePool), kDevicePool,
                                 kImportedMachineFlags, kImportedMachineFlags, 0, 0, kTreeInsertLast);
  }
  return TakeImportedItem(made, PoolKind::kDevices, why);
}

bool CWorkspaceContainer::ImportPart(const std::vector<uint8_t>& record, std::wstring* why) {
  const uint32_t pool = m_model.FindRoot(kPartPool);
  PartRecord part{};
  // Copies a fixed number of bytes, so record must hold at least a whole part record.
  std::memcpy(part.record.bytes, record.data(), sizeof part.record.bytes);
  const std::wstring name =
      NarrowToLabel(reinterpret_cast<const char*>(part.record.bytes + kPartName), kPartNameLength);
  // The type bits come from the pool's own flags, so the part belongs to the pool it is put in.
  const uint32_t made = m_model.Insert(TypeOf(m_model.Flags(pool)) | kImportedPartFlags, &part, sizeof part,
                                       pool, kTreeInsertLast, name, kPartImage);
  return TakeImportedItem(made, PoolKind::kParts, why);
}

// The common end of a machine or part import. The records are normalized before the pool is saved,
// so that the file receives the current layout.
bool CWorkspaceContainer::TakeImportedItem(uint32_t made, PoolKind pool, std::wstring* why) {
  if (made == kTreeItemNone) {
    *why = ResText(IDS_INVALID_FILE);
    return false;
  }
  const uint32_t parent = m_model.Store().GetParentItem(made);
  InsertTreeItems(made, TreeItemOf(parent));
  SortChildren(parent);
  NormalizeImportedItems(made);
  SelectItem(made);
  // A name the pool has already is edited at once.
  std::wstring name;
  if (!m_model.GetItemName(made, name)) name = m_model.Label(made);
  // Posted, not sent: the editor opens only when messages are next handled, after this method has
  // finished its work on the item.
  if (!m_model.CheckNewName(made, name)) PostMessage(kReopenEditorMessage, 0, (LPARAM)made);
  m_tree.Invalidate();
  ScheduleFolderRefresh();
  SaveImportedPool(pool);
  return true;
}

// Nothing is returned: an import whose pool cannot be saved still counts as done, and the items
// stay in the tree.
void CWorkspaceContainer::SaveImportedPool(PoolKind pool) {
  // A pool whose file did not load is not written over, and the user hears so.
  if (m_stores->Kept(pool == PoolKind::kDevices ? Store::kDevicePool : Store::kPartPool)) {
    ResMessageBox(m_hWnd, IDS_POOL_KEPT_UNSAVED, MB_OK | MB_ICONWARNING);
    return;
  }
  CWaitDisableMainWnd wait;
  m_stores->WritePool(pool, L"");
}

// The folder is filled in the model first and gets its tree rows only after a successful read, so
// a failure has no rows to take back.
bool CWorkspaceContainer::ImportPoolFolder(const std::wstring& path, const std::vector<uint8_t>& bytes,
                                           PoolKind kind, std::wstring* why) {
  const uint32_t pool = m_model.FindRoot(kind == PoolKind::kDevices ? kDevicePool : kPartPool);
  uint32_t folder = kTreeItemNone;
  {
    CWaitDisableMainWnd wait;
    // Underscores are added until the name is free: "Shop.bin" becomes "Shop", or "Shop__" when
    // the pool already has "Shop" and "Shop_".
    std::wstring name = BaseNameOf(path);
    while (!m_model.IsNameFree(pool, kTreeItemNone, name)) name += L"_";
    folder = m_model.NewFolder(pool, name);
    if (folder == kTreeItemNone) {
      *why = ResText(IDS_INVALID_FILE);
      return false;
    }
    PoolReadOptions options;
    options.kind = kind;
    options.report = true;  // the older format is taken too
    const FileResult read = ::ReadPool(m_model, folder, bytes.data(), bytes.size(), options);
    if (!read.ok) {
      // Whatever was read before the failure goes with the folder.
      m_model.Delete(folder);
      *why = ImportRefusal(path, read.textId ? read.textId : unsigned(IDS_IMPORT_TRUNCATED));
      return false;
    }
    // Warnings do not stop the import; each is shown in turn before the folder appears.
    for (unsigned warning : read.warnings)
      Z4MessageBox(m_hWnd, ResText(warning).c_str(), MB_OK | MB_ICONWARNING);
    InsertTreeItems(folder, TreeItemOf(pool));
    SortChildren(pool);
    NormalizeImportedItems(folder);
  }
  // Saved before the user is asked for a name, so the import is kept under the name taken from the
  // file even if no other is typed.
  SaveImportedPool(kind);
  // The new folder is named by the user at once.
  if (CWnd* main = GetTopLevelParent()) ::SetForegroundWindow(main->m_hWnd);
  SelectItem(folder);
  SetStatusBarInfoId(0, IDS_NEW_FOLDER_PROMPT);
  m_namePrompted = folder;
  PostMessage(kReopenEditorMessage, 0, (LPARAM)folder);
  return true;
}

bool CWorkspaceContainer::ImportZ4gData(const std::wstring& path, std::wstring* why) {
  // The database is converted only by a converter program, and this program
  // carries none: nothing is written, started or deleted in its folder.
  *why = ImportRefusal(path, IDS_IMPORT_NO_CONVERTER);
  return false;
}

void CWorkspaceContainer::NormalizeImportedItems(uint32_t item) {
  CWaitDisableMainWnd wait;
  const CTree& tree = m_model.Store().Tree();
  // The handles are collected before any record is touched, because messages pumped in the loop
  // can change the tree and a walk in progress could lose its place.
  std::vector<uint32_t> items;
  for (uint32_t h = item; h != kTreeItemNone; h = tree.GetNextItem(h, item)) items.push_back(h);
  const unsigned total = unsigned(items.size());
  unsigned done = 0;
  for (uint32_t h : items) {
    // Messages handled between items may have taken items away.
    if (m_model.Store().Exists(h)) {
      const uint32_t flags = m_model.Flags(h);
      // Only machines and parts have records to bring up to date; folders and other items are
      // merely counted.
      if (KindOf(flags) == kDevice) {
        DeviceRecord record{};
        if (m_model.GetDeviceRecord(h, record, nullptr, nullptr, true)) {
          // Only the machine's settings are treated here; its parts follow as items of their own.
          SchweissDaten::NormalizeSettings(reinterpret_cast<uint8_t*>(&record.settings));
          StoreDeviceRecord(h, record, flags);
        }
      } else if (KindOf(flags) == kPart) {
        PartRecord part{};
        if (m_model.GetPartRecord(h, part, nullptr, nullptr, true)) {
          SchweissDaten::NormalizeRecord(part.record.bytes, false);
          StorePartRecord(h, part, flags);
        }
      }
    }
    // Counted even when the item has gone, so the display still ends at 100%.
    ++done;
    // The percentage is rounded down: 3 of 8 items show as "3/8 [37%]". An empty list never
    // reaches this division.
    SetStatusBarInfo(0, L"%d/%d [%d%%]", int(done), int(total), int(done * 100 / total));
    wndlib::PumpWaitingMessages(kPumpedPerItem);
  }
}
