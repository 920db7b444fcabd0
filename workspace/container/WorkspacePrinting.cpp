// The workspace window's page printing and picture saving: it answers which
// item and view are shown; the page and the picture are drawn by the views.
#include "workspace/container/WorkspaceContainer.h"

#include "foundation/ui/PrintPage.h"
#include "welddata/view/SchweissView.h"
#include "workspace/views/win/MeasureWnd.h"

CMeasureWnd* CWorkspaceContainer::MeasureWindow() {
  return m_viewKind == ViewKind::kMeasure ? static_cast<CMeasureWnd*>(m_view.get()) : nullptr;
}

CSchweissView* CWorkspaceContainer::RecordView() {
  return m_viewKind == ViewKind::kRecord ? static_cast<CSchweissView*>(m_view.get()) : nullptr;
}

bool CWorkspaceContainer::MachineRecord(DeviceRecord& out) {
  uint32_t device = m_model.GetDeviceOfItem(m_shown);
  return device != kTreeItemNone && m_model.GetDeviceRecord(device, out);
}

std::wstring CWorkspaceContainer::ItemTitle() {
  if ((m_model.Flags(m_shown) & 0x0F) == 15) return L"";
  return DisplayName(m_shown);
}

std::wstring CWorkspaceContainer::ItemName() {
  std::wstring name;
  m_model.GetItemName(m_shown, name);
  return name;
}

bool CWorkspaceContainer::PartPosition(int* bank, int* group, int* part) {
  unsigned b = 0, g = 0, n = 0;
  if (!m_model.GetPartPosition(m_shown, &b, &g, &n)) return false;
  *bank = int(b);
  *group = int(g);
  *part = int(n);
  return true;
}

bool CWorkspaceContainer::CanPrintShown() {
  if (CMeasureWnd* measure = MeasureWindow()) return measure->CanPrint();
  if (CSchweissView* record = RecordView()) return record->CanPrint();
  return false;
}

// A picture is saved of a sheet of records (not of the sheets of the other
// record kinds) or of measured values.
bool CWorkspaceContainer::CanSaveShown() {
  if (CMeasureWnd* measure = MeasureWindow()) return measure->HasData();
  if (CSchweissView* record = RecordView()) return record->CanSaveToFile();
  return false;
}

// A handler query (handlerInfo given) runs nothing; a command that the shown
// view cannot print or save is handled by doing nothing.
bool CWorkspaceContainer::OnPrintCommands(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  if (id != kPrintCommand && id != kSaveGraphicsCommand) return false;
  const auto possible = [&] { return id == kPrintCommand ? CanPrintShown() : CanSaveShown(); };
  if (code == (int)CN_UPDATE_COMMAND_UI) {
    if (extra) static_cast<CCmdUI*>(extra)->Enable(possible());
    return true;
  }
  if (code != (int)CN_COMMAND) return false;
  if (handlerInfo || !possible()) return true;
  if (id == kPrintCommand)
    PrintWithCallback(PrintSelectionCallback, static_cast<IPrintSelection*>(this), this);
  else {
    PictureSaving saving = m_pictureSaving;
    if (!saving.profile) saving.profile = m_setup.profile;
    SaveSelectionGraphics(m_hWnd, *this, saving);
  }
  return true;
}
