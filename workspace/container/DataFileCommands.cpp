// The port menus' "Send V4o data file..." ("Send Orbit data file..." on an
// Orbit's port) and "Update V4ar Firmware...", and the main menu's "View
// ORBIT file info...". Each asks for the file in an open dialog that looks
// into it, reads it again afterwards, and sends it as one transfer; the
// machine is received again afterwards.
#include <winsock2.h>

#include <cstring>
#include <string>
#include <vector>

#include "devicelink/protocol/ComError.h"
#include "devicelink/protocol/DevAddr.h"
#include "devicelink/protocol/PortTask.h"
#include "devicelink/remote/RemoteComPort.h"
#include "devicelink/tasks/ComThread.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/texts/FileHelpers.h"
#include "foundation/texts/Texts.h"
#include "foundation/ui/WaitDlg.h"
#include "foundation/waitguards/WaitGuards.h"
#include "resources/ids/app.h"
#include "resources/ids/datafiles.h"
#include "resources/ids/filecommands.h"
#include "resources/ids/frame.h"
#include "workspace/container/DataFileDialogs.h"
#include "workspace/container/FileChoice.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/MachineImage.h"

using namespace itemflags;

namespace {
constexpr int kImageSending = 62;
constexpr int kImageError = 63;
constexpr int kOverlayNotCurrent = 2;
constexpr uint32_t kOrbitPort = 4;
constexpr uint32_t kThisComputer = 0xFFFFFFFF;
constexpr uint32_t kFirmwareModel = 55;
// The identification block's flags: the key lock is closed.
constexpr size_t kIdentFlags = 150;
constexpr uint8_t kKeyLockClosed = 0x04;
constexpr DWORD kKeyLockPollMs = 250;

// The port types whose machines take a file through IdlePortMachine. kOrbitPort (4) is left out
// because CanSendDataFile admits an Orbit's port before it asks for a machine.
bool TakesMachineFiles(uint32_t portType) {
  return portType == 1 || portType == 5 || portType == 6 || portType == 7;
}

UINT PasswordNameId(datafiles::Password password) {
  switch (password) {
    case datafiles::Password::kOrbitData:
      return IDS_PASSWORD_NAME_ORBIT;
    case datafiles::Password::kV4arData:
      return IDS_PASSWORD_NAME_V4AR;
    case datafiles::Password::kFirmware:
      return IDS_PASSWORD_NAME_FIRMWARE;
  }
  return IDS_PASSWORD_NAME_FIRMWARE;
}

// Loads the filter text as it stands in the resources. A text with places to fill in must be
// formatted by the caller and put into choice.filter afterwards, as SendMachineDataFile does.
FileChoice OpenChoice(UINT filter) {
  FileChoice choice;
  choice.open = true;
  choice.filter = LoadResString(filter).GetString();
  choice.extension = LoadResString(IDS_IMPORT_EXTENSION).GetString();
  return choice;
}

// Dispatches what waits for this thread while the key lock is worked.
void PumpFor(DWORD ms) {
  // The unsigned difference below stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
  // it gives 32 ms. The messages are drained at least once, and a handler that runs long makes the
  // wait longer than ms.
  const DWORD start = GetTickCount();
  MSG msg;
  do {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  } while (GetTickCount() - start < ms);
}
}  // namespace

// ---- enabling and routing ----

bool CWorkspaceContainer::IdlePortMachine(uint32_t item, PortRecord& port, DeviceRecord& record) {
  // Fills port and record on the way to its answer, so a caller may rely on them only after true.
  if (ReadOnly() || item == kTreeItemNone || m_model.GetPortOfItem(item, &port) == kTreeItemNone)
    return false;
  uint32_t flags = 0;
  if (!TakesMachineFiles(port.portType) || !m_model.GetDeviceRecord(item, record, &flags, nullptr, true))
    return false;
  // The kind and type bits must match exactly: the item is itself a machine, of type kComputers. A
  // busy one is refused, which keeps a second transfer from starting on a node that MarkSendPosted
  // has marked.
  return (flags & (kDevice | kTypeMask)) == (kDevice | kComputers) && !(flags & kBusy);
}

bool CWorkspaceContainer::CanSendDataFile(uint32_t item) {
  PortRecord port{};
  // On an Orbit's port the port alone decides; the item need not be a machine, and no record is
  // read.
  if (!ReadOnly() && item != kTreeItemNone && m_model.GetPortOfItem(item, &port) != kTreeItemNone &&
      port.portType == kOrbitPort)
    return true;
  DeviceRecord record{};
  if (!IdlePortMachine(item, port, record)) return false;
  // A data version of 0 leaves nothing to match a file against, and models 57 and 121 are excluded
  // whatever their version.
  return record.settings.dataVersion != 0 && record.settings.model != 57 && record.settings.model != 121;
}

bool CWorkspaceContainer::CanUpdateFirmware(uint32_t item) {
  PortRecord port{};
  DeviceRecord record{};
  return IdlePortMachine(item, port, record) && (record.settings.model == 55 || record.settings.model == 56);
}

// Also returns the port's item, which the callers keep and compare again after their dialogs. The
// thread itself should not be kept that long: the callers fetch it anew with PortThread before
// they post.
Z4_COM_Thread* CWorkspaceContainer::UnlockedPortThread(uint32_t item, PortRecord& port, uint32_t& portItem) {
  portItem = m_model.GetPortOfItem(item, &port);
  Z4_COM_Thread* thread = PortThread(portItem);
  // Unlocked and not logging, each refused with its own message.
  if (!thread || !thread->UnlockMachine() || IsPortLogging(item)) return nullptr;
  return thread;
}

bool CWorkspaceContainer::OnDataFileCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  if (id != kSendDataFileCommand && id != kUpdateFirmwareCommand && id != kOrbitInfoCommand) return false;
  if (code == (int)CN_UPDATE_COMMAND_UI) {
    if (auto* ui = static_cast<CCmdUI*>(extra)) {
      const uint32_t item = m_tree.m_hWnd ? FocusedItem() : kTreeItemNone;
      // The Orbit file info needs neither a port nor a machine, so it is enabled whatever has the
      // focus.
      ui->Enable(id == kOrbitInfoCommand ||
                 (id == kSendDataFileCommand ? CanSendDataFile(item) : CanUpdateFirmware(item)));
    }
    return true;
  }
  if (code != (int)CN_COMMAND) return false;
  if (handlerInfo) return true;  // asked only whether it is handled
  if (id == kSendDataFileCommand)
    SendDataFile();
  else if (id == kUpdateFirmwareCommand)
    UpdateFirmware();
  else
    ViewOrbitFileInfo();
  return true;
}

std::string CWorkspaceContainer::DataPassword(datafiles::Password password) {
  // An empty string means that no password is set. The message is shown here, so callers just stop
  // on an empty result without a message of their own.
  std::string value = m_setup.dataPassword ? m_setup.dataPassword(password) : std::string();
  if (value.empty()) {
    const std::wstring name = ResText(PasswordNameId(password));
    const std::string sw = datafiles::PasswordSwitchName(password);
    // Widens the switch name character by character, which is enough for plain ASCII.
    CString text;
    FormatResString(text, IDS_PASSWORD_NOT_SET, name.c_str(), std::wstring(sw.begin(), sw.end()).c_str());
    Z4MessageBox(m_hWnd, text, MB_OK | MB_ICONEXCLAMATION);
  }
  return value;
}

// ---- the machine node during the transfer ----

uint32_t CWorkspaceContainer::ReplaceMachineForSend(uint32_t item) {
  // Puts a placeholder with a new item number in the machine's place for the length of the
  // transfer. Callers must post with the number returned here, not the old one, because
  // OnDataFileResult finds the node by it.
  DeviceRecord old{};
  uint32_t oldFlags = 0;
  if (!m_model.GetDeviceRecord(item, old, &oldFlags, nullptr, true)) return kTreeItemNone;
  // Asked before the placeholder is made, while the selection still tells whether it was on the
  // old node.
  const bool wasCaret = StoreItemOf(m_tree.GetSelectedItem()) == item;
  DeviceRecord fresh{};
  // Only the settings are carried over; the rest of the record starts as zeros, since the machine
  // is received again after the transfer.
  fresh.settings = old.settings;
  const uint32_t parent = m_model.Store().GetParentItem(item);
  const uint32_t machine = AddDevicePlaceholder(parent, item, kImageSending, 0, &fresh);
  if (machine == kTreeItemNone) return kTreeItemNone;
  // The node starts with the old machine's flags, and MarkSendPosted then changes only those that
  // the transfer concerns.
  m_model.Store().SetItemFlags(machine, oldFlags);
  if (wasCaret) SelectItem(machine);
  return machine;
}

// Must follow every ReplaceMachineForSend that gave a node, whether the post succeeded or not. In
// both cases the node loses cut and copy, as its record no longer holds the whole machine.
void CWorkspaceContainer::MarkSendPosted(uint32_t machine, bool posted) {
  if (posted) {
    // kBusy stays set until OnDataFileResult clears it, and until then IdlePortMachine refuses the
    // node.
    m_model.ChangeFlags(machine, kNotCurrent | kBusy, kMayCut | kMayCopy);
    return;
  }
  // Nothing goes to the machine: the node shows that it must be read again.
  m_model.ChangeFlags(machine, kNotCurrent, kBusy | kMayCut | kMayCopy);
  m_model.SetImage(machine, kImageError);
  m_model.SetOverlay(machine, kOverlayNotCurrent);
  FlashStatusBarErrorStr(1, L"%s", Z4ComErrorText(Z4_ERR_NOT_SUPPORTED));
}

// ---- data files and Orbit data ----

bool CWorkspaceContainer::SendDataFile() {
  if (RefuseReadOnly()) return false;
  const uint32_t item = FocusedItem();
  if (!CanSendDataFile(item)) return false;
  PortRecord port{};
  uint32_t portItem = kTreeItemNone;
  // Checked before any dialog opens, so that the user does not choose a file for a port that is
  // locked or logging. The thread is only tested here; the senders look it up again once their
  // dialog has closed.
  if (!UnlockedPortThread(item, port, portItem)) return false;
  return port.portType == kOrbitPort ? SendOrbitData(item, portItem) : SendMachineDataFile(item, portItem);
}

bool CWorkspaceContainer::SendOrbitData(uint32_t item, uint32_t portItem) {
  const std::string password = DataPassword(datafiles::Password::kOrbitData);
  if (password.empty()) return false;
  FileChoice choice = OpenChoice(IDS_ORBIT_FILTER);
  CDataFileDialog dialog({DataFileTarget::kOrbitSend, 0, 0, password}, FileChoiceFlags(choice),
                         choice.filter.c_str(), choice.extension.c_str(), this);
  std::wstring path;
  if (!RunFileChoice(dialog, m_setup.profile, choice, path)) return false;
  if (!FileExists(path.c_str())) {
    ResMessageBox(m_hWnd, IDS_FILE_NOT_FOUND, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  if (!datafiles::IsOrbitFileName(path)) {
    ResMessageBox(m_hWnd, IDS_INVALID_FILE_NAME, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  std::vector<uint8_t> bytes;
  datafiles::OrbitFile orbit;
  // If the file cannot be read, orbit stays as it was constructed, so the check below relies on a
  // verdict that does not start as kFits.
  if (ReadChosenFile(path, bytes)) orbit = datafiles::ReadOrbitFile(bytes.data(), bytes.size(), password);
  if (orbit.verdict != datafiles::Verdict::kFits) {
    const UINT text =
        orbit.verdict == datafiles::Verdict::kInvalidSize ? IDS_INVALID_FILE_SIZE : IDS_INVALID_FILE;
    ResMessageBox(m_hWnd, text, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // The dialog ran its own message loop: the port may have gone meanwhile.
  Z4_COM_Thread* thread = m_model.GetPortOfItem(item) == portItem ? PortThread(portItem) : nullptr;
  // The comparison above also catches an item that now belongs to another port: the file was
  // chosen for the first one.
  if (!thread) return false;
  // The program's window stands aside while the Orbit takes its data.
  OrbitSend send;
  send.image = std::move(orbit.image);
  CWnd* top = GetTopLevelParent();
  send.mainWindow = top ? top->m_hWnd : nullptr;
  if (send.mainWindow) ::ShowWindow(send.mainWindow, SW_HIDE);
  auto wait = std::make_unique<CWaitDlg>();
  if (wait->Create(nullptr)) wait->ShowWindow(SW_SHOW);
  send.wait = std::move(wait);
  // Each send gets its own key, which OnOrbitSent uses to find its entry. When the counter wraps
  // to 0 it steps on to 1, so 0 is never a key.
  if (++m_lastOrbitSend == 0) ++m_lastOrbitSend;
  const uint32_t key = m_lastOrbitSend;
  if (!thread->PostSendOrbitData(send.image.data(), m_hWnd, key)) {
    // No result will come for a transfer that was not posted, so the wait window and the hidden
    // main window are put back here instead of in OnOrbitSent.
    if (send.wait->m_hWnd) send.wait->DestroyWindow();
    if (send.mainWindow) ::ShowWindow(send.mainWindow, SW_SHOW);
    FlashStatusBarErrorStr(1, L"%s", Z4ComErrorText(Z4_ERR_NOT_SUPPORTED));
    return false;
  }
  // The entry holds the image, the wait window and the handle of the hidden window until the
  // result arrives. Dropping it earlier would leave nothing to show the main window again.
  m_orbitSends[key] = std::move(send);
  return true;
}

void CWorkspaceContainer::OnOrbitSent(const uint8_t* copy) {
  const auto* task = reinterpret_cast<const Z4_COM_TASK*>(copy);
  // The key given to PostSendOrbitData comes back in param1. A result without an entry is ignored,
  // so a repeated one does nothing.
  auto it = m_orbitSends.find(task->param1);
  if (it == m_orbitSends.end()) return;
  // Moved out before the erase, which would otherwise destroy the wait window's object and the
  // handle that are still needed below.
  OrbitSend send = std::move(it->second);
  m_orbitSends.erase(it);
  // Posted, not sent: the ports are scanned only after this function has restored the windows.
  PostMessage(WM_COMMAND, ID_RESCAN_PORTS, 0);
  if (send.mainWindow) ::ShowWindow(send.mainWindow, SW_SHOW);
  if (send.wait && send.wait->m_hWnd) send.wait->DestroyWindow();
  // The image goes with send.
}

bool CWorkspaceContainer::SendMachineDataFile(uint32_t item, uint32_t portItem) {
  DeviceRecord record{};
  if (!m_model.GetDeviceRecord(item, record, nullptr, nullptr, true)) return false;
  const uint32_t model = record.settings.model;
  const uint16_t version = record.settings.dataVersion;
  // A machine that takes no data file needs no password: nothing fits it.
  std::string password;
  // An offset of 0 marks a model without a data file. The password then stays empty and the dialog
  // still opens.
  if (datafiles::DataFileOffset(model)) {
    password = DataPassword(datafiles::DataFilePassword(model));
    if (password.empty()) return false;
  }
  CString filter;
  // The filter text has two places for the data version, hence the repeated argument. The result
  // replaces the unformatted text that OpenChoice loaded.
  FormatResString(filter, IDS_DATAFILE_FILTER, int(version), int(version));
  FileChoice choice = OpenChoice(IDS_DATAFILE_FILTER);
  choice.filter = filter.GetString();
  CDataFileDialog dialog({DataFileTarget::kMachine, model, version, password}, FileChoiceFlags(choice),
                         choice.filter.c_str(), choice.extension.c_str(), this);
  std::wstring path;
  if (!RunFileChoice(dialog, m_setup.profile, choice, path)) return false;
  if (!FileExists(path.c_str())) {
    ResMessageBox(m_hWnd, IDS_FILE_NOT_FOUND, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  std::vector<uint8_t> bytes;
  datafiles::DataFile file;
  if (ReadChosenFile(path, bytes))
    file = datafiles::ReadDataFile(bytes.data(), bytes.size(), model, version, password);
  if (file.verdict != datafiles::Verdict::kFits) {
    ResMessageBox(m_hWnd, IDS_INVALID_FILE, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // While the dialog was open, messages were still handled: the machine may have become busy,
  // disappeared or changed its port, so the conditions tested before the dialog are tested again.
  if (!CanSendDataFile(item) || m_model.GetPortOfItem(item) != portItem) return false;
  Z4_COM_Thread* thread = PortThread(portItem);
  if (!thread) return false;
  // Comes after the last check that can refuse the file. From here on the old node is replaced,
  // and a failed post must be shown on the new one.
  const uint32_t machine = ReplaceMachineForSend(item);
  if (machine == kTreeItemNone) return false;
  const bool posted = thread->PostSendDataFile(file.file.data(), m_hWnd, machine) != 0;
  MarkSendPosted(machine, posted);
  return posted;
}

void CWorkspaceContainer::ViewOrbitFileInfo() {
  const std::string password = DataPassword(datafiles::Password::kOrbitData);
  if (password.empty()) return;
  FileChoice choice = OpenChoice(IDS_ORBIT_FILTER);
  CDataFileDialog dialog({DataFileTarget::kDescription, 0, 0, password}, FileChoiceFlags(choice),
                         choice.filter.c_str(), choice.extension.c_str(), this);
  std::wstring path;
  // The dialog itself shows the description, so neither the result nor the path is used.
  RunFileChoice(dialog, m_setup.profile, choice, path);
}

// ---- firmware ----

bool CWorkspaceContainer::WaitForKeyLock(const PortRecord& port) {
  CWaitDisableWnd guard(GetTopLevelParent());
  CRemoteComPort remote(port.ipv4, port.tcpPort, port.com);
  if (!remote.InitCom(port.portType)) return false;
  Z4_DEV_ADDR address{};
  address.block = 24;
  address.timeLimit = 3000;
  uint8_t ident[256] = {};
  // Gives two answers: the return value tells whether the block could be read, out whether the
  // lock is closed. With flags 0x06 the mask leaves 0x04, closed; with 0x03 it leaves 0, open. A
  // failed read leaves out unchanged.
  auto closed = [&](bool& out) {
    if (!remote.ReadBlock(address, ident)) return false;
    out = (ident[kIdentFlags] & kKeyLockClosed) != 0;
    return true;
  };
  bool isClosed = false;
  if (!closed(isClosed)) return false;
  std::unique_ptr<WaitDlg> wait;
  // The lock must be seen closed and then open. One that is open at the start has to be closed
  // first; one already closed skips this phase.
  if (!isClosed) {
    wait = std::make_unique<WaitDlg>(this, IDS_CLOSE_KEYLOCK);
    while (!isClosed) {
      PumpFor(kKeyLockPollMs);
      // A block that cannot be read ends the wait just as the user's abort does. The comma
      // expression removes the window before false is returned.
      if (wait->IsAborted() || !closed(isClosed)) return wait->DestroyWindow(), false;
    }
  }
  // After the first phase its window is kept and only the text changes; a new one is made only if
  // the lock was closed from the start.
  if (!wait) wait = std::make_unique<WaitDlg>(this, IDS_OPEN_KEYLOCK);
  if (wait->m_textCtl.m_hWnd) wait->m_textCtl.SetWindowText(ResText(IDS_OPEN_KEYLOCK).c_str());
  while (isClosed) {
    PumpFor(kKeyLockPollMs);
    if (wait->IsAborted() || !closed(isClosed)) return wait->DestroyWindow(), false;
  }
  wait->DestroyWindow();
  return true;
}

bool CWorkspaceContainer::UpdateFirmware() {
  const uint32_t item = FocusedItem();
  if (!CanUpdateFirmware(item)) return false;
  PortRecord port{};
  uint32_t portItem = kTreeItemNone;
  Z4_COM_Thread* thread = UnlockedPortThread(item, port, portItem);
  if (!thread) return false;
  const std::string password = DataPassword(datafiles::Password::kFirmware);
  if (password.empty()) return false;
  FileChoice choice = OpenChoice(IDS_FIRMWARE_FILTER);
  CFirmwareDialog dialog(password, FileChoiceFlags(choice), choice.filter.c_str(), choice.extension.c_str(),
                         this);
  std::wstring path;
  if (!RunFileChoice(dialog, m_setup.profile, choice, path)) return false;
  // Only a port of another computer goes through the key lock steps; for this computer's own ports
  // they are skipped. They come before the file is read, so an abort here costs nothing.
  if (port.ipv4 != kThisComputer && !WaitForKeyLock(port)) return false;
  std::vector<uint8_t> bytes;
  datafiles::Firmware firmware;
  if (ReadChosenFile(path, bytes))
    firmware =
        datafiles::ReadFirmware(bytes.data(), bytes.size(), password, CFirmwareDialog::WeldNumber(), true);
  if (firmware.verdict != datafiles::Verdict::kFits) {
    ResMessageBox(m_hWnd, IDS_INVALID_FILE, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  DeviceRecord record{};
  // Both the dialog and the key lock wait dispatch messages, so the machine and its port are
  // checked again, and the record is read fresh for the model test below.
  if (!CanUpdateFirmware(item) || m_model.GetPortOfItem(item) != portItem ||
      !m_model.GetDeviceRecord(item, record, nullptr, nullptr, true))
    return false;
  // Only a V4ar of model 55 has a transfer for firmware of its product code;
  // anything else is refused before the node is touched.
  if (record.settings.model != kFirmwareModel || firmware.fields.productCode != datafiles::kV4arProductCode) {
    ResMessageBox(m_hWnd, IDS_FIRMWARE_NOT_TAKEN, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // The pointer from before the dialog may be stale by now, so the thread is looked up again.
  thread = PortThread(portItem);
  if (!thread) return false;
  const uint32_t machine = ReplaceMachineForSend(item);
  if (machine == kTreeItemNone) return false;
  const bool posted =
      thread->PostUpdateFirmware(firmware.firmware.data(), firmware.second.data(), m_hWnd, machine) != 0;
  // On success this only marks the transfer as under way; its outcome reaches the node through
  // OnDataFileResult.
  MarkSendPosted(machine, posted);
  return posted;
}

// ---- results ----

void CWorkspaceContainer::OnDataFileResult(const uint8_t* copy) {
  const auto* task = reinterpret_cast<const Z4_COM_TASK*>(copy);
  // The item number that was given when posting, which is that of the placeholder from
  // ReplaceMachineForSend.
  const uint32_t item = task->param1;
  const uint32_t flags = m_model.Flags(item);
  // Stands before the node check, so the note after a successful firmware update appears even if
  // the node was deleted meanwhile.
  if (task->code == porttask::kUpdateFirmware && task->success) PostMessage(kFirmwareNoteMessage);
  // The node may have been removed during the transfer; then there is nothing left to mark.
  if (flags == 0 || TreeItemOf(item) == nullptr) return;
  // Whatever the machine took, it must be received again.
  const bool quiet = StoreItemOf(m_tree.GetSelectedItem()) == item;
  m_model.ChangeFlags(item, kNotCurrent, kBusy, quiet);
  // Only a machine error gives the error image. A success and any other failure both go on to the
  // model's normal icon with the overlay for a machine that is not current.
  if (!task->success && IsMachineError(task->error)) {
    m_model.SetImage(item, kImageError);
    return;
  }
  DeviceRecord r{};
  if (m_model.GetDeviceRecord(item, r, nullptr, nullptr, true))
    m_model.SetImage(item, DeviceKindIcon(r.settings.model));
  m_model.SetOverlay(item, kOverlayNotCurrent);
}
