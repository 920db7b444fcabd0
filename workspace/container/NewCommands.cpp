// New items made by the user: a folder in a pool, an alias of a default gas,
// and an empty machine of one or of sixteen banks in the device pool. Each
// opens the label editor on its name at once.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/status/StatusTexts.h"
#include "resources/ids/frame.h"
#include "resources/ids/newitems.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/DeviceStamp.h"

using namespace itemflags;

namespace {

constexpr uint32_t kNewGasAliasFlags = kMayCut | kMayCopy | kUserOwned | kGasAlias | kGasList;
constexpr uint32_t kNewMachineFlags = kMayCut | kMayCopy | kUserOwned | kDevice | kDevicePool;
constexpr int kNewMachineImage = 49, kGasAliasImage = 18, kGroupImage = 10;

void Line(char (&line)[20], const char* text) {
  std::memset(line, ' ', sizeof line);
  std::memcpy(line, text, std::min(std::strlen(text), sizeof line));
}

}  // namespace

void CWorkspaceContainer::FillNewMachine(DeviceRecord& record) const {
  std::memset(&record, 0, sizeof record);
  DeviceSettingsBlock& s = record.settings;
  LabelToNarrow(m_model.Text(61253), s.name, kMachineNameLength);
  s.head[0] = 3;
  s.head[1] = m_setup.germanTexts ? 0 : 1;
  s.head[2] = 1;
  s.address[2] = 0x80;
  s.byte255 = 1;
  StampDeviceSettings(s);
  devicestamp::CopyAccessToCreation(s);
  Line(record.lines[0], "MULTIPROCESS-Z4");
  Line(record.lines[1], "Z4Tool 2003-2026");
  Line(record.lines[2], "....................");
  Line(record.lines[3], "ZNT 2026");
}

uint32_t CWorkspaceContainer::NewMachine(uint32_t parent, bool sixteenBanks) {
  DeviceRecord record;
  FillNewMachine(record);
  const uint32_t machine =
      m_model.Insert(kNewMachineFlags, &record, sizeof record, parent, kTreeInsertLast,
                     NarrowToLabel(record.settings.name, kMachineNameLength), kNewMachineImage);
  if (machine == kTreeItemNone) return machine;
  const unsigned banks = sixteenBanks ? kBanks : 1;
  // Groups hang under the machine with their keys 4 x bank + group, as the
  // pool files and received machines have them.
  for (unsigned b = 0; b < banks; ++b)
    for (unsigned g = 0; g < 4; ++g) {
      const uint32_t key = 4 * b + g;
      m_model.Insert(kDevicePool | kGroup, &key, 4, machine, kTreeInsertLast, m_model.GroupLabel(b, g),
                     kGroupImage);
    }
  m_model.Insert(kDevicePool | kMeasureList, nullptr, 0, machine, kTreeInsertLast, m_model.Text(64116), 4);
  m_model.Insert(kDevicePool | kAlarmList, nullptr, 0, machine, kTreeInsertLast, m_model.Text(64117), 66);
  return machine;
}

bool CWorkspaceContainer::OnNewCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  if (id != ID_NEW_FOLDER && id != ID_NEW_GAS_ALIAS && id != ID_NEW_Z4 && id != ID_NEW_Z4X) return false;
  const uint32_t focused = FocusedItem();
  const uint32_t flags = focused == kTreeItemNone ? 0 : m_model.Flags(focused);
  const bool editorOpen = m_editing != kTreeItemNone;
  if (code == (int)CN_UPDATE_COMMAND_UI) {
    if (!extra) return true;
    auto* ui = static_cast<CCmdUI*>(extra);
    const bool folder = KindOf(flags) == kDeviceFolder || KindOf(flags) == kPartFolder;
    bool enable = !ReadOnly();
    // Asked for the "New" popup, which a menu greys by its first item (the
    // folder): the popup is open whenever one of its commands is enabled, so
    // that a machine is made from any selection.
    if (ui->m_pSubMenu && id == ID_NEW_FOLDER)
      enable = enable && (folder || (flags & kDefaultGas) || !editorOpen);
    else if (id == ID_NEW_FOLDER)
      enable = enable && folder;
    if (id == ID_NEW_GAS_ALIAS) enable = enable && (flags & kDefaultGas);
    if (id == ID_NEW_Z4 || id == ID_NEW_Z4X) enable = enable && !editorOpen;
    ui->Enable(enable);
    return true;
  }
  if (code != (int)CN_COMMAND) return false;
  if (handlerInfo) return true;
  if (RefuseReadOnly() || editorOpen) return true;
  uint32_t made = kTreeItemNone;
  if (id == ID_NEW_FOLDER) {
    if (KindOf(flags) != kDeviceFolder && KindOf(flags) != kPartFolder) return true;
    SetStatusBarInfoId(0, IDS_NEW_FOLDER_PROMPT);
    made = m_model.NewFolder(focused, ResText(IDS_NEW_FOLDER_NAME));
    // The prompt stands until the folder has its name.
    m_namePrompted = made;
  } else if (id == ID_NEW_GAS_ALIAS) {
    uint32_t size = 0;
    const uint8_t* code4 = m_model.Store().Payload(focused, &size);
    if (!(flags & kDefaultGas) || !code4 || size < 4) return true;
    uint8_t gas[4];
    std::memcpy(gas, code4, 4);
    made = m_model.Insert(kNewGasAliasFlags, gas, 4, focused, kTreeInsertLast, ResText(IDS_NEW_GAS_ALIAS),
                          kGasAliasImage);
  } else {
    const uint32_t parent = KindOf(flags) == kDeviceFolder ? focused : m_model.FindRoot(kDevicePool);
    made = NewMachine(parent, id == ID_NEW_Z4X);
  }
  if (made == kTreeItemNone) return true;
  const uint32_t parent = m_model.Store().GetParentItem(made);
  if (!TreeItemOf(made)) InsertTreeItems(made, TreeItemOf(parent));
  SortChildren(parent);
  ItemChanged(parent);
  NoteKeptPool(made);
  ReopenEditor(made);
  return true;
}
