// Parts, group directories and whole machines to and from a port's machine:
// the Receive and Send commands, the tasks they post (0x8001, 0x8003,
// 0x8004, 0x8005) with the item marked busy, the results that come back as
// message 1825, and the copy of one item's data onto another.
#include <winsock2.h>

#include <cstring>
#include <string>
#include <vector>

#include "devicelink/protocol/ComError.h"
#include "devicelink/tasks/ComThread.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/foundation.h"
#include "resources/ids/frame.h"
#include "resources/ids/portwork.h"
#include "welddata/record/GasTable.h"
#include "welddata/record/RecordOps.h"
#include "welddata/view/SchweissView.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/ClipboardBlocks.h"
#include "workspace/model/MachineImage.h"
#include "workspace/model/MachineItems.h"

using namespace itemflags;

namespace {
constexpr int kImageReceiving = 7;
constexpr int kImageSending = 62;
constexpr int kImageError = 63;
constexpr int kImagePart = 11;
constexpr int kOverlayNotCurrent = 2, kOverlayAdjusted = 3;
constexpr uint16_t kDefaultServerPort = 5551;
constexpr size_t kPartName = 176, kPartNameLength = 20;
constexpr size_t kRecordKind = 14;
constexpr size_t kOldDataMark = 64;

bool IsPortTreeKind(uint32_t flags, uint32_t kind) {
  return (flags & (kind | kTypeMask)) == (kind | kComputers);
}

bool IsBusType(uint32_t type) { return type == 3 || type == 4; }

// Errors of one part the machine cannot take.
bool IsPartRefusal(uint8_t error) {
  return error == Z4_ERR_NO_MATERIAL || error == Z4_ERR_MATERIAL_FIRMWARE || error == Z4_ERR_PROCESS_FIRMWARE;
}

// The second parameter of a directory send that changes only difference marks.
constexpr uint32_t kMarksOnlySent = 1;

// The two directories differ only in the adjusted-parts masks of the banks
// (and their copies on pages 2 and 3 of bank 0, which copy the common page).
bool OnlyMarksDiffer(const uint8_t* a, const uint8_t* b) {
  for (size_t i = 0; i < machineimage::kDirectorySize; ++i) {
    if (a[i] == b[i]) continue;
    const size_t page = i / machineimage::kBlock, at = i % machineimage::kBlock;
    const bool mark = at >= machineimage::kMasks && at < machineimage::kMasks + 16 && page != 1;
    if (!mark || (page > 3 && page % kGroupsPerBank != 0)) return false;
  }
  return true;
}

// The image holds at least one used part in the banks it has.
bool HasUsedPart(const uint8_t* image) {
  const unsigned banks = (image[machineimage::kIdent + machineimage::kIdentFlags] & machineimage::kSixteenBanks)
                             ? kBanks
                             : 1;
  for (unsigned b = 0; b < banks; ++b)
    for (unsigned g = 0; g < kGroupsPerBank; ++g)
      for (unsigned n = 0; n < kPartsPerGroup; ++n)
        if (image[machineimage::GroupOffset(b, g) + machineimage::kEntries + n] & 0x80) return true;
  return false;
}
}  // namespace

// ---- commands ----

void CWorkspaceContainer::OnReceive() {
  if (!m_tree.m_hWnd) return;
  const uint32_t item = FocusedItem();
  const uint32_t flags = m_model.Flags(item);
  if (item == kTreeItemNone || !flags || (flags & kBusy)) return;
  if (IsPortTreeKind(flags, kDevice))
    ReceiveDevice(item);
  else if (IsPortTreeKind(flags, kPart))
    ReceivePart(item, 0, 0, 0);
  else if (IsPortTreeKind(flags, kAlarmList))
    ReceiveAlarms(item);
  else if (IsPortTreeKind(flags, kMeasureList))
    ReceiveMeasureValues(item, false);
}

void CWorkspaceContainer::ReceiveSelected(uint32_t item) {
  // Only while it is still the selection and still waits for its contents.
  const uint32_t flags = m_model.Flags(item);
  if (!flags || (flags & (kBusy | kNotCurrent)) != kNotCurrent) return;
  if (StoreItemOf(m_tree.GetSelectedItem()) != item) return;
  if (flags & kDevice)
    ReceiveDevice(item);
  else if (flags & kPart)
    ReceivePart(item, 0, 0, 0);
  else if (flags & kAlarmList)
    ReceiveAlarms(item);
  else if (flags & kMeasureList)
    ReceiveMeasureValues(item, false);
}

void CWorkspaceContainer::OnSend() {
  if (!m_tree.m_hWnd) return;
  const uint32_t item = FocusedItem();
  const uint32_t flags = m_model.Flags(item);
  if (item == kTreeItemNone || !flags || (flags & (kBusy | kNotCurrent))) return;
  if (IsPortTreeKind(flags, kDevice) && (flags & kMayCopy)) {
    SendDevice(item, item);
  } else if (IsPortTreeKind(flags, kPart) && !ReadOnly()) {
    // Unapplied edits are stored first; storing a port's part sends it.
    if (item == m_shown && CommitView()) return;
    SendPart(item, 0, 0, 0);
  }
}

bool CWorkspaceContainer::OnTransferCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  if (id != ID_SEND) return false;
  if (code == (int)CN_UPDATE_COMMAND_UI) {
    const uint32_t item = m_tree.m_hWnd ? FocusedItem() : kTreeItemNone;
    const uint32_t flags = item == kTreeItemNone ? 0 : m_model.Flags(item);
    const bool idle = flags && !(flags & (kBusy | kNotCurrent));
    const bool usable = idle && ((IsPortTreeKind(flags, kDevice) && (flags & kMayCopy)) ||
                                 (IsPortTreeKind(flags, kPart) && !ReadOnly()));
    if (extra) static_cast<CCmdUI*>(extra)->Enable(usable);
    return true;
  }
  if (code != (int)CN_COMMAND) return false;
  if (!handlerInfo) OnSend();
  return true;
}

// ---- posting ----

void CWorkspaceContainer::MarkBusy(uint32_t item, int image) {
  // Storing a shown record may have started the transfer from inside the
  // sheet or a selection change: the view is replaced afterwards.
  m_takenByBusy.emplace(item, m_model.Flags(item) & (kMayCut | kMayCopy));
  m_model.ChangeFlags(item, kBusy, kMayCut | kMayCopy, true);
  m_model.SetImage(item, image);
  if (m_hWnd) PostMessage(kReselectMessage, 0, LPARAM(item));
}

uint32_t CWorkspaceContainer::TakeBackBusyMark(uint32_t item) {
  auto it = m_takenByBusy.find(item);
  if (it == m_takenByBusy.end()) return 0;
  const uint32_t taken = it->second;
  m_takenByBusy.erase(it);
  return taken;
}

bool CWorkspaceContainer::ReceivePart(uint32_t part, unsigned bank, unsigned group, unsigned number) {
  if (part == 1 || part == kTreeItemNone) return false;
  uint8_t address[3];
  // A receive changes nothing on the machine: neither its lock nor logging counts.
  Z4_COM_Thread* thread = TransferThread(part, address, false);
  if (!thread) return false;
  if (number == 0) {
    unsigned b = 0, g = 0, n = 0;
    if (m_model.GetPartPosition(part, &b, &g, &n) && n) bank = b, group = g, number = n;
  }
  if (!thread->PostReceivePart(address, uint8_t(bank), uint8_t(group), uint8_t(number), m_hWnd, part)) {
    FlashStatusBarErrorStr(1, L"%s", Z4ComErrorText(Z4_ERR_NOT_SUPPORTED));
    return false;
  }
  MarkBusy(part, kImageReceiving);
  return true;
}

bool CWorkspaceContainer::IsMachineError(uint8_t error) {
  return error == Z4_ERR_NO_Z4_AMP || error == Z4_ERR_NO_BOOSTER || error == Z4_ERR_NOT_POWERED ||
         error == Z4_ERR_BATTERY_LOW;
}

bool CWorkspaceContainer::SendPart(uint32_t part, unsigned bank, unsigned group, unsigned number) {
  if (ReadOnly()) return false;
  PartRecord record{};
  uint32_t flags = 0;
  // The shown sheet's bytes when the part is shown.
  if (!m_model.GetPartRecord(part, record, &flags) || KindOf(flags) != kPart) return false;
  if (m_model.GetPortOfItem(part) == kTreeItemNone) return false;
  if (number == 0) {
    unsigned b = 0, g = 0, n = 0;
    if (!m_model.GetPartPosition(part, &b, &g, &n) || !n) return false;
    bank = b, group = g, number = n;
  }
  uint8_t address[3];
  Z4_COM_Thread* thread = TransferThread(part, address);
  if (!thread) return false;
  if (!thread->PostSendPart(address, uint8_t(bank), uint8_t(group), uint8_t(number), record.record.bytes, m_hWnd,
                            part)) {
    FlashStatusBarErrorStr(1, L"%s", Z4ComErrorText(Z4_ERR_NOT_SUPPORTED));
    return false;
  }
  MarkBusy(part, kImageSending);
  return true;
}

void CWorkspaceContainer::DirectoryChanged(uint32_t machine) {
  if (!m_hWnd || std::find(m_directoryDue.begin(), m_directoryDue.end(), machine) != m_directoryDue.end())
    return;
  m_directoryDue.push_back(machine);
  PostMessage(kDirectoryDueMessage, 0, LPARAM(machine));
}

void CWorkspaceContainer::SendDueDirectory(uint32_t machine) {
  auto due = std::find(m_directoryDue.begin(), m_directoryDue.end(), machine);
  if (due == m_directoryDue.end()) return;  // sent meanwhile, with the marks
  m_directoryDue.erase(due);
  // A machine still to be read, or in a transfer that replaces it, keeps its own directory.
  if ((m_model.Flags(machine) & (kBusy | kNotCurrent | kDevice | kTypeMask)) == (kDevice | kComputers))
    SendDirectory(machine);
}

bool CWorkspaceContainer::SendDirectory(uint32_t machine) {
  if (ReadOnly()) return false;
  m_directoryDue.erase(std::remove(m_directoryDue.begin(), m_directoryDue.end(), machine),
                       m_directoryDue.end());
  DeviceRecord record{};
  uint32_t flags = 0;
  if (!m_model.GetDeviceRecord(machine, record, &flags, nullptr, true) || KindOf(flags) != kDevice) return false;
  if (m_model.GetPortOfItem(machine) == kTreeItemNone) return false;
  // The directory is what the machine holds with the fields this program
  // changed: a machine whose directory is not known gets none, and one that
  // already holds every field gets nothing.
  const CWorkspaceModel::HeldImage* held = m_model.Held(machine);
  if (!held) return false;
  uint16_t version = 0;
  uint32_t model = 0;
  DataVersionAndModel(held->tail.data(), &version, &model);
  std::vector<uint8_t> directory(machineimage::kDirectorySize, 0);
  const uint64_t pages =
      RecordOntoHeld(record, held->directory.data(), version, model, CurrentGasBlock(), directory.data());
  if (!pages) return false;
  const uint32_t marksOnly = OnlyMarksDiffer(held->directory.data(), directory.data()) ? kMarksOnlySent : 0;
  porttask::DirectoryChanges changes{};
  for (unsigned page = 0; page < kGroupKeys; ++page) {
    if (!(pages >> page & 1)) continue;
    changes.SetPage(page);
    for (unsigned i = 0; i < kPartsPerGroup; ++i) {
      const size_t at = page * machineimage::kBlock + machineimage::kEntries + i;
      if (directory[at] != held->directory[at]) changes.SetEntry(page, i);
    }
  }
  uint8_t address[3];
  Z4_COM_Thread* thread = TransferThread(machine, address);
  if (!thread) return false;
  if (!thread->PostSendDirectory(address, directory.data(), m_hWnd, machine, marksOnly, &changes)) {
    FlashStatusBarErrorStr(1, L"%s", Z4ComErrorText(Z4_ERR_NOT_SUPPORTED));
    return false;
  }
  RelabelServerMachine(machine, record.settings);
  MarkBusy(machine, kImageSending);
  return true;
}

bool CWorkspaceContainer::SendDevice(uint32_t target, uint32_t source) {
  std::vector<uint8_t> image(machineimage::kSize, 0);
  // A machine or part still to be received gives no image.
  if (!BuildDeviceImage(m_model, source, image.data())) return false;
  // The machine keeps its own extension block: the image that carries the
  // source's is written without it.
  std::memset(image.data() + machineimage::kExtensionFlag, 0, 4);
  PortRecord port{};
  if (m_model.GetPortOfItem(target, &port) == kTreeItemNone) return false;
  uint8_t address[3];
  Z4_COM_Thread* thread = TransferThread(target, address);
  if (!thread) return false;
  if (!HasUsedPart(image.data())) {
    FlashStatusBarError(1, IDS_SEND_NO_USED_PART);
    return false;
  }
  DeviceRecord targetRecord{};
  if (!m_model.GetDeviceRecord(target, targetRecord, nullptr, nullptr, true)) return false;
  // The machine keeps its own network identity, and on a device network its address.
  clipblock::KeepNetworkIdentity(image.data(), targetRecord.settings);
  if (IsBusType(port.portType)) std::memcpy(image.data() + 4, targetRecord.settings.address, 3);
  DeviceRecord sent{};
  if (!m_model.GetDeviceRecord(source, sent, nullptr, nullptr, true)) return false;
  std::memcpy(sent.settings.address, targetRecord.settings.address, 3);
  // The node carries the identity the image holds: a send that fails and is
  // tried again must not take the source's MAC, IPv4 address and UDP port.
  std::memcpy(sent.settings.mac, targetRecord.settings.mac, sizeof sent.settings.mac);
  std::memcpy(sent.settings.ipv4, targetRecord.settings.ipv4, sizeof sent.settings.ipv4);
  sent.settings.udpPort = targetRecord.settings.udpPort;
  const bool wasCaret = StoreItemOf(m_tree.GetSelectedItem()) == target;
  const uint32_t parent = m_model.Store().GetParentItem(target);
  DeviceRecord shown{};
  shown.settings = sent.settings;
  const uint32_t node = AddDevicePlaceholder(parent, target, kImageSending, 0, &shown);
  if (node == kTreeItemNone) return false;
  if (wasCaret) SelectItem(node);
  // The source may have been the target itself, replaced just now.
  const uint32_t sourceLeft = source == target ? kTreeItemNone : source;
  if (!thread->PostSendDevice(address, image.data(), m_hWnd, node, sourceLeft)) {
    // Nothing goes to the machine: the node shows that it must be read again.
    m_model.ChangeFlags(node, kNotCurrent, kBusy | kMayCut | kMayCopy);
    m_model.SetImage(node, kImageError);
    m_model.SetOverlay(node, kOverlayNotCurrent);
    FlashStatusBarErrorStr(1, L"%s", Z4ComErrorText(Z4_ERR_NOT_SUPPORTED));
    return false;
  }
  RelabelServerMachine(node, sent.settings);
  m_model.ChangeFlags(node, kBusy, kMayCut | kMayCopy);
  return true;
}

void CWorkspaceContainer::RelabelServerMachine(uint32_t item, const DeviceSettingsBlock& settings) {
  PortRecord port{};
  if (m_model.GetPortOfItem(item, &port) == kTreeItemNone || !port.ipv4 || !port.tcpPort) return;
  // Only when the port's server is this machine itself.
  if (std::memcmp(&port.ipv4, settings.ipv4, 4) != 0 || port.tcpPort != settings.udpPort) return;
  const uint32_t computer = m_model.GetComputerOfItem(item);
  if (computer == kTreeItemNone) return;
  const std::wstring name = NarrowToLabel(settings.name, kMachineNameLength);
  const std::wstring ip = IpToText(port.ipv4).GetString();
  wchar_t label[160];
  if (port.tcpPort == kDefaultServerPort)
    swprintf(label, 160, L"%ls (%ls)", name.c_str(), ip.c_str());
  else
    swprintf(label, 160, L"%ls (%ls:%d)", name.c_str(), ip.c_str(), int(port.tcpPort));
  m_model.SetLabel(computer, label);
}

// ---- storing a machine's settings ----

bool CWorkspaceContainer::StoreDeviceRecord(uint32_t item, const DeviceRecord& record, uint32_t flags) {
  if (ReadOnly() || KindOf(flags) != kDevice) return false;
  DeviceRecord stored{};
  if (!m_model.GetDeviceRecord(item, stored, nullptr, nullptr, true)) return false;
  DeviceRecord changed = record;
  const bool same = !std::memcmp(&stored.settings, &record.settings, sizeof(DeviceSettingsBlock));
  if (!same) StampDeviceSettings(changed.settings);
  if (m_model.Store().SetItemData(item, flags, sizeof(DeviceRecord), &changed) != 1) return false;
  // A port's machine gets its changed settings at once.
  if (!same && (flags & (kBusy | kDevice | kTypeMask)) == (kDevice | kComputers)) SendDirectory(item);
  return true;
}

// ---- results ----

void CWorkspaceContainer::SelectFailingPart(uint32_t machine, const uint8_t* block) {
  if (machine == kTreeItemNone || !(m_model.Flags(machine) & kDevice)) return;
  // The task left part number, group and bank in bytes 0, 1 and 2.
  const uint32_t part = m_model.FindPart(machine, block[2], block[1], block[0]);
  if (part != kTreeItemNone) SelectItem(part);
}

LRESULT CWorkspaceContainer::OnTransferResult(const uint8_t* copy) {
  const auto* task = reinterpret_cast<const Z4_COM_TASK*>(copy);
  const uint8_t* data = copy + porttask::kHeaderSize;
  const uint32_t item = task->param1;
  const uint32_t flags = m_model.Flags(item);
  const bool present = flags != 0 && TreeItemOf(item) != nullptr;
  const uint32_t taken = TakeBackBusyMark(item);
  if (!present) return 0;
  const bool partTask = task->code == porttask::kReceivePart || task->code == porttask::kSendPart;
  unsigned bank = data[0], group = data[1], number = data[2];
  if (partTask && task->success) {
    // The numbers in the log: with groups hidden the seam number the tree shows.
    const int logGroup = m_setup.useGroups ? int(bank * kGroupsPerBank + group) : 0;
    const int logPart = m_setup.useGroups ? int(number) : int((group + kGroupsPerBank * bank) * kPartsPerGroup + number);
    const uint32_t machine = m_model.GetDeviceOfItem(item);
    // A part shown in the sheet is stored first, with what was typed in it.
    const bool shown =
        task->code == porttask::kReceivePart && item == m_shown && m_viewKind == ViewKind::kRecord;
    if (shown) ShowFolderView();
    PartRecord stored{};
    uint8_t received[256];
    std::memcpy(received, task->block, sizeof received);
    if (task->code == porttask::kReceivePart) {
      if (MadeByOlderSoftware(received)) PostMessage(kOlderDataMessage, 0, item);
      const uint8_t kind = received[kRecordKind];
      DeviceRecord device{};
      if (kind != 3 && kind != 6 && kind != 7 && received[kOldDataMark] &&
          m_model.GetDeviceRecord(machine, device, nullptr, nullptr, true))
        NormalizeReceivedPart(bank, group, number, received, &device);
      TakeArrivedPart(item, flags, number, stored, received);
    } else if (m_model.GetPartRecord(item, stored, nullptr, nullptr, true) &&
               !CWorkspaceModel::RecordsDiffer(stored.record.bytes, received)) {
      // The machine holds what the user changed.
      m_unsentEdits.erase(item);
    }
    m_model.SetImage(item, kImagePart);
    if (task->code == porttask::kReceivePart && number) {
      const std::wstring name =
          NarrowToLabel(reinterpret_cast<const char*>(stored.record.bytes + kPartName), kPartNameLength);
      m_model.SetLabel(item, m_model.FormatPartLabel(name, number, group, bank));
    }
    const uint32_t set = kMayCopy | (TypeOf(flags) == kPartPool ? kMayCut : 0);
    // The record is in place before the flag change shows the part again.
    m_model.ChangeFlags(item, set, kNotCurrent | kBusy);
    if (shown && m_shown != item && StoreItemOf(m_tree.GetSelectedItem()) == item) ShowRecordView(item);
    m_model.CompareWithCompanion(item);
    if (m_setup.log)
      m_setup.log->Log(L"MSG", task->code == porttask::kReceivePart ? IDS_LOGMSG_0034 : IDS_LOGMSG_0035, logGroup,
                       logPart, QuotedName(item).c_str(), PathText(machine).c_str());
    return 0;
  }
  if (task->code == porttask::kSendDirectory && task->success) {
    // The machine may be copied and dragged again, as before the send.
    m_model.ChangeFlags(item, taken, kBusy);
    m_model.SetImage(item, DeviceKindIcon(task->kind));
    // Parts the machine adjusted to its data are marked.
    const unsigned pages = data[0] > kGroupsPerBank ? kGroupsPerBank : data[0];
    const unsigned banks = data[1] > kBanks ? kBanks : data[1];
    const uint8_t* directory = data + 2;
    bool adjusted = false;
    for (unsigned b = 0; b < banks; ++b)
      for (unsigned p = 0; p < pages; ++p) {
        uint32_t mask = 0;
        std::memcpy(&mask, directory + machineimage::kMasks + machineimage::kDirectoryBank * b + 4 * p, 4);
        adjusted |= mask != 0;
      }
    if (adjusted) m_model.SetOverlay(item, kOverlayAdjusted);
    // The machine's pages as it holds them now; the others were sent as it held them.
    uint64_t sent = 0;
    for (unsigned b = 0; b < banks; ++b)
      for (unsigned p = 0; p < pages; ++p) sent |= uint64_t(1) << (b * kGroupsPerBank + p);
    m_model.SetHeldPages(item, directory, sent);
    // A machine that held every byte already was written nothing.
    porttask::DirectoryChanges written{};
    std::memcpy(&written, task->block, sizeof written);
    bool wrote = false;
    for (uint8_t b : written.pages) wrote |= b != 0;
    if (wrote && m_setup.log)
      m_setup.log->Log(L"MSG", task->param2 == kMarksOnlySent ? IDS_LOGMSG_0048_MARKS : IDS_LOGMSG_0048,
                       PathText(item).c_str());
    return 0;
  }
  // Failed: the task thread showed the error text; the item shows the failure.
  const bool quiet = (flags & kNotCurrent) && StoreItemOf(m_tree.GetSelectedItem()) == item;
  m_model.ChangeFlags(item, TypeOf(flags) == kComputers ? kNotCurrent : 0, kBusy, quiet);
  if (task->code == porttask::kSendDirectory) {
    DeviceRecord r{};
    if (IsMachineError(task->error)) {
      m_model.SetImage(item, kImageError);
    } else {
      if (m_model.GetDeviceRecord(item, r, nullptr, nullptr, true)) m_model.SetImage(item, DeviceKindIcon(r.settings.model));
      m_model.SetOverlay(item, kOverlayNotCurrent);
    }
    return 0;
  }
  if (task->code == porttask::kSendPart && IsPartRefusal(task->error)) SelectItem(item);
  if (task->error == Z4_ERR_PART_INVALID) {
    // The machine holds no valid part from here on: this one and those after it go.
    const uint32_t parent = m_model.Store().GetParentItem(item);
    std::vector<uint32_t> doomed;
    bool from = false;
    for (uint32_t c : m_model.Children(parent)) {
      from |= c == item;
      if (from) doomed.push_back(c);
    }
    for (uint32_t c : doomed) DeleteItem(c);
    return 1;
  }
  if (KindOf(flags) == kDevice) {
    DeviceRecord r{};
    if (m_model.GetDeviceRecord(item, r, nullptr, nullptr, true)) m_model.SetImage(item, DeviceKindIcon(r.settings.model));
  } else {
    m_model.SetImage(item, kImagePart);
  }
  m_model.SetOverlay(item, kOverlayNotCurrent);
  return 0;
}

// ---- copying one item onto another ----

bool CWorkspaceContainer::CopyOntoItem(uint32_t target, uint32_t source, bool rebuildText, bool deleteSource,
                                       bool settingsOnly) {
  if (RefuseReadOnly()) return false;
  const uint32_t targetFlags = m_model.Flags(target), sourceFlags = m_model.Flags(source);
  if (!targetFlags || !sourceFlags || (targetFlags & kPreset)) return false;
  const uint32_t parent = m_model.Store().GetParentItem(target);
  if (KindOf(targetFlags) == kDevice) {
    if (TypeOf(targetFlags) == kComputers) {
      const bool sent = SendDevice(target, source);
      if (sent && deleteSource) DeleteItem(source);
      return sent;
    }
    if (!settingsOnly) {
      const uint32_t made = CopyMachine(source, parent, targetFlags, target);
      if (made == kTreeItemNone) return false;
      if (deleteSource) DeleteItem(source);
      DeleteItem(target);
      InsertTreeItems(made, TreeItemOf(parent));
      SortChildren(parent);
      SelectItem(made);
      std::wstring name;
      if (m_model.GetItemName(made, name) && !m_model.CheckNewName(made, name))
        PostMessage(kReopenEditorMessage, 0, (LPARAM)made);
      ScheduleFolderRefresh();
      return true;
    }
    // A shown target gives its undo buffer back first, and gets it again
    // with the copy as one more step.
    const bool shown = target == m_shown && m_viewKind == ViewKind::kRecord;
    if (shown) ShowFolderView();
    DeviceRecord from{}, to{};
    if (!m_model.GetDeviceRecord(source, from) || !m_model.GetDeviceRecord(target, to, nullptr, nullptr, true)) {
      if (shown) ShowRecordView(target);
      return false;
    }
    to.undo = RecordUndoStep(target, to.undo, reinterpret_cast<const uint8_t*>(&to.settings),
                             reinterpret_cast<const uint8_t*>(&from.settings));
    to.settings = from.settings;
    const bool stored = StoreDeviceRecord(target, to, targetFlags);
    if (deleteSource) DeleteItem(source);
    if (shown) ShowRecordView(target);
    return stored;
  }
  if (KindOf(targetFlags) != kPart || KindOf(sourceFlags) != kPart) return false;
  const bool shown = target == m_shown && m_viewKind == ViewKind::kRecord;
  if (shown) ShowFolderView();
  PartRecord from{}, to{};
  if (!m_model.GetPartRecord(source, from) || !m_model.GetPartRecord(target, to, nullptr, nullptr, true)) {
    if (shown) ShowRecordView(target);
    return false;
  }
  const PartRecord before = to;
  to.record = from.record;
  unsigned bank = 0, group = 0, number = 0;
  const bool placed = m_model.GetPartPosition(target, &bank, &group, &number) && number;
  if (placed && rebuildText) BuildTextLines(to.record.bytes, int(bank), int(group), int(number), m_setup.useGroups);
  // The target's old record comes back with one Undo.
  to.undo = RecordUndoStep(target, to.undo, before.record.bytes, to.record.bytes);
  // Storing a port's part sends it to the machine.
  const bool stored = StorePartRecord(target, to, m_model.Flags(target));
  if (deleteSource) DeleteItem(source);
  const std::wstring name =
      NarrowToLabel(reinterpret_cast<const char*>(to.record.bytes + kPartName), kPartNameLength);
  m_model.SetLabel(target, placed ? m_model.FormatPartLabel(name, number, group, bank) : name);
  if (shown && !(m_model.Flags(target) & kBusy)) ShowRecordView(target);
  if (!m_model.CheckNewName(target, name)) PostMessage(kReopenEditorMessage, 0, (LPARAM)target);
  ScheduleFolderRefresh();
  return stored;
}
