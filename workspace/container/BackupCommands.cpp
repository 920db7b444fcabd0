// A machine of the newer kind saved whole into a password-protected backup
// archive, and written back from one: the port menus' "V4o backup..." and
// "V4o restore...". Both ask for the file first and then run as ordinary
// transfers; the receive's result writes the archive.
#include <winsock2.h>

#include <cstring>
#include <string>
#include <vector>

#include "devicelink/protocol/ComError.h"
#include "devicelink/protocol/PortTask.h"
#include "devicelink/tasks/ComThread.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/profile/Profile.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/texts/FileHelpers.h"
#include "foundation/texts/Texts.h"
#include "foundation/waitguards/BusyWork.h"
#include "resources/ids/app.h"
#include "resources/ids/filecommands.h"
#include "resources/ids/foundation.h"
#include "workspace/container/FileChoice.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/files/BackupImage.h"
#include "workspace/model/MachineImage.h"

using namespace itemflags;

namespace {
// Far more than an archive of one machine's image can take.
constexpr DWORD kLargestArchive = 8u << 20;

// The port modes whose machines keep an extension block: V4o front port,
// Protocol 2 (single and network) and V4ar USB port.
bool HasExtensionBlock(uint32_t portType) {
  return portType == 1 || portType == 5 || portType == 6 || portType == 7;
}
}  // namespace

bool CWorkspaceContainer::CanBackUp(uint32_t item) {
  if (ReadOnly() || item == kTreeItemNone || !m_setup.backupPassword) return false;
  PortRecord port{};
  if (m_model.GetPortOfItem(item, &port) == kTreeItemNone || !HasExtensionBlock(port.portType)) return false;
  DeviceRecord record{};
  uint32_t flags = 0;
  if (!m_model.GetDeviceRecord(item, record, &flags, nullptr, true)) return false;
  if ((flags & (kDevice | kTypeMask)) != (kDevice | kComputers) || (flags & kBusy)) return false;
  return record.settings.dataVersion != 0;
}

bool CWorkspaceContainer::OnBackupCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  if (id != kBackupCommand && id != kRestoreCommand) return false;
  if (code == (int)CN_UPDATE_COMMAND_UI) {
    if (auto* ui = static_cast<CCmdUI*>(extra)) ui->Enable(m_tree.m_hWnd && CanBackUp(FocusedItem()));
    return true;
  }
  if (code != (int)CN_COMMAND) return false;
  if (handlerInfo) return true;  // asked only whether it is handled
  if (id == kBackupCommand)
    BackupDevice();
  else
    RestoreDevice();
  return true;
}

namespace {
// The backup's file dialog: the binary filter, the folder of the last
// backup, restore or data file; the chosen folder is kept for the next one.
bool AskBackupFile(CWnd* owner, bool open, const std::wstring& name, z4::CProfile* profile,
                   std::wstring& path) {
  FileChoice choice;
  choice.open = open;
  choice.filter = LoadResString(IDS_BINARY_FILTER).GetString();
  choice.extension = LoadResString(IDS_BINARY_EXTENSION).GetString();
  choice.name = name;
  return AskFile(owner, profile, choice, path);
}
}  // namespace

bool CWorkspaceContainer::BackupDevice() {
  const uint32_t item = FocusedItem();
  if (!CanBackUp(item) || !m_setup.writeBackup) return false;
  std::wstring path;
  if (!AskBackupFile(this, false, m_model.Label(item), m_setup.profile, path)) return false;
  // The dialog ran its own message loop: the node may have gone meanwhile.
  uint32_t machine = kTreeItemNone;
  if (!CanBackUp(item) || !ReceiveDevice(item, true, &machine)) return false;
  m_backupFiles[machine] = path;
  return true;
}

UINT CWorkspaceContainer::FinishBackup(uint32_t item, const uint8_t* copy) {
  auto it = m_backupFiles.find(item);
  if (it == m_backupFiles.end()) return IDS_LOGMSG_0037;
  const std::wstring path = std::move(it->second);
  m_backupFiles.erase(it);
  const auto* task = reinterpret_cast<const Z4_COM_TASK*>(copy);
  if (!task->success) return IDS_LOGMSG_0037;  // the failed receive is shown on the node
  const uint8_t* image = copy + porttask::kHeaderSize;
  uint32_t extension = 0;
  std::memcpy(&extension, image + machineimage::kExtensionFlag, 4);
  UINT failure = IDS_BACKUP_NO_EXTENSION;
  if (extension == 1) {
    CBusyWork busy(IDS_BACKUP_ARCHIVE_WRITING);
    failure = m_setup.writeBackup(path.c_str(), image);
  }
  if (failure == 0) return IDS_LOGMSG_0049;
  if (m_setup.log) m_setup.log->Log(L"WRN", IDS_BACKUP_ARCHIVE_FAILED, PathText(item).c_str(), path.c_str());
  ResMessageBox(m_hWnd, failure, MB_OK | MB_ICONEXCLAMATION);
  return IDS_LOGMSG_0037;
}

bool CWorkspaceContainer::RestoreDevice() {
  const uint32_t item = FocusedItem();
  if (!CanBackUp(item)) return false;
  std::wstring path;
  if (!AskBackupFile(this, true, std::wstring(), m_setup.profile, path)) return false;
  if (!FileExists(path.c_str())) {
    ResMessageBox(m_hWnd, IDS_FILE_NOT_FOUND, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  backupimage::Restored restored;
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes) && !attributes.nFileSizeHigh &&
      attributes.nFileSizeLow <= kLargestArchive) {
    CBusyWork busy(IDS_BACKUP_ARCHIVE_READING);
    BYTE* bytes = nullptr;
    const DWORD size = LoadFileToMemory(path.c_str(), &bytes);
    const std::string password = m_setup.backupPassword();
    if (bytes) restored = backupimage::ImageFromArchive(bytes, size, password);
    free(bytes);
  }
  if (restored.verdict != backupimage::Verdict::kImage) {
    const UINT text =
        restored.verdict == backupimage::Verdict::kInvalidSize ? IDS_INVALID_FILE_SIZE : IDS_INVALID_FILE;
    ResMessageBox(m_hWnd, text, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  if (!CanBackUp(item)) return false;
  uint8_t address[3];
  // Unlocked and not logging, each refused with its own message.
  Z4_COM_Thread* thread = TransferThread(item, address);
  if (!thread) return false;
  const uint32_t machine = ReplaceMachineForSend(item);
  if (machine == kTreeItemNone) return false;
  // A backup's machine sits directly on the port.
  const uint8_t direct[3] = {0, 0, 0};
  const bool posted = thread->PostSendDevice(direct, restored.image.data(), m_hWnd, machine, 0) != 0;
  MarkSendPosted(machine, posted);
  return posted;
}
