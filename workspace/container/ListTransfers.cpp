// A machine's alarm messages and measure values: the reads the workspace
// window posts to the port's task thread and the results that come back
// (message 1825 for tasks 0x8006 and 0x8007, message 1826 for each measured
// seam). The records land in the machine's lists and in the open view.
#include <winsock2.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devicelink/protocol/ComError.h"
#include "devicelink/tasks/ComThread.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/foundation.h"
#include "resources/ids/portwork.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/views/win/AlarmWnd.h"
#include "workspace/views/win/MeasureWnd.h"

using namespace itemflags;

namespace {
constexpr int kImageReceiving = 7;
constexpr int kImageMeasureList = 4;
constexpr int kImageAlarmList = 66;
constexpr size_t kMaxAlarms = 64;

bool IsBusType(uint32_t type) {
  return type == 3 || type == 4;
}

// An alarm block: the machine's 30-character name, the count, the entries.
std::vector<uint8_t> AlarmBlock(const char name[kMachineNameLength], const AlarmArea& area) {
  const uint32_t count = area.count > kMaxAlarms ? uint32_t(kMaxAlarms) : area.count;
  std::vector<uint8_t> block(kAlarmHead + count * sizeof(AlarmListEntry), 0);
  auto* head = reinterpret_cast<ListHead*>(block.data());
  std::memcpy(head->name, name, kMachineNameLength);
  head->count = count;
  // The task's entries have the list's layout: time, group and part, program, code.
  static_assert(sizeof(AlarmEntry) == sizeof(AlarmListEntry));
  std::memcpy(block.data() + kAlarmHead, area.entries, count * sizeof(AlarmListEntry));
  return block;
}
}  // namespace

bool CWorkspaceContainer::IsPortLogging(uint32_t item) {
  PortRecord port{};
  if (m_model.GetPortOfItem(item, &port) == kTreeItemNone) return false;
  ComputerRecord computer{};
  if (m_model.GetComputerOfItem(item, &computer) == kTreeItemNone || port.com >= 100) return false;
  if (!(computer.ports[port.com] & 0x04)) return false;
  FlashStatusBarError(1, IDS_PORT_LOGGING_NO_TRANSFER, int(port.com));
  return true;
}

Z4_COM_Thread* CWorkspaceContainer::TransferThread(uint32_t item, uint8_t address[3], bool unlockAndLogging) {
  PortRecord port{};
  const uint32_t portItem = m_model.GetPortOfItem(item, &port);
  Z4_COM_Thread* thread = portItem == kTreeItemNone ? nullptr : PortThread(portItem);
  if (!thread || !m_model.GetDeviceAddress(item, address)) return nullptr;
  if (unlockAndLogging && (!thread->UnlockMachine() || IsPortLogging(item))) return nullptr;
  // Only a device network's address names its network.
  if (!IsBusType(port.portType)) address[0] = 0;
  return thread;
}

bool CWorkspaceContainer::ReceiveAlarms(uint32_t list) {
  uint8_t address[3];
  Z4_COM_Thread* thread = TransferThread(list, address);
  if (!thread) return false;
  char name[kMachineNameLength] = {};
  m_model.GetDeviceName(list, name);
  BOOL deleteAfterReading = FALSE;
  if (!ReadOnly() && m_deleteAlarms) {
    // Alarms deleted on a machine are kept by its pool machine alone: the
    // user decides when there is none, or when its pool is not saved.
    const uint32_t pool = m_model.FindDeviceByName(0, name);
    const UINT question = pool == kTreeItemNone ? IDS_DELETE_ALARMS_NOT_IN_POOL
                          : InKeptPool(pool)    ? IDS_DELETE_ALARMS_POOL_KEPT
                                                : 0;
    deleteAfterReading =
        !question || ResMessageBox(m_hWnd, question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
  }
  if (!thread->PostReceiveAlarms(address, deleteAfterReading, m_hWnd, list)) {
    FlashStatusBarErrorStr(1, L"%s", Z4ComErrorText(Z4_ERR_NOT_SUPPORTED));
    return false;
  }
  m_alarmReads[list] = std::string(name, kMachineNameLength);
  m_model.SetImage(list, kImageReceiving);
  m_model.ChangeFlags(list, kBusy, kMayCut | kMayCopy);
  return true;
}

bool CWorkspaceContainer::ReceiveMeasureValues(uint32_t list, bool startMeasuring) {
  uint8_t address[3];
  Z4_COM_Thread* thread = TransferThread(list, address);
  if (!thread) return false;
  if (startMeasuring) {
    CWnd* main = GetTopLevelParent();
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    if (main) main->EnableWindow(FALSE);
    WaitForPortJobs(thread);
    if (main) main->EnableWindow(TRUE);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    thread->SetMeasuring(TRUE);
  }
  if (!thread->PostReceiveMeasureValues(address, m_hWnd, list)) {
    if (startMeasuring) thread->SetMeasuring(FALSE);
    FlashStatusBarErrorStr(1, L"%s", Z4ComErrorText(Z4_ERR_NOT_SUPPORTED));
    return false;
  }
  m_model.SetImage(list, kImageReceiving);
  m_model.ChangeFlags(list, kBusy, kMayCut | kMayCopy);
  return true;
}

void CWorkspaceContainer::ShowListAgain(uint32_t list) {
  if (list != kTreeItemNone && list == m_shown &&
      (m_viewKind == ViewKind::kAlarm || m_viewKind == ViewKind::kMeasure))
    ShowListPayload(list);
}

// Tasks 0x8006 and 0x8007 finished; the caller frees the copy.
void CWorkspaceContainer::OnListResult(const uint8_t* copy) {
  const auto* task = reinterpret_cast<const Z4_COM_TASK*>(copy);
  const uint32_t item = task->param1;
  const uint32_t flags = m_model.Flags(item);
  const bool present = flags != 0 && TreeItemOf(item) != nullptr;
  const bool alarms = task->code == porttask::kReceiveAlarms;
  std::string readName;
  if (alarms) {
    auto it = m_alarmReads.find(item);
    if (it != m_alarmReads.end()) {
      readName = it->second;
      m_alarmReads.erase(it);
    }
  }
  if (!present || !(flags & (alarms ? kAlarmList : kMeasureList))) {
    // Alarms the machine deleted after reading are kept by its pool machine
    // and in the activity protocol when their list went meanwhile.
    const auto& area = *reinterpret_cast<const AlarmArea*>(copy + porttask::kHeaderSize);
    if (alarms && task->success && area.acknowledge && area.count && readName.size() == kMachineNameLength) {
      uint32_t pool = m_model.FindDeviceByName(0, readName.data());
      std::vector<uint8_t> block = AlarmBlock(readName.data(), area);
      if (pool != kTreeItemNone && m_model.AppendAlarms(pool, block.data(), block.size())) {
        ShowListAgain(m_model.FindAlarmList(pool));
        NoteKeptPool(pool);
      }
      if (m_setup.log)
        m_setup.log->Log(L"MSG", IDS_LOGMSG_0038, int(area.count),
                         NarrowToLabel(readName.data(), kMachineNameLength).c_str());
    }
    return;
  }
  const uint32_t parent = m_model.Store().GetParentItem(item);
  if (task->success) {
    if (alarms) {
      const auto& area = *reinterpret_cast<const AlarmArea*>(copy + porttask::kHeaderSize);
      char name[kMachineNameLength] = {};
      if (parent != kTreeItemNone && area.count && m_model.GetDeviceName(item, name)) {
        std::vector<uint8_t> block = AlarmBlock(name, area);
        if (m_setup.log) m_setup.log->Log(L"MSG", IDS_LOGMSG_0038, int(area.count), PathText(parent).c_str());
        m_model.AppendAlarms(item, block.data(), block.size());
        ShowListAgain(item);
        uint32_t pool = m_model.FindDeviceByName(0, name);
        if (pool != kTreeItemNone && pool != parent &&
            m_model.AppendAlarms(pool, block.data(), block.size())) {
          ShowListAgain(m_model.FindAlarmList(pool));
          NoteKeptPool(pool);
        }
      }
      m_model.SetImage(item, kImageAlarmList);
    } else {
      m_model.SetImage(item, kImageMeasureList);
    }
    m_model.ChangeFlags(item, 0, kBusy | kNotCurrent);
    return;
  }
  // Failed: the task thread showed the error; the list shows that it is not read.
  const bool quiet = (flags & kNotCurrent) && StoreItemOf(m_tree.GetSelectedItem()) == item;
  m_model.ChangeFlags(item, TypeOf(flags) == kComputers ? kNotCurrent : 0, kBusy, quiet);
  if (alarms) {
    m_model.SetImage(item, kImageAlarmList);
    m_model.SetOverlay(item, 2);
  } else {
    m_model.SetImage(item, kImageMeasureList);
  }
}

// One measured seam of continuous measuring (message 1826).
LRESULT CWorkspaceContainer::OnMeasureValues(uint32_t list, uint8_t* copy) {
  struct Free {
    void operator()(void* p) const { free(p); }
  };
  std::unique_ptr<uint8_t, Free> own(copy);
  if (!copy || m_closing) return 0;
  const auto* head = reinterpret_cast<const MeasureRecordHead*>(copy);
  const uint32_t count = head->count;
  // The record's size as the task thread made it: room for one sample at least.
  const size_t size = kMeasureHead + kMeasureSample * (count ? size_t(count) : 1);
  const uint32_t flags = m_model.Flags(list);
  if (!flags || !(flags & kMeasureList) || !TreeItemOf(list)) return 0;
  const uint32_t machine = m_model.Store().GetParentItem(list);
  if (machine == kTreeItemNone) return 1;
  std::vector<uint8_t> block(kAlarmHead + size, 0);
  auto* listHead = reinterpret_cast<ListHead*>(block.data());
  m_model.GetDeviceName(list, listHead->name);
  listHead->count = 1;
  std::memcpy(block.data() + kAlarmHead, copy, size);
  if (m_model.AppendMeasures(list, block.data(), block.size())) ShowListAgain(list);
  if (m_setup.log) {
    const int part = head->part, group = head->bank;
    if (m_setup.useGroups)
      m_setup.log->Log(L"MSG", IDS_LOGMSG_0039, int(count), PathText(machine).c_str(), group, part);
    else
      m_setup.log->Log(L"MSG", IDS_LOGMSG_0039, int(count), PathText(machine).c_str(), 0, group * 31 + part);
  }
  return 1;
}
