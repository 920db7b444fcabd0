// The workspace window's side of the port task threads: one thread per COM
// port node, the port's (re)initialisation and scan, the machine nodes the
// scan finds, the whole-machine receive and the results that come back as
// messages 1824 and 1825.
#include <winsock2.h>

#include <mmsystem.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "classlib/window/MessageLoop.h"
#include "devicelink/protocol/ComError.h"
#include "devicelink/tasks/ComThread.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/profile/Profile.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/texts/Texts.h"
#include "foundation/ui/WaitDlg.h"
#include "resources/ids/portwork.h"
#include "welddata/record/GasTable.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/MachineImage.h"
#include "workspace/model/MachineItems.h"
#include "workspace/model/PortOptions.h"
#include "workspace/views/FolderView.h"

using namespace itemflags;

namespace {
// As a port's ipv4 this value marks a port of the computer the program runs on; PortKey then
// leaves out the address.
constexpr uint32_t kThisComputer = 0xFFFFFFFF;
constexpr uint32_t kPlaceholderFlags = kBusy | kDevice | kComputers;  // 0x0200400E
constexpr int kImageError = 63;
constexpr int kImageReceiving = 7;
constexpr UINT kIdsInitFailed = 64244;
constexpr UINT kIdsInitialized = 64245;
constexpr UINT kIdsSentMachine = 64284;
constexpr UINT kIdsRestoredBackup = 64297;
constexpr size_t kMaskLength = 512;

// On these port types a machine is told apart by node and channel. On the others ReceiveDevice
// clears the first address byte and the scan is started with mode 0 instead of 1.
bool IsBusType(uint32_t type) { return type == 3 || type == 4; }

// "ScanWhat" as the scan takes it: exactly 512 "0"/"1" characters. A shorter
// text selects nothing; a longer one is cut and anything but "1" reads "0".
std::string NormalizedMask(const std::wstring& text) {
  std::string mask(kMaskLength, '0');
  if (text.size() < kMaskLength) return mask;
  for (size_t i = 0; i < kMaskLength; ++i)
    if (text[i] == L'1') mask[i] = '1';
  return mask;
}

bool SameName(const char* a, const char* b) {
  return NarrowToLabel(a, kMachineNameLength) == NarrowToLabel(b, kMachineNameLength);
}
}  // namespace

// ---- threads ----

Z4_COM_Thread* CWorkspaceContainer::PortThread(uint32_t port) const {
  auto it = m_portThreads.find(port);
  return it == m_portThreads.end() ? nullptr : it->second.get();
}

// The item may be a port or anything above it, such as its computer: each port's chain of parents
// is searched for it. The ports are collected first because erasing from m_portThreads inside the
// loop over it would invalidate the loop's iterator.
void CWorkspaceContainer::StopPortThreads(uint32_t item) {
  std::vector<uint32_t> ports;
  for (auto& [port, thread] : m_portThreads) {
    for (uint32_t h = port; h != kTreeItemNone; h = m_model.Store().GetParentItem(h)) {
      if (h == item) {
        ports.push_back(port);
        break;
      }
    }
  }
  for (uint32_t port : ports) {
    auto it = m_portThreads.find(port);
    it->second->CancelBackgroundWork();
    // The destructor stops the worker within its limit and hands back every
    // task still queued; those results find no item and are dropped.
    m_portThreads.erase(it);
    // A port that goes while its initialisation is pending must be taken off the list here, or the
    // window would stay disabled waiting for it.
    InitDone(port);
  }
}

// Each of these messages carries a malloc block in lParam that its handler would free. Whoever
// takes the message from the queue unhandled has to free the block instead.
void CWorkspaceContainer::DropPortMessages() {
  if (!m_hWnd) return;
  MSG msg;
  while (PeekMessageW(&msg, m_hWnd, porttask::kMsgDeviceStatus, porttask::kMsgWatchData, PM_REMOVE))
    free(reinterpret_cast<void*>(msg.lParam));
}

// Waits for one thread, or for all port threads when thread is null, by asking again and again
// whether background work is still running. Returns false when limitMs passed first; the work may
// then still be going on.
bool CWorkspaceContainer::WaitForPortJobs(Z4_COM_Thread* thread, DWORD limitMs) {
  const DWORD start = timeGetTime();
  // The dialog and its icons go with the object when the wait ends.
  std::unique_ptr<CWaitDlg> dialog;
  bool finished = true;
  for (;;) {
    bool busy = false;
    if (thread) {
      busy = thread->CancelBackgroundWork();
    } else {
      // The |= evaluates its right side every time, so each thread is told to cancel even after
      // one has reported itself busy.
      for (auto& entry : m_portThreads) busy |= entry.second->CancelBackgroundWork();
    }
    if (!busy) break;
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFF00 to
    // 0x00000100 it gives 512.
    DWORD elapsed = timeGetTime() - start;
    // A hung server never keeps the program from going on.
    if (elapsed >= limitMs) {
      finished = false;
      break;
    }
    // Over the program's window while it is on the screen, also when the
    // workspace itself is already hidden because the program closes.
    CWnd* top = m_hWnd ? GetTopLevelParent() : nullptr;
    if (!dialog && elapsed > 1000 && top && top->IsWindowVisible()) {
      dialog = std::make_unique<CWaitDlg>(top);
      if (dialog->Create(top)) {
        dialog->ShowWindow(SW_SHOW);
        dialog->UpdateWindow();
      } else {
        // Without a window the object is dropped, so the next round tries again and the wait
        // itself goes on.
        dialog.reset();
      }
    }
    if (wndlib::PumpLongOperation() <= 1) Sleep(55);  // nothing was waiting
  }
  if (dialog && dialog->m_hWnd) dialog->DestroyWindow();
  return finished;
}

// ---- profile ----

std::wstring CWorkspaceContainer::PortKey(const PortRecord& port) {
  // The key names the port in the profile, for example COM3 for a local port. A remote one adds
  // its computer's address and TCP port, so that equal COM numbers on two computers keep separate
  // values.
  wchar_t key[96];
  if (port.ipv4 == kThisComputer)
    swprintf(key, 96, L"COM%u", unsigned(port.com));
  else
    swprintf(key, 96, L"COM%u@%ls:%d", unsigned(port.com), IpToText(port.ipv4).GetString(), int(port.tcpPort));
  return key;
}

void CWorkspaceContainer::SavePortOptions(const PortRecord& port, bool withOptions) {
  if (!m_setup.profile) return;
  m_setup.profile->WriteInt(L"Ports", PortKey(port).c_str(), portoptions::PortProfileValue(port.options, withOptions));
}

// ---- initialising and scanning ----

uint32_t CWorkspaceContainer::FocusedItem() const {
  // An entry of the folder view counts only while the keyboard focus is in that view. Otherwise,
  // or when the view has no focused entry, the tree's selection is the answer.
  if (m_view && m_viewKind == ViewKind::kFolder) {
    HWND focus = ::GetFocus();
    if (focus && (focus == m_view->m_hWnd || ::IsChild(m_view->m_hWnd, focus))) {
      uint32_t item = static_cast<CFolderView*>(m_view.get())->GetFocusedEntry();
      if (item != kTreeItemNone && item != 0) return item;
    }
  }
  return StoreItemOf(m_tree.GetSelectedItem());
}

// Accepts any item that belongs to a port. True means only that the initialisation was posted: its
// result arrives later in OnDeviceData, which passes it to SetPortMode. The port's machine nodes
// are deleted before that, also when the post then fails.
bool CWorkspaceContainer::ScanPort(uint32_t item, bool newPort) {
  PortRecord rec{};
  uint32_t port = m_model.GetPortOfItem(item, &rec);
  if (port == kTreeItemNone) return false;
  m_model.SetOverlay(port, 2);
  for (uint32_t c : m_model.Children(port)) {
    if (KindOf(m_model.Flags(c)) != kDevice) continue;
    // Has to come before the deletion, while the node can still be read; SetPortMode calls
    // HandOnHeldMachines once the new nodes exist.
    HoldPortMachine(port, c);
    DeleteItem(c);
  }
  int type = 0;
  if (m_setup.profile) type = m_setup.profile->GetInt(L"Ports", (PortKey(rec) + L"Z4Type").c_str(), 0);
  SavePortOptions(rec, true);
  Z4_COM_Thread* thread = PortThread(port);
  if (!thread || !thread->PostInitCom(rec.com, uint32_t(type), m_hWnd, port, newPort ? 1 : 0)) return false;
  // Counted only after a successful post, since a port without a coming result would keep the
  // window disabled. The window stays disabled until the last pending port is done.
  m_initsPending.push_back(port);
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  EnableWindow(FALSE);
  SetTimer(kInitWaitTimer, kInitWaitMs);
  return true;
}

// Does nothing for a port that is not pending, so both SetPortMode and StopPortThreads may call
// it. With two ports pending, the first call leaves the window disabled and the second enables it.
void CWorkspaceContainer::InitDone(uint32_t port) {
  auto it = std::find(m_initsPending.begin(), m_initsPending.end(), port);
  if (it == m_initsPending.end()) return;
  m_initsPending.erase(it);
  if (m_initsPending.empty() && m_hWnd) {
    KillTimer(kInitWaitTimer);
    EnableWindow(TRUE);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  }
}

// Takes the outcome of an initialisation: type is the port type that was opened, or 0 when opening
// failed. A failed port that was already known keeps its node; a new one is removed.
void CWorkspaceContainer::SetPortMode(uint32_t port, uint32_t type, bool newPort) {
  // Done ahead of every early return, so that the window is released even if the port's item has
  // gone meanwhile.
  InitDone(port);
  uint32_t size = 0;
  auto* rec = reinterpret_cast<PortRecord*>(m_model.Store().Payload(port, &size));
  if (!rec || size < sizeof(PortRecord) || !(m_model.Flags(port) & kComPort)) return;
  // Copied because rec points into the item's payload, while the log line is written after the
  // item may have been deleted.
  const unsigned com = rec->com;
  if (type == 0) {
    if (newPort) {
      // A port seen for the first time that does not open is closed.
      ComputerRecord* computer = nullptr;
      uint32_t c = m_model.Store().GetParentItem(port);
      if (c != kTreeItemNone) computer = reinterpret_cast<ComputerRecord*>(m_model.Store().Payload(c));
      // The limit on com guards the index into ports. Only bit 1 is cleared; the port's other bits
      // stay.
      if (computer && m_model.Flags(c) == kComputerItem && com < 100) computer->ports[com] &= ~0x02;
      // Must precede DeleteItem, which takes away the payload rec points to.
      SavePortOptions(*rec, false);
      DeleteItem(port);
    } else {
      SavePortOptions(*rec, true);
    }
    if (m_setup.log) m_setup.log->Log(L"MSG", kIdsInitFailed, int(com));
    return;
  }
  m_model.SetOverlay(port, 0);
  const std::wstring key = PortKey(*rec);
  // Types other than 3 and 4 scan just the first place of the mask, and get one placeholder node
  // for it.
  std::string mask(kMaskLength, '0');
  mask[0] = '1';
  if (type == 3) {
    std::wstring text = m_setup.profile ? m_setup.profile->GetString(L"Z4Network", (L"ScanWhat" + key).c_str(), L"")
                                        : std::wstring();
    mask = NormalizedMask(text);
  } else if (type == 4) {
    // Sixteen places are nodes 0 to 7 with two channels each.
    std::fill(mask.begin(), mask.begin() + 16, '1');
  } else {
    uint32_t machine = AddDevicePlaceholder(port, kTreeItemNone, kImageError, 0, nullptr);
    if (machine != kTreeItemNone) m_model.ChangeFlags(machine, kNotCurrent, 0, true);
  }
  const bool any = mask.find('1') != std::string::npos;
  if (IsBusType(type)) {
    if (any) {
      // Place i stands for node i / 2 and channel i % 2. Place 37 gives the address bytes 1, 18,
      // 129 and the name "[018,1]" until the machine has been read.
      for (size_t i = 0; i < kMaskLength; ++i) {
        if (mask[i] != '1') continue;
        DeviceRecord node{};
        node.settings.address[0] = 1;
        node.settings.address[1] = uint8_t(i / 2);
        node.settings.address[2] = uint8_t(128 + i % 2);
        snprintf(node.settings.name, sizeof(node.settings.name), "[%03d,%d]", int(i / 2), int(i % 2));
        uint32_t machine = AddDevicePlaceholder(port, kTreeItemNone, kImageError, 0, &node);
        if (machine != kTreeItemNone) m_model.ChangeFlags(machine, kNotCurrent, 0, true);
      }
    } else {
      FlashStatusBarError(1, IDS_SELECT_SCANNED_DEVICE);
    }
  }
  HandOnHeldMachines(port, IsBusType(type));
  // Looked up anew after the nodes were inserted and the held machines handed on, instead of using
  // the earlier pointer into the store.
  rec = reinterpret_cast<PortRecord*>(m_model.Store().Payload(port));
  if (!rec) return;
  rec->portType = type;
  // ScanPort reads this value as the type to open the port with next time.
  if (m_setup.profile) m_setup.profile->WriteInt(L"Ports", (key + L"Z4Type").c_str(), int(type));
  if (m_setup.log) m_setup.log->Log(L"MSG", kIdsInitialized, int(com));
  SavePortOptions(*rec, true);
  if (any)
    if (Z4_COM_Thread* thread = PortThread(port))
      thread->StartScan(m_hWnd, IsBusType(type) ? 1 : 0, mask.c_str(), port);
  // A network's surveillance that ran goes on over the port opened anew.
  rec = reinterpret_cast<PortRecord*>(m_model.Store().Payload(port));
  if (rec && (type == 3 || type == 6) && (rec->options & portoptions::kWatching)) StartSurveillance(port);
}

// ---- machine nodes ----

uint32_t CWorkspaceContainer::AddDevicePlaceholder(uint32_t port, uint32_t replace, int image, int overlay,
                                                   const DeviceRecord* record) {
  // The record is copied before the replaced node is deleted, so the caller may pass one that lies
  // in that node's own payload. The undo value is cleared so that the new node does not take over
  // the other's.
  DeviceRecord rec{};
  if (record) std::memcpy(&rec, record, sizeof rec);
  rec.undo = 0;
  std::wstring name = NarrowToLabel(rec.settings.name, kMachineNameLength);
  if (name.empty()) name = m_model.Text(61253);
  if (replace != kTreeItemNone) DeleteItem(replace);
  uint32_t item = m_model.Insert(kPlaceholderFlags, &rec, sizeof rec, port, kTreeInsertLast, name, image);
  if (item == kTreeItemNone) return item;
  if (overlay) m_model.SetOverlay(item, overlay);
  InsertTreeItems(item, TreeItemOf(port));
  SortChildren(port);
  if (HTREEITEM t = TreeItemOf(port)) m_tree.Expand(t, TVE_EXPAND);
  return item;
}

// Puts a busy node in the place of the item and posts the read of the whole machine for it. The
// result comes back to OnDeviceData under the new node's number, so a caller that goes on working
// with the machine needs the one returned in made.
bool CWorkspaceContainer::ReceiveDevice(uint32_t item, bool direct, uint32_t* made) {
  uint32_t parent = m_model.Store().GetParentItem(item);
  if (item == 1 || item == kTreeItemNone || parent == kTreeItemNone) return false;
  PortRecord port{};
  uint32_t portItem = m_model.GetPortOfItem(item, &port);
  if (portItem == kTreeItemNone) return false;
  // Without a thread nothing could be posted: the node stays as it is.
  Z4_COM_Thread* thread = PortThread(portItem);
  if (!thread) return false;
  uint8_t address[3];
  if (!m_model.GetDeviceAddress(item, address)) return false;
  // Off a bus the first address byte is not used; a direct read clears all three, whatever the
  // port type.
  if (!IsBusType(port.portType)) address[0] = 0;
  if (direct) std::memset(address, 0, sizeof address);

  DeviceRecord old{};
  uint32_t oldFlags = 0;
  if (!m_model.GetDeviceRecord(item, old, &oldFlags, nullptr, true)) return false;
  const bool wasCaret = StoreItemOf(m_tree.GetSelectedItem()) == item;
  // Only the settings are taken over; the rest of the record starts as zeros.
  DeviceRecord fresh{};
  fresh.settings = old.settings;
  uint32_t machine = ReplaceForRead(parent, item, kImageReceiving, fresh);
  if (machine == kTreeItemNone) return false;
  m_model.Store().SetItemFlags(machine, oldFlags | kBusy);  // shown as busy when reselected
  if (wasCaret) SelectItem(machine);
  if (!thread->PostReceiveDevice(address, m_hWnd, machine, 0)) {
    // The post failed: the node is marked as not received instead of busy.
    m_model.ChangeFlags(machine, kNotCurrent, kBusy | kMayCut | kMayCopy);
    m_model.SetImage(machine, kImageError);
    m_model.SetOverlay(machine, 2);
    FlashStatusBarErrorStr(1, L"%s", Z4ComErrorText(Z4_ERR_NOT_SUPPORTED));
    return false;
  }
  // Until the result arrives the node counts as not current and can be neither cut nor copied.
  m_model.ChangeFlags(machine, kNotCurrent | kBusy, kMayCut | kMayCopy);
  if (made) *made = machine;
  return true;
}

// ---- results ----

LRESULT CWorkspaceContainer::OnDeviceStatus(WPARAM result, Z4_COM_STATUS* status) {
  // The handler owns the status block, and the unique_ptr frees it on every way out, also while
  // the window is closing.
  struct Free {
    void operator()(void* p) const { free(p); }
  };
  std::unique_ptr<Z4_COM_STATUS, Free> own(status);
  if (!status || m_closing) return 0;
  const uint32_t port = status->param;
  uint32_t size = 0;
  auto* rec = reinterpret_cast<PortRecord*>(m_model.Store().Payload(port, &size));
  // The port may have been deleted while the message was in the queue, so its item is checked
  // before the record is used.
  if (!rec || size < sizeof(PortRecord) || !(m_model.Flags(port) & kComPort)) return 0;
  if (uint32_t(result) == porttask::kScanComplete) {
    rec->options &= uint8_t(~portoptions::kScanAll);
    return 0;
  }
  // Only the lowest bit of the channel counts: the nodes store 128 or 129 there, which compare as
  // 0 and 1.
  const uint8_t node = status->addr.node, channel = status->addr.channel & 1;
  uint32_t machine = kTreeItemNone;
  DeviceRecord known{};
  for (uint32_t c : m_model.Children(port)) {
    DeviceRecord r{};
    if (KindOf(m_model.Flags(c)) != kDevice || !m_model.GetDeviceRecord(c, r, nullptr, nullptr, true)) continue;
    if (r.settings.address[1] == node && (r.settings.address[2] & 1) == channel) {
      machine = c;
      known = r;
      break;
    }
  }
  // Result 0 means that no machine answered. Its node goes only during a search of all addresses;
  // in a scan of selected ones the placeholder stays visible.
  if (result == 0) {
    if (!(rec->options & portoptions::kScanAll)) return 0;
    if (machine != kTreeItemNone) DeleteItem(machine);
  } else {
    // The group header read there is page 0 of bank 0, group 0 of the directory.
    std::vector<uint8_t> directory(machineimage::kDirectorySize, 0);
    // Only this first block is known yet; the rest of the directory stays zero, which is enough
    // for the settings and the name.
    std::memcpy(directory.data(), status->header, machineimage::kBlock);
    DeviceRecord found{};
    DirectoryToRecord(found, directory.data(), status->version, status->kind, CurrentGasBlock());
    // A node that already has the found name is left alone. A new address or another name gets a
    // new node, and its machine is received at once.
    if (machine == kTreeItemNone || !SameName(found.settings.name, known.settings.name)) {
      uint32_t fresh = ReplaceForRead(port, machine, DeviceKindIcon(status->kind), found);
      if (fresh != kTreeItemNone) {
        m_model.ChangeFlags(fresh, kNotCurrent, kBusy, true);
        ReceiveDevice(fresh);
      }
    }
  }
  rec = reinterpret_cast<PortRecord*>(m_model.Store().Payload(port));
  if (rec && (rec->options & portoptions::kScanAll) && m_setup.profile) {
    std::wstring mask(kMaskLength, L'0');
    for (uint32_t c : m_model.Children(port)) {
      DeviceRecord r{};
      if (KindOf(m_model.Flags(c)) != kDevice || !m_model.GetDeviceRecord(c, r, nullptr, nullptr, true)) continue;
      // The reverse of the numbering in SetPortMode: node 18, channel 1 is place 37. The highest,
      // node 255 with channel 1, is 511 and just fits the mask.
      mask[size_t(r.settings.address[1]) * 2 + (r.settings.address[2] & 1)] = L'1';
    }
    m_setup.profile->WriteString(L"Z4Network", (L"ScanWhat" + PortKey(*rec)).c_str(), mask.c_str());
  }
  return 0;
}

// Owns the block like OnDeviceStatus and lends it to the handlers it calls, which must not free or
// keep it. The block starts with the task header; for a machine the image follows at kHeaderSize.
LRESULT CWorkspaceContainer::OnDeviceData(uint8_t* copy) {
  struct Free {
    void operator()(void* p) const { free(p); }
  };
  std::unique_ptr<uint8_t, Free> own(copy);
  if (!copy || m_closing) return 0;
  const auto* task = reinterpret_cast<const Z4_COM_TASK*>(copy);
  if (task->code == porttask::kInitCom) {
    // For this task success carries the port type and param2 tells whether the port is new.
    SetPortMode(task->param1, task->success, task->param2 != 0);
    return 1;
  }
  if (task->code == porttask::kReceiveAlarms || task->code == porttask::kMeasure) {
    OnListResult(copy);
    return 0;
  }
  if (task->code == porttask::kSendOrbit) {
    OnOrbitSent(copy);
    return 0;
  }
  if (task->code == porttask::kSendDataFile || task->code == porttask::kUpdateFirmware) {
    OnDataFileResult(copy);
    return 0;
  }
  const uint32_t item = task->param1;
  // Flags of 0 mean that the item no longer exists; a result for it changes no node.
  const uint32_t flags = m_model.Flags(item);
  const bool present = flags != 0 && TreeItemOf(item) != nullptr;
  const uint32_t parent = present ? m_model.Store().GetParentItem(item) : kTreeItemNone;
  if (task->code == porttask::kSendDirectory || task->code == porttask::kReceivePart ||
      task->code == porttask::kSendPart)
    return OnTransferResult(copy);
  // Whole-machine sends and receives share the rest. FinishBackup is called before the node's
  // presence is tested, so a receive reaches it even if its node was deleted meanwhile.
  const bool sent = task->code == porttask::kSendDevice;
  if (task->code != porttask::kReceiveDevice && !sent) return 0;
  // A backup's receive writes its archive; the text is the log line's.
  const UINT received = sent ? 0 : FinishBackup(item, copy);

  if (present && task->success && parent != kTreeItemNone) {
    const bool wasCaret = StoreItemOf(m_tree.GetSelectedItem()) == item;
    const uint8_t* image = copy + porttask::kHeaderSize;
    // The image becomes a new machine beside the old node. If that yields no item, control falls
    // through to the failure handling below.
    uint32_t machine =
        UpdateDeviceFromImage(m_model, image, parent, TypeOf(flags) == kComputers ? kComputers : kDevicePool,
                              kMayCopy, kMayCopy, kMayCopy, kMayCopy, item);
    if (machine != kTreeItemNone) {
      // The changes of the user's that the machine did not get are kept on its new parts.
      std::vector<HeldPart> held = TakeHeldParts(item);
      // The held parts are taken under the old item's number before it is deleted, and put on the
      // new machine before the comparison, so that the marks include them.
      DeleteItem(item);
      ShowSubtree(parent);
      KeepHeldParts(machine, held);
      // The parts that differ from the machine's companion are marked on both.
      m_model.CompareWithCompanion(machine);
      if (wasCaret) SelectItem(machine);
      // The sheet marks what differs from the companion as it is now; a name
      // that a sibling already has is edited at once.
      RefreshReference();
      std::wstring name;
      // Posted rather than called, so the label editor opens after this handler has finished with
      // the tree.
      if (m_model.GetItemName(machine, name) && !m_model.CheckNewName(machine, name))
        PostMessage(kReopenEditorMessage, 0, (LPARAM)machine);
      if (!sent && task->version == 0 && ImageHoldsOlderParts(image)) PostMessage(kOlderDataMessage, 0, machine);
      uint32_t extension = 0;
      std::memcpy(&extension, image + machineimage::kExtensionFlag, 4);
      // A received machine logs the text FinishBackup chose. For a sent one a nonzero extension
      // flag in the image selects the restored-backup text.
      const UINT logged = !sent ? received : extension ? kIdsRestoredBackup : kIdsSentMachine;
      if (m_setup.log) m_setup.log->Log(L"MSG", logged, PathText(machine).c_str());
      return 0;
    }
  }
  // A part the machine refused is shown in the machine that was sent.
  if (sent && (task->error == 17 || task->error == 22 || task->error == 11)) SelectFailingPart(task->param2, task->block);
  if (!present) return 0;
  // Failed: the node shows that it still has to be received.
  const bool quiet = (flags & kNotCurrent) && StoreItemOf(m_tree.GetSelectedItem()) == item;
  // Only a node below a port is marked as not current; a machine in the pool just loses its busy
  // flag.
  m_model.ChangeFlags(item, TypeOf(flags) == kComputers ? kNotCurrent : 0, kBusy, quiet);
  // These four errors give the node the error picture. Any other keeps the icon of its model and
  // adds an overlay.
  switch (task->error) {
    case 8:
    case 12:
    case 15:
    case 16:
      m_model.SetImage(item, kImageError);
      break;
    default: {
      DeviceRecord r{};
      if (m_model.GetDeviceRecord(item, r, nullptr, nullptr, true))
        m_model.SetImage(item, DeviceKindIcon(r.settings.model));
      m_model.SetOverlay(item, 2);
      break;
    }
  }
  return 0;
}
