// The shown record against its companion (the same machine or part in the
// device pool and on its port): the sheet marks the cells that differ from
// it, Apply stores the sheet onto it (over the measurement window: moves the
// selected seam to the pool machine's measure list), Auto name rebuilds the
// part's text lines, and "Mark Subitems Unchanged" clears the machines'
// difference marks.
#include <winsock2.h>

#include "foundation/logfile/LogFile.h"
#include "foundation/status/StatusTexts.h"
#include "resources/ids/frame.h"
#include "resources/ids/tray.h"
#include "resources/ids/treemenus.h"
#include "welddata/view/SchweissView.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/ListBlocks.h"
#include "workspace/views/win/MeasureWnd.h"

using namespace itemflags;

namespace {
constexpr int kDeviceSheet = 247, kMaterialSheet = 249;
}  // namespace

void CWorkspaceContainer::RefreshReference() {
  if (m_shown == kTreeItemNone || m_viewKind != ViewKind::kRecord || !m_view) return;
  auto* view = static_cast<CSchweissView*>(m_view.get());
  const uint32_t flags = m_model.Flags(m_shown);
  if (!(flags & (kPart | kDevice)) || (flags & kMaterial)) return;
  const uint32_t companion = m_model.FindCompanion(m_shown);
  PartRecord part{};
  DeviceRecord machine{};
  if (companion != kTreeItemNone && (flags & kPart) &&
      m_model.GetPartRecord(companion, part, nullptr, nullptr, true)) {
    view->SetOriginal(part.record.bytes);
  } else if (companion != kTreeItemNone && (flags & kDevice) &&
             m_model.GetDeviceRecord(companion, machine, nullptr, nullptr, true)) {
    view->SetOriginal(reinterpret_cast<const uint8_t*>(&machine.settings));
  } else {
    view->SetOriginal(nullptr);
  }
}

bool CWorkspaceContainer::ConfirmReplace(uint32_t target, uint32_t source) {
  CString text;
  text.Format(ResText(IDS_REPLACE_QUESTION).c_str(), m_model.GetItemText(target).c_str(),
              m_model.GetItemText(source).c_str());
  HWND focus = ::GetFocus();
  const bool yes = ::MessageBoxW(m_hWnd, text.GetString(), ResText(IDS_PLEASE_CONFIRM).c_str(),
                                 MB_YESNO | MB_ICONQUESTION) == IDYES;
  if (focus && ::IsWindow(focus)) ::SetFocus(focus);
  return yes;
}

bool CWorkspaceContainer::StoreShownRecord() {
  if (m_shown == kTreeItemNone || m_viewKind != ViewKind::kRecord) return false;
  const uint32_t shown = m_shown;
  if (KindOf(m_model.Flags(shown)) != kPart) {
    // A machine's settings: committed, and shown again as stored, so that
    // the sheet starts unchanged even when the commit found nothing to store.
    CommitView();
    ShowRecordView(shown);
    return true;
  }
  const uint32_t companion = m_model.FindCompanion(shown);
  if (companion == kTreeItemNone || !ConfirmReplace(companion, shown)) return false;
  const std::wstring target = m_model.GetItemText(companion), source = m_model.GetItemText(shown);
  // The sheet's bytes go onto the companion; a companion on a port is sent.
  if (!CopyOntoItem(companion, shown, false, false, true)) return false;
  if (m_setup.log) m_setup.log->Log(L"MSG", 64273, target.c_str(), source.c_str());
  m_model.CompareWithCompanion(shown);
  return true;
}

int CWorkspaceContainer::ApplicableMeasureRecord() const {
  if (m_viewKind != ViewKind::kMeasure || !m_view || !m_view->m_hWnd || m_shown == kTreeItemNone) return -1;
  // A port's list, whose machine has a namesake in the Z4 pool.
  if (TypeOf(m_model.Flags(m_shown)) != kComputers) return -1;
  char name[kMachineNameLength] = {};
  if (!m_model.GetDeviceName(m_shown, name) || m_model.FindDeviceByName(0, name) == kTreeItemNone) return -1;
  return static_cast<CMeasureWnd*>(m_view.get())->ChosenRecord();
}

void CWorkspaceContainer::ApplyMeasures() {
  const uint32_t list = m_shown;
  uint32_t flags = 0, size = 0;
  if (m_model.Store().GetItemFlags(list, &flags) != 0) return;
  const uint8_t* payload = m_model.Store().Payload(list, &size);
  const uint32_t companion = m_model.FindCompanion(list);
  if (!payload || companion == kTreeItemNone) return;
  std::vector<uint8_t> block(payload, payload + size);
  const int selected = ApplicableMeasureRecord();
  if (selected < 0) {
    // No seam chosen: the whole list goes, and this one is left empty.
    if (!m_model.AppendMeasures(companion, block.data(), block.size()) || !EmptyMeasureList(block)) return;
  } else {
    const std::vector<uint8_t> one = MeasureRecordAsList(block.data(), block.size(), uint32_t(selected));
    if (one.empty() || !m_model.AppendMeasures(companion, one.data(), one.size()) ||
        !RemoveMeasureRecord(block, uint32_t(selected)))
      return;
  }
  m_model.Store().SetItemData(list, flags, uint32_t(block.size()), block.data());
  NoteKeptPool(companion);
  ForceReselect(list);
}

void CWorkspaceContainer::ShowStatus(const std::wstring& text) {
  SetStatusBarInfo(0, L"%s", text.c_str());
}

bool CWorkspaceContainer::OnRecordCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  if (id != ID_APPLY && id != ID_AUTO_NAME && id != ID_MARK_UNCHANGED) return false;
  const bool update = code == (int)CN_UPDATE_COMMAND_UI;
  if (!update && code != (int)CN_COMMAND) return false;
  auto* ui = update ? static_cast<CCmdUI*>(extra) : nullptr;
  auto* view =
      m_viewKind == ViewKind::kRecord && m_view ? static_cast<CSchweissView*>(m_view.get()) : nullptr;
  const int sheet = view ? view->Sheet().Kind() : -1;
  bool possible = false;
  if (id == ID_APPLY) {
    possible = (view && m_shown != kTreeItemNone && view->IsModified()) || ApplicableMeasureRecord() >= 0;
  } else if (id == ID_AUTO_NAME) {
    possible = view && m_shown != kTreeItemNone && !ReadOnly() && !(m_model.Flags(m_shown) & kPreset) &&
               sheet != kDeviceSheet && sheet != kMaterialSheet;
  } else {
    const uint32_t item = FocusedItem();
    possible = item != kTreeItemNone && m_model.HasDifferenceMarks(item);
  }
  if (update) {
    if (ui) ui->Enable(possible);
    return true;
  }
  if (handlerInfo || !possible) return true;
  if (id == ID_APPLY && !view) {
    ApplyMeasures();
  } else if (id == ID_APPLY) {
    // The sheet hands its record back as a store request (StoreShownRecord).
    view->StoreToList();
  } else if (id == ID_AUTO_NAME) {
    if (RefuseReadOnly()) return true;
    unsigned bank = 0, group = 0, number = 0;
    if (!m_model.GetPartPosition(m_shown, &bank, &group, &number) || number == 0)
      bank = group = 0, number = 1;
    view->UpdateText(int(bank), int(group), int(number));
  } else {
    m_model.MarkUnchanged(FocusedItem());
    RefreshReference();
  }
  return true;
}
