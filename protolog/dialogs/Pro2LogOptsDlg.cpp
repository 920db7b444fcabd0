/*
 * Shows the logging configuration as a tree of jobs, servers and COM ports, with the selected
 * job's settings beside it. Fill builds the tree and m_jobs together, so the index in a job item's
 * data is also its position in m_jobs and its number in the configuration. Each add, edit or
 * removal therefore ends in a new Fill. Switching and renaming go to the server objects at once,
 * and the tree then shows what they report. Between user actions a ping cycle walks through the
 * servers and ports and updates their texts and overlays.
 */
#include "protolog/dialogs/Pro2LogOptsDlg.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <cstring>
#include <cwchar>

#include "devicelink/client/Z4ToolClient.h"
#include "foundation/texts/Texts.h"
#include "foundation/threads/ThreadStart.h"
#include "foundation/ui/Placement.h"
#include "foundation/waitguards/WaitGuards.h"
#include "protolog/dialogs/LogOptionsUi.h"
#include "protolog/dialogs/Pro2LogJobOptsDlg.h"
#include "protolog/dialogs/ServerPing.h"
#include "protolog/jobs/LogCfgClient.h"
#include "resources/ids/logoptions.h"

using namespace logtree;

namespace {

// Fires once after OnInitDialog, which leaves the first reading of the jobs until the dialog's
// message loop runs.
constexpr UINT_PTR kStartTimer = 11;
using logoptions::kPingCycleMs;
using logoptions::kPingStepMs;
constexpr LPCWSTR kSetup = L"Setup";
constexpr LPCWSTR kPlacementKey = L"Pro2LogOptsDlgPos";

// The read-only fields of the selected job, in the order they are filled.
constexpr int kJobFields[] = {IDC_LOGOPT_FOLDER,  IDC_LOGOPT_SPEC,    IDC_LOGOPT_IP,    IDC_SPS_FETCH_PORT,
                              IDC_SPS_WRITE_PORT, IDC_SPS_FETCH_AREA, IDC_SPS_FETCH_DB, IDC_SPS_FETCH_START,
                              IDC_SPS_LENGTH,     IDC_SPS_WRITE_AREA, IDC_SPS_WRITE_DB, IDC_SPS_WRITE_START};

void SetNumber(HWND dlg, int id, unsigned value) {
  ::SetDlgItemInt(dlg, id, value, FALSE);
}

}  // namespace

CPro2LogOptsDlg::CPro2LogOptsDlg(CWnd* parent, CPro2LogCfgClient* cfg)
    : CDialog(IDD_PRO2LOG_OPTS, parent), m_cfg(cfg) {
  logoptions::InitControls();
}

CPro2LogOptsDlg::~CPro2LogOptsDlg() {
  if (m_smallIcon) ::DestroyIcon(m_smallIcon);
  if (m_largeIcon) ::DestroyIcon(m_largeIcon);
}

// Sets up the controls only; the tree stays empty until the start timer calls Fill.
BOOL CPro2LogOptsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_tree.Setup(::GetDlgItem(m_hWnd, IDC_LOGOPT_TREE));
  m_hand = logoptions::HandCursor();
  BindControl(IDC_LOGOPT_TREE, Geometry::ParseConstraint(L"CX+CY"));
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    const int id = ::GetDlgCtrlID(child);
    // The tree has its own constraint from above, which the loop would otherwise replace.
    if (id == IDC_LOGOPT_TREE) continue;
    const bool button =
        id == IDC_LOGOPT_ADD || id == IDC_LOGOPT_EDIT || id == IDC_LOGOPT_REMOVE || id == IDCANCEL;
    // Controls with an ID of zero or below, such as static texts with -1, can't be told apart by
    // ID and get no constraint.
    if (id > 0) BindControl(id, Geometry::ParseConstraint(button ? L"X+Y" : L"X"));
  }
  m_ping.Attach(m_hWnd);
  ::SetTimer(m_hWnd, kStartTimer, 10, nullptr);
  // There are no jobs yet, so this empties the fields and disables Edit and Remove.
  ShowJob(-1);
  return TRUE;
}

BOOL CPro2LogOptsDlg::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (msg == WM_TIMER && wParam == kStartTimer) {
    ::KillTimer(m_hWnd, kStartTimer);
    RestoreWindowPlacement(this, kSetup, kPlacementKey);
    logoptions::SetIcons(m_hWnd, &m_smallIcon, &m_largeIcon);
    Fill();
    m_ping.Start(kPingStepMs);
    return TRUE;
  }
  if (m_ping.OnMessage(
          msg, wParam, lParam, [this] { PingNext(); },
          [this](const PingBlock& answer) { OnPingAnswer(answer); })) {
    *pResult = 0;
    return TRUE;
  }
  if (msg == WM_SETCURSOR) {
    // Switch handles messages while it waits, so cursor messages arrive here during that time. The
    // check comes before the hand so that the wait cursor also covers the tree.
    if (m_waiting) {
      ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
      *pResult = TRUE;
      return TRUE;
    }
    if ((HWND)wParam == m_tree.m_hWnd && m_hand) {
      HTREEITEM item = logoptions::IconUnderCursor(m_tree);
      const DWORD kind = item ? DWORD(m_tree.GetItemData(item)) & kKindMask : 0;
      // Root and job are the kinds Switch acts on; server and port icons keep the normal cursor.
      if (kind == kRoot || kind == kJob) {
        ::SetCursor(m_hand);
        *pResult = TRUE;
        return TRUE;
      }
    }
  }
  return CDialog::OnWndMsg(msg, wParam, lParam, pResult);
}

// Replaces the tree and the job clients. Item handles and pointers into m_jobs from before are
// invalid afterwards, so neither may be held across a call.
void CPro2LogOptsDlg::Fill() {
  ::SendMessageW(m_tree.m_hWnd, WM_SETREDRAW, FALSE, 0);
  // The items go before the jobs, so a selection notice sent during deletion still finds m_jobs
  // filled.
  m_tree.DeleteAllItems();
  m_jobs.clear();
  HTREEITEM root = m_tree.InsertItem(LoadResString(IDS_LOGOPT_WORKPLACE).GetString(), kImageRoot, kRoot,
                                     nullptr, m_cfg->IsLogging() ? 0 : INDEXTOOVERLAYMASK(kOverlayOff));
  const uint32_t count = m_cfg->GetJobCount();
  for (uint32_t j = 0; j < count; ++j) {
    std::unique_ptr<CPro2LogJobClient> job = m_cfg->GetJob(j);
    // Ends the list instead of skipping the job: a gap would shift the later entries of m_jobs
    // against the index in their items.
    if (!job) break;
    HTREEITEM item = m_tree.InsertItem(job->GetName(), kImageJob, kJob + j, root,
                                       job->IsIncluded() ? 0 : INDEXTOOVERLAYMASK(kOverlayOff));
    logoptions::AddServers(m_tree, *job, item);
    m_jobs.push_back(std::move(job));
  }
  m_tree.Expand(root, TVE_EXPAND);
  ::SendMessageW(m_tree.m_hWnd, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(m_tree.m_hWnd, nullptr, TRUE);
  // Brings the fields in line with the new tree; with nothing selected they are emptied.
  ShowJob(SelectedJob());
}

// Climbs from the item to its job, so a server or port item gives the job it belongs to. The root
// and a null item give -1.
int CPro2LogOptsDlg::JobOf(HTREEITEM item) const {
  for (; item; item = m_tree.GetParentItem(item)) {
    const DWORD data = DWORD(m_tree.GetItemData(item));
    if ((data & kKindMask) == kJob) {
      const int job = int(data & kIndexMask);
      // An item can exist before its job is in m_jobs, as Fill inserts it first; this check then
      // gives -1 instead of an index past the end.
      return job < int(m_jobs.size()) ? job : -1;
    }
  }
  return -1;
}

// Compares the whole item data, kind and index together, and gives null if the tree has no such
// job.
HTREEITEM CPro2LogOptsDlg::JobItem(int job) const {
  HTREEITEM root = m_tree.GetRootItem();
  for (HTREEITEM h = root ? m_tree.GetChildItem(root) : nullptr; h; h = m_tree.GetNextSiblingItem(h))
    if (DWORD(m_tree.GetItemData(h)) == kJob + DWORD(job)) return h;
  return nullptr;
}

int CPro2LogOptsDlg::SelectedJob() const {
  return JobOf(m_tree.GetSelectedItem());
}

// Takes -1 for no job; any other value has to be a valid index into m_jobs, as it is not checked
// here.
void CPro2LogOptsDlg::ShowJob(int job) {
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_LOGOPT_EDIT), job >= 0);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_LOGOPT_REMOVE), job >= 0);
  if (job < 0) {
    for (int id : kJobFields) ::SetDlgItemTextW(m_hWnd, id, L"");
    ::SendDlgItemMessageW(m_hWnd, IDC_LOGOPT_IP, IPM_CLEARADDRESS, 0, 0);
    ::CheckDlgButton(m_hWnd, IDC_LOGOPT_PLC, BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_LOGOPT_SEPARATE, BST_UNCHECKED);
    return;
  }
  CPro2LogJobClient& j = *m_jobs[job];
  ::SetDlgItemTextW(m_hWnd, IDC_LOGOPT_FOLDER, j.GetLogPath().c_str());
  ::SetDlgItemTextW(m_hWnd, IDC_LOGOPT_SPEC, j.GetPathSpec().c_str());
  ::CheckDlgButton(m_hWnd, IDC_LOGOPT_SEPARATE, j.GetSeparateSeams() ? BST_CHECKED : BST_UNCHECKED);
  PRO2SPSSETTINGS s{};
  j.GetSpsSettings(&s);
  ::CheckDlgButton(m_hWnd, IDC_LOGOPT_PLC, s.fetchPartNumber ? BST_CHECKED : BST_UNCHECKED);
  ::SendDlgItemMessageW(m_hWnd, IDC_LOGOPT_IP, IPM_SETADDRESS, 0, (LPARAM)s.ipv4);
  SetNumber(m_hWnd, IDC_SPS_FETCH_PORT, s.fetchPort);
  SetNumber(m_hWnd, IDC_SPS_WRITE_PORT, s.writePort);
  ::SetDlgItemTextW(m_hWnd, IDC_SPS_FETCH_AREA, logoptions::AreaName(s.fetchArea));
  ::SetDlgItemTextW(m_hWnd, IDC_SPS_WRITE_AREA, logoptions::AreaName(s.writeArea));
  SetNumber(m_hWnd, IDC_SPS_FETCH_DB, s.fetchDb);
  SetNumber(m_hWnd, IDC_SPS_FETCH_START, s.fetchStart);
  SetNumber(m_hWnd, IDC_SPS_LENGTH, s.byteCount);
  SetNumber(m_hWnd, IDC_SPS_WRITE_DB, s.writeDb);
  SetNumber(m_hWnd, IDC_SPS_WRITE_START, s.writeStart);
}

// Acts on the root and on jobs and ignores servers and ports. The overlay changes before the call
// as immediate feedback and is set again from the reported state afterwards.
void CPro2LogOptsDlg::Switch(HTREEITEM item) {
  const DWORD data = DWORD(m_tree.GetItemData(item));
  if (data == kRoot) {
    const bool on = m_tree.Overlay(item) == kOverlayOff;
    m_tree.SetOverlay(item, on ? 0 : kOverlayOff);
    {
      CWaitDisableWnd wait(this);
      m_waiting = true;
      // A switch still running on the server is waited for first.
      const DWORD start = timeGetTime();
      // Both waits measure from the same start, so kSwitchWaitMs limits them together: if the
      // first uses it up, the second ends at once. The unsigned difference stays right when the
      // timer wraps, as from 0xFFFFFFF0 to 0x10, which is 32 ms.
      auto busy = [&] { return m_cfg->IsLogSwitchBusy() && timeGetTime() - start < kSwitchWaitMs; };
      while (busy()) logoptions::PumpFor(50);
      on ? m_cfg->LogOn() : m_cfg->LogOff();
      while (busy()) logoptions::PumpFor(50);
      m_waiting = false;
    }
    // After a timeout or a failed switch this puts back the overlay that matches the real state.
    m_tree.SetOverlay(item, m_cfg->IsLogging() ? 0 : kOverlayOff);
  } else if ((data & kKindMask) == kJob) {
    const int job = JobOf(item);
    if (job < 0) return;
    const bool include = m_tree.Overlay(item) == kOverlayOff;
    m_tree.SetOverlay(item, include ? 0 : kOverlayOff);
    m_jobs[job]->SetIncluded(include);
    m_tree.SetOverlay(item, m_jobs[job]->IsIncluded() ? 0 : kOverlayOff);
  }
}

BOOL CPro2LogOptsDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr->idFrom != IDC_LOGOPT_TREE) return CDialog::OnNotify(wParam, lParam, pResult);
  switch (hdr->code) {
    case TVN_SELCHANGEDW:
      // Uses the new item from the notice itself, which also works with a null item when the
      // selection is lost.
      ShowJob(JobOf(reinterpret_cast<const NMTREEVIEWW*>(lParam)->itemNew.hItem));
      return TRUE;
    case NM_CLICK: {
      if (HTREEITEM item = logoptions::IconUnderCursor(m_tree)) Switch(item);
      return TRUE;
    }
    // A nonzero result stops the tree from expanding or collapsing the item as well.
    case NM_DBLCLK:
      if (SelectedJob() >= 0) OnEdit();
      *pResult = 1;
      return TRUE;
    case TVN_KEYDOWN: {
      const WORD key = reinterpret_cast<const NMTVKEYDOWN*>(lParam)->wVKey;
      HTREEITEM selected = m_tree.GetSelectedItem();
      if (key == VK_SPACE && selected) Switch(selected);
      // Starts editing for any selected item; the TVN_BEGINLABELEDITW case below then refuses it
      // for all but jobs.
      if (key == VK_F2 && selected) m_tree.EditLabel(selected);
      *pResult = key == VK_SPACE;
      return TRUE;
    }
    case TVN_BEGINLABELEDITW: {
      const HTREEITEM item = reinterpret_cast<const NMTVDISPINFOW*>(lParam)->item.hItem;
      *pResult = (DWORD(m_tree.GetItemData(item)) & kKindMask) != kJob;  // only jobs are renamed
      return TRUE;
    }
    case TVN_ENDLABELEDITW: {
      const TVITEMW& item = reinterpret_cast<const NMTVDISPINFOW*>(lParam)->item;
      const int job = JobOf(item.hItem);
      *pResult = FALSE;
      // The text is null when editing was cancelled. The result stays FALSE so the tree doesn't
      // take the typed text itself; the item gets the name the job reports after SetName.
      if (item.pszText && job >= 0) {
        m_jobs[job]->SetName(item.pszText);
        m_tree.SetItemText(item.hItem, m_jobs[job]->GetName().c_str());
      }
      return TRUE;
    }
    default:
      return CDialog::OnNotify(wParam, lParam, pResult);
  }
}

BOOL CPro2LogOptsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case IDC_LOGOPT_ADD:
        OnAdd();
        return TRUE;
      case IDC_LOGOPT_EDIT:
        OnEdit();
        return TRUE;
      case IDC_LOGOPT_REMOVE:
        OnRemove();
        return TRUE;
      default:
        break;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CPro2LogOptsDlg::RunJobDialog(int job) {
  // Covers the -1 of SelectedJob and of an empty list in OnAdd, so callers need not check.
  if (job < 0 || job >= int(m_jobs.size())) return;
  m_ping.Stop();  // no pings while the job is edited
  {
    // The dialog works on a plain pointer into m_jobs. The inner block ends it before Fill
    // destroys that job client.
    CPro2LogJobOptsDlg dialog(this, m_jobs[job].get());
    dialog.DoModal();
  }
  Fill();
  m_ping.Start(kPingStepMs);
  // Fill has dropped the selection. Selecting the job again raises TVN_SELCHANGEDW, which shows
  // its changed settings.
  if (HTREEITEM item = JobItem(job)) m_tree.SelectItem(item);
}

// Lists each server followed by its ports, in tree order. A server with COM1 and COM2 and then a
// second server give the indexes 0, 1, 2 and 3, which is what the ping index counts.
std::vector<HTREEITEM> CPro2LogOptsDlg::PingItems() const {
  std::vector<HTREEITEM> items;
  HTREEITEM root = m_tree.GetRootItem();
  for (HTREEITEM job = root ? m_tree.GetChildItem(root) : nullptr; job; job = m_tree.GetNextSiblingItem(job))
    for (HTREEITEM server = m_tree.GetChildItem(job); server; server = m_tree.GetNextSiblingItem(server)) {
      items.push_back(server);
      for (HTREEITEM com = m_tree.GetChildItem(server); com; com = m_tree.GetNextSiblingItem(com))
        items.push_back(com);
    }
  return items;
}

void CPro2LogOptsDlg::PingNext() {
  const std::vector<HTREEITEM> items = PingItems();
  if (m_ping.Index() >= items.size()) return m_ping.Start(kPingCycleMs);
  HTREEITEM item = items[m_ping.Index()];
  HTREEITEM server = item;
  const DWORD data = DWORD(m_tree.GetItemData(item));
  // A port has no address of its own; the host index is in the data of its parent, the server
  // item.
  if ((data & kKindMask) == kCom) server = m_tree.GetParentItem(item);
  const int job = JobOf(item);
  auto block = std::make_unique<PingBlock>();
  // The test for a job comes first, as -1 must not be used as an index into m_jobs.
  if (job < 0 || !m_jobs[job]->GetHostAddress(DWORD(m_tree.GetItemData(server)) & kIndexMask, &block->ipv4,
                                              &block->port)) {
    return m_ping.Start(kPingCycleMs);
  }
  // Zero marks a ping of the server itself, and OnPingAnswer chooses the text by it.
  block->com = (data & kKindMask) == kCom ? (data & kIndexMask) : 0;
  m_ping.Send(m_tree, item, std::move(block));
}

void CPro2LogOptsDlg::OnPingAnswer(const PingBlock& answer) {
  const std::vector<HTREEITEM> items = PingItems();
  HTREEITEM item = m_ping.Answered(m_tree, items, answer);
  // An answer that fits no item in the present tree, for instance after a Fill, changes nothing.
  if (!item) return;
  wchar_t text[320];
  // A server's text is built by ServerPingText. A port that answers after 12 ms shows its number
  // with the answer word and "12 ms" in brackets; a silent one goes back to just "COM3".
  if (!answer.com) {
    m_tree.SetItemText(item, logoptions::ServerPingText(answer).c_str());
  } else if (answer.answered) {
    std::swprintf(text, 320, L"COM%u [%ls %lu ms]", answer.com, LoadResString(IDS_LOGOPT_ANSWER).GetString(),
                  (unsigned long)answer.ms);
    m_tree.SetItemText(item, text);
  } else {
    std::swprintf(text, 320, L"COM%u", answer.com);
    m_tree.SetItemText(item, text);
  }
  m_tree.SetOverlay(item, answer.answered ? 0 : kOverlayNoAnswer);
  m_ping.Advance(items.size());
}

void CPro2LogOptsDlg::OnAdd() {
  std::unique_ptr<CPro2LogJobClient> job = m_cfg->AddJob();
  if (!job) {
    ResMessageBox(m_hWnd, IDS_LOGOPT_NO_JOB, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  Fill();
  // Opens the last job in the list, taking the new job to be appended at the end.
  RunJobDialog(int(m_jobs.size()) - 1);
}

void CPro2LogOptsDlg::OnEdit() {
  RunJobDialog(SelectedJob());
}

void CPro2LogOptsDlg::OnRemove() {
  const int job = SelectedJob();
  if (job < 0) return;
  // The tree index serves as the configuration's job number, which holds because Fill read the
  // jobs in that order. The next Fill has to follow directly, since later jobs move up by one.
  m_cfg->DeleteJob(uint32_t(job));
  Fill();
  m_ping.Start(kPingStepMs);
}

// Runs for OK and Cancel alike, because changes have already gone to the jobs and only saving is
// left. The flag keeps a second call from saving again.
void CPro2LogOptsDlg::Close() {
  if (m_closed) return;
  m_closed = true;
  m_ping.Stop();
  SaveWindowPlacement(this, kSetup, kPlacementKey);
  m_cfg->Save();
}

void CPro2LogOptsDlg::OnOK() {
  // Enter while a name is edited ends the edit, not the dialog.
  if (m_tree.GetEditControl()) {
    // FALSE keeps the typed name, which then passes through the TVN_ENDLABELEDITW case to the job.
    m_tree.SendMessage(TVM_ENDEDITLABELNOW, FALSE, 0);
    return;
  }
  Close();
  CDialog::OnOK();
}

void CPro2LogOptsDlg::OnCancel() {
  // Escape during a rename ends just the edit; TRUE discards the typed name.
  if (m_tree.GetEditControl()) {
    m_tree.SendMessage(TVM_ENDEDITLABELNOW, TRUE, 0);
    return;
  }
  Close();
  CDialog::OnCancel();
}
