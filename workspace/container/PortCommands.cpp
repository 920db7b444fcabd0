// The port commands of the workspace window and their enabling: receive a
// machine, rescan, the port types and the network and surveillance selections.
#include <winsock2.h>

#include "classlib/core/ClThread.h"
#include "devicelink/tasks/ComThread.h"
#include "foundation/profile/Profile.h"
#include "resources/ids/frame.h"
#include "resources/ids/netcfg.h"
#include "server/netcfg/NetCfgDlg.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/PortOptions.h"

using namespace itemflags;

namespace {
struct PortTypeCommand {
  UINT id;
  uint32_t type;
};
// "V4o front port", "single Z4 (amp)", "Z4 Network", "Orbit", "single Z4 (pro2)", "V4ar USB port".
constexpr PortTypeCommand kPortTypes[] = {{34061, 1}, {34050, 2}, {34034, 3}, {34049, 4}, {34063, 5}, {34005, 7}};

const PortTypeCommand* FindPortType(UINT id) {
  for (const PortTypeCommand& c : kPortTypes)
    if (c.id == id) return &c;
  return nullptr;
}

bool IsPortTreeKind(uint32_t flags, uint32_t kind) { return (flags & (kind | kTypeMask)) == (kind | kComputers); }

// Items of the port tree that a receive can start from.
bool CanReceive(uint32_t flags) {
  if (!flags || (flags & kBusy)) return false;
  return IsPortTreeKind(flags, kDevice) || IsPortTreeKind(flags, kPart) || IsPortTreeKind(flags, kAlarmList) ||
         IsPortTreeKind(flags, kMeasureList);
}
}  // namespace

bool CWorkspaceContainer::OnPortCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  const PortTypeCommand* portType = FindPortType(id);
  const bool selection = id == kNetConfigCommand || id == kWatchConfigCommand;
  if (id != ID_RECEIVE && id != ID_RESCAN_PORTS && !portType && !selection) return false;
  const bool update = code == (int)CN_UPDATE_COMMAND_UI;
  if (!update && code != (int)CN_COMMAND) return false;
  if (!update && handlerInfo) return true;  // asked only whether it is handled

  const uint32_t item = m_tree.m_hWnd ? FocusedItem() : kTreeItemNone;
  const uint32_t flags = item == kTreeItemNone ? 0 : m_model.Flags(item);
  PortRecord port{};
  const uint32_t portItem = item == kTreeItemNone ? kTreeItemNone : m_model.GetPortOfItem(item, &port);
  ComputerRecord* computer = nullptr;
  uint32_t computerItem = item == kTreeItemNone ? kTreeItemNone : m_model.GetComputerOfItem(item);
  if (computerItem != kTreeItemNone)
    computer = reinterpret_cast<ComputerRecord*>(m_model.Store().Payload(computerItem));
  auto* ui = static_cast<CCmdUI*>(extra);

  if (id == ID_RECEIVE) {
    // A whole machine, a part, its alarms or its measure values.
    if (update) {
      if (ui) ui->Enable(CanReceive(flags));
      return true;
    }
    OnReceive();
    return true;
  }
  if (id == ID_RESCAN_PORTS) {
    if (update) {
      if (ui)
        ui->Enable(computer && computer->connected && m_model.Store().GetChildItem(computerItem) != kTreeItemNone);
      return true;
    }
    if (item == kTreeItemNone) return true;
    if (TypeOf(flags) == kComputers && (flags & kTopItem))
      StartServerCheck(item);
    else if (portItem != kTreeItemNone)
      ScanPort(item, false);
    return true;
  }
  Z4_COM_Thread* thread = portItem == kTreeItemNone ? nullptr : PortThread(portItem);
  if (selection) {
    // The addresses a network port scans, or those its surveillance watches.
    const bool watch = id == kWatchConfigCommand;
    const bool usable =
        thread && m_setup.profile && !ReadOnly() && (port.portType == 3 || (watch && port.portType == 6));
    if (update) {
      if (ui) ui->Enable(usable);
      return true;
    }
    if (!usable) return true;
    unsigned title = watch ? IDS_NETCFG_WATCH_CAPTION : IDS_NETCFG_SCAN_CAPTION;
    std::wstring caption = m_setup.texts ? m_setup.texts(title)
                                         : (watch ? L"Z4 Surveillance configuration" : L"Z4 Network configuration");
    CWnd* owner = AfxGetMainWnd() ? AfxGetMainWnd() : this;
    // The dialog's search asks the port's task thread for each block.
    std::unique_ptr<INetProbe> probe = MakeReadingProbe([thread](const Z4_DEV_ADDR& a, uint8_t* out) {
      uint32_t error = 0;
      return thread->ReadBlockAsOwner(a, out, &error);
    });
    if (!EditPortAddressMask(owner, probe.get(), *m_setup.profile, PortKey(port), watch, caption))
      return true;
    if (!watch) {
      ScanPort(portItem, false);
    } else if (port.options & portoptions::kWatching) {
      // A running surveillance takes the new selection at once.
      StopSurveillance(portItem);
      StartSurveillance(portItem);
    }
    return true;
  }
  // A port type.
  if (update) {
    if (ui) {
      ui->Enable(thread != nullptr);
      bool checked = portType->type == 5 ? (port.portType == 5 || port.portType == 6) : port.portType == portType->type;
      ui->SetCheck(portItem != kTreeItemNone && checked ? 1 : 0);
    }
    return true;
  }
  if (portItem == kTreeItemNone) return true;
  if (m_setup.profile)
    m_setup.profile->WriteInt(L"Ports", (PortKey(port) + L"Z4Type").c_str(), int(portType->type));
  ScanPort(portItem, false);
  return true;
}
