// A port's background work switched from the workspace: continuous measuring
// of a machine (command 34038) and the surveillance of the port's machines
// (command 34079), with the port's options kept in the profile.
#include <winsock2.h>

#include <string>

#include "devicelink/tasks/ComThread.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/profile/Profile.h"
#include "foundation/status/StatusTexts.h"
#include "resources/ids/foundation.h"
#include "resources/ids/portwork.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/PortOptions.h"

using namespace itemflags;

namespace {
using portoptions::kWatching;
constexpr uint32_t kNetworkPort = 3, kOrbitPort = 4, kLoggingPort = 6;

// Both parts must match: a measure list of another type fails, and so does a computers item that
// is no measure list.
bool IsPortMeasureList(uint32_t flags) {
  return (flags & (kMeasureList | kTypeMask)) == (kMeasureList | kComputers);
}
}  // namespace

// Starts the watch task of a port, or starts it afresh when one is running. The kWatching bit is
// set and saved only once the task is posted, so the menu and the profile don't show a
// surveillance that failed to start.
bool CWorkspaceContainer::StartSurveillance(uint32_t port) {
  uint32_t size = 0;
  auto* rec = reinterpret_cast<PortRecord*>(m_model.Store().Payload(port, &size));
  Z4_COM_Thread* thread = PortThread(port);
  // The size is checked before any field of the record is read.
  if (!rec || size < sizeof(PortRecord) || !(m_model.Flags(port) & kComPort) || !thread) return false;
  // A surveillance already queued ends first: one watch task per port.
  const bool restart = (rec->options & kWatching) != 0;
  // The bit stays set in the record during this stop; restart remembers that a failed post has to
  // take it back.
  if (restart) thread->StopWatch();
  thread->SetOptions(portoptions::WatchThreadOptions(rec->options));
  const std::wstring key = PortKey(*rec);
  // A logging port is watched with the single mark "1"; other ports take one mark per character of
  // their profile text.
  std::string mask = "1";
  if (rec->portType != kLoggingPort) {
    std::wstring text = m_setup.profile
                            ? m_setup.profile->GetString(L"Z4Network", (L"WatchWhat" + key).c_str(), L"")
                            : std::wstring();
    // Positions are kept and everything but '1' counts as off: "1x01" becomes "1001". Without a
    // profile or an entry the mask is empty.
    mask.assign(text.size(), '0');
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == L'1') mask[i] = '1';
  }
  const uint32_t root = m_model.FindRoot(kSurveillanceLog);
  if (!thread->PostWatch(m_hWnd, mask.c_str(), root)) {
    FlashStatusBarError(1, IDS_SELECT_WATCHED_DEVICE);
    // A surveillance that ran is stopped now, also in the menu and the profile.
    if (restart) {
      rec = reinterpret_cast<PortRecord*>(m_model.Store().Payload(port));
      rec->options &= uint8_t(~kWatching);
      if (m_setup.log) m_setup.log->Log(L"MSG", IDS_LOGMSG_0041, key.c_str());
      SavePortOptions(*rec, true);
    }
    return false;
  }
  // Looked up again, so that the change doesn't rest on the pointer from before the post.
  rec = reinterpret_cast<PortRecord*>(m_model.Store().Payload(port));
  rec->options |= kWatching;
  if (m_setup.log) m_setup.log->Log(L"MSG", IDS_LOGMSG_0042, key.c_str());
  SavePortOptions(*rec, true);
  return true;
}

bool CWorkspaceContainer::StopSurveillance(uint32_t port) {
  uint32_t size = 0;
  auto* rec = reinterpret_cast<PortRecord*>(m_model.Store().Payload(port, &size));
  if (!rec || size < sizeof(PortRecord) || !(m_model.Flags(port) & kComPort) ||
      !(rec->options & kWatching))
    return false;
  // Without a thread there is no task to end, but the bit is still cleared and saved.
  if (Z4_COM_Thread* thread = PortThread(port)) thread->StopWatch();
  rec->options &= uint8_t(~kWatching);
  if (m_setup.log) m_setup.log->Log(L"MSG", IDS_LOGMSG_0041, PortKey(*rec).c_str());
  SavePortOptions(*rec, true);
  return true;
}

void CWorkspaceContainer::OnSurveillance() {
  PortRecord rec{};
  // This record is a copy that only decides the direction; both calls fetch the stored one
  // themselves and change it there.
  const uint32_t port = m_model.GetPortOfItem(FocusedItem(), &rec);
  if (port == kTreeItemNone) return;
  if (rec.options & kWatching)
    StopSurveillance(port);
  else
    StartSurveillance(port);
}

void CWorkspaceContainer::OnContinuousMeasuring() {
  const uint32_t list = FocusedItem();
  if (list == kTreeItemNone || !IsPortMeasureList(m_model.Flags(list))) return;
  PortRecord rec{};
  const uint32_t port = m_model.GetPortOfItem(list, &rec);
  Z4_COM_Thread* thread = port == kTreeItemNone ? nullptr : PortThread(port);
  if (!thread || rec.portType == kOrbitPort) return;
  // These checks hold for switching off as well as on: a machine that stays locked or a port that
  // is logging leaves the measuring as it is.
  if (!thread->UnlockMachine() || IsPortLogging(list)) return;
  const std::wstring text = PathText(list);
  if (thread->IsMeasuring()) {
    thread->SetMeasuring(FALSE);
    if (rec.options & kWatching) {
      // Measuring held the port alone; the surveillance goes on once it ended.
      WaitForPortJobs(thread);
      // The stored kWatching bit normally still stands here, so this takes the restart path: the
      // old watch is stopped first, and a failed post clears the bit.
      StartSurveillance(port);
    }
    if (m_setup.log) m_setup.log->Log(L"MSG", IDS_LOGMSG_0027, text.c_str());
    return;
  }
  // The start is logged only when the receive was accepted.
  if (ReceiveMeasureValues(list, true) && m_setup.log)
    m_setup.log->Log(L"MSG", IDS_LOGMSG_0026, text.c_str());
}

// Serves both the menu's state and the command itself. False passes the message on to other
// handlers, so it is returned only for foreign ids and codes.
bool CWorkspaceContainer::OnBackgroundCommand(UINT id, int code, void* extra,
                                              AFX_CMDHANDLERINFO* handlerInfo) {
  if (id != kContinuousMeasuringCommand && id != kSurveillanceCommand) return false;
  const bool update = code == (int)CN_UPDATE_COMMAND_UI;
  if (!update && code != (int)CN_COMMAND) return false;
  if (!update && handlerInfo) return true;  // asked only whether it is handled
  if (!update) {
    if (id == kContinuousMeasuringCommand)
      OnContinuousMeasuring();
    else
      OnSurveillance();
    return true;
  }
  auto* ui = static_cast<CCmdUI*>(extra);
  if (!ui) return true;
  // The focus is asked for only once the tree has its window; before that both entries are
  // disabled and unchecked.
  const uint32_t item = m_tree.m_hWnd ? FocusedItem() : kTreeItemNone;
  PortRecord rec{};
  const uint32_t port = item == kTreeItemNone ? kTreeItemNone : m_model.GetPortOfItem(item, &rec);
  Z4_COM_Thread* thread = port == kTreeItemNone ? nullptr : PortThread(port);
  if (id == kContinuousMeasuringCommand) {
    // The same port and list tests as in OnContinuousMeasuring; unlocking and logging are left to
    // the click, so an enabled entry may still do nothing.
    ui->Enable(thread && rec.portType != kOrbitPort && IsPortMeasureList(m_model.Flags(item)));
    ui->SetCheck(thread && thread->IsMeasuring() ? 1 : 0);
  } else {
    // A port whose machines report: a device network or Protocol 2 logging.
    ui->Enable(port != kTreeItemNone && !ReadOnly() &&
               (rec.portType == kNetworkPort || rec.portType == kLoggingPort));
    // The check mark follows the saved option, while the one for measuring asks the thread. A port
    // can thus show surveillance as on while measuring holds it.
    ui->SetCheck(port != kTreeItemNone && (rec.options & kWatching) ? 1 : 0);
  }
  return true;
}
