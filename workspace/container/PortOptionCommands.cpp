// The options of a network port from its menu: what the surveillance reads
// (detailed logging, part and values on alarm or at a seam's end) and the
// search of every address on the network. Each change goes to the port's
// task thread, its record and its profile value at once.
#include <winsock2.h>

#include <string>

#include "devicelink/tasks/ComThread.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/PortOptions.h"

using namespace portoptions;

namespace {
constexpr UINT kDetailedLoggingCommand = 34056, kReadOnSeamEndCommand = 34064, kReadOnAlarmCommand = 34065,
               kScanAllNodesCommand = 34062;
constexpr uint32_t kNetworkPort = 3, kLoggingPort = 6;
constexpr size_t kAddresses = 512;

bool IsLoggingOption(UINT id, LoggingOption* option) {
  switch (id) {
    case kDetailedLoggingCommand:
      *option = LoggingOption::kDetailed;
      return true;
    case kReadOnSeamEndCommand:
      *option = LoggingOption::kOnSeamEnd;
      return true;
    case kReadOnAlarmCommand:
      *option = LoggingOption::kOnAlarm;
      return true;
    default:
      return false;
  }
}

uint8_t OptionBitOf(UINT id) {
  switch (id) {
    case kDetailedLoggingCommand:
      return kDetailedLogging;
    case kReadOnSeamEndCommand:
      return kReadOnSeamEnd;
    case kReadOnAlarmCommand:
      return kReadOnAlarm;
    default:
      return kScanAll;
  }
}
}  // namespace

bool CWorkspaceContainer::OnPortOptionCommand(UINT id, int code, void* extra,
                                              AFX_CMDHANDLERINFO* handlerInfo) {
  LoggingOption option{};
  const bool logging = IsLoggingOption(id, &option);
  if (!logging && id != kScanAllNodesCommand) return false;
  const bool update = code == (int)CN_UPDATE_COMMAND_UI;
  if (!update && code != (int)CN_COMMAND) return false;
  if (!update && handlerInfo) return true;  // asked only whether it is handled

  const uint32_t item = m_tree.m_hWnd ? FocusedItem() : kTreeItemNone;
  PortRecord found{};
  const uint32_t port = item == kTreeItemNone ? kTreeItemNone : m_model.GetPortOfItem(item, &found);
  uint32_t size = 0;
  auto* rec =
      port == kTreeItemNone ? nullptr : reinterpret_cast<PortRecord*>(m_model.Store().Payload(port, &size));
  if (rec && size < sizeof(PortRecord)) rec = nullptr;
  const uint32_t type = rec ? rec->portType : 0;
  const bool usable =
      rec && (logging ? type == kNetworkPort || type == kLoggingPort : type == kNetworkPort && !ReadOnly());
  if (update) {
    if (auto* ui = static_cast<CCmdUI*>(extra)) {
      ui->Enable(usable);
      ui->SetCheck(rec && (rec->options & OptionBitOf(id)) ? 1 : 0);
    }
    return true;
  }
  if (!usable) return true;
  Z4_COM_Thread* thread = PortThread(port);
  if (logging) {
    rec->options = ToggleLoggingOption(rec->options, option);
    if (thread) thread->SetOptions(WatchThreadOptions(rec->options));
  } else if (rec->options & kScanAll) {
    rec->options &= uint8_t(~kScanAll);
    if (thread) thread->StopScan();
  } else {
    rec->options |= kScanAll;
    if (thread) thread->StartScan(m_hWnd, 1, std::string(kAddresses, '1').c_str(), port);
  }
  SavePortOptions(*rec, true);
  return true;
}
