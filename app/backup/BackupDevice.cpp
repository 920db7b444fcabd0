/*
 * Copies a machine's memory block by block into one zero-filled image in RAM, then turns that
 * image into a file. BackupDeviceToFile parses the address, opens the port, lets ReadMachine fill
 * the image and picks report or archive by the file's name. Each step gives 0 or a string id, and
 * the first failure ends the run. Output starts only after the whole image is read, so a cancelled
 * or failed read leaves an existing target untouched.
 */
#include <winsock2.h>

#include "app/backup/BackupDevice.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "app/backup/BackupEntry.h"
#include "app/backup/BackupPassword.h"
#include "app/backup/BackupReport.h"
#include "app/backup/BackupTarget.h"
#include "app/shell/BackupAddress.h"
#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/protocol/DevAddr.h"
#include "devicelink/remote/RemoteComPort.h"
#include "devicelink/tasks/DeviceModel.h"
#include "foundation/zip/ZipArchive.h"
#include "resources/ResourceIds.h"

namespace {

constexpr uint32_t kBlockTimeMs = 5000;

// Slots are 256 bytes, 32 to a page and 4 pages to a bank, even when the machine has fewer pages.
// Bank 1, page 2, slot 3 is (6 * 32 + 3) * 256 = 49920; 16 banks end at 524288, where the ident
// begins.
size_t SlotOffset(int bank, int page, int slot) {
  return size_t(((bank * 4 + page) * 32 + slot) * 256);
}

bool HasExtraBlock(uint32_t portType) {
  return portType == 1 || portType == 5 || portType == 6 || portType == 7;
}

bool Cancelled(const volatile LONG* cancel) {
  return cancel && *cancel != 0;
}

// Reads ident, pages and the extra settings block into image; 0 or an id.
UINT ReadMachine(CRemoteComPort& port, uint32_t portType, uint8_t* image, const volatile LONG* cancel) {
  uint8_t* id = image + backup::kIdentOffset;
  // A failed read leaves zeros: one bank, one page.
  port.GetDeviceState(0, 0, id);
  const bool extended = ident::Extended(id);
  const int banks = ident::Banks(id), pages = ident::Pages(id);
  for (int b = 0; b < banks; ++b) {
    for (int g = 0; g < pages; ++g) {
      const uint8_t* header = image + SlotOffset(b, g, 0);
      for (int n = 0; n < 32; ++n) {
        // Slot 0 is read first, since its bytes 97 to 127 tell by their top bit which of slots 1
        // to 31 are in use. Skipped slots stay zero in the image.
        if (n > 0 && !(header[96 + n] & 0x80)) continue;
        if (Cancelled(cancel)) return IDS_BACKUP_CANCELLED;
        const uint8_t block = uint8_t(kBlockDirectory + n);
        Z4_DEV_ADDR a = MakeDevAddr(0, 0, 0, TaskPageByte(block, b, g, extended), block, kBlockTimeMs);
        if (!port.ReadBlock(a, image + SlotOffset(b, g, n)))
          return Cancelled(cancel) ? IDS_BACKUP_CANCELLED : IDS_BACKUP_READ_FAILED;
      }
    }
  }
  // For other port types both the flag and the block stay zero.
  if (HasExtraBlock(portType)) {
    if (Cancelled(cancel)) return IDS_BACKUP_CANCELLED;
    Z4_DEV_ADDR a = MakeDevAddr(0, 0, 0, 8, kBlockDirectory, kBlockTimeMs);
    if (!port.ReadBlock(a, image + backup::kExtraOffset))
      return Cancelled(cancel) ? IDS_BACKUP_CANCELLED : IDS_BACKUP_READ_FAILED;
    // The flag is set only after the block has arrived, so a set flag means that the 256 bytes
    // behind it are real data.
    const uint32_t one = 1;
    std::memcpy(image + backup::kExtraFlagOffset, &one, 4);
  }
  return 0;
}

}  // namespace

UINT WriteBackupArchive(const wchar_t* file, const uint8_t* image) {
  if (!image || IsBadReadPtr(image, backup::kImageSize)) return IDS_BACKUP_INTERNAL_ERROR;
  if (!file || !*file) return IDS_BACKUP_WRITE_ERROR;
  const std::string password = GetBackupPassword();
  if (password.empty()) return IDS_BACKUP_INTERNAL_ERROR;
  const backup::BackupEntry entry = backup::MakeBackupEntry(image);
  const std::wstring target = file;
  const std::wstring aside = target + L".new";
  bool ok;
  {
    // The inner scope ends the archive object before the move below, which needs the file closed.
    // Close runs even when adding the entry failed, because it stands before "&& ok".
    CZipArchive zip;
    ok = zip.Open(std::filesystem::path(aside), CZipArchive::zipCreate);
    if (ok) {
      zip.SetPassword(password);
      ok = zip.AddNewFile(entry.bytes.data(), entry.bytes.size(), entry.name, CZipArchive::kBestCompression);
      ok = zip.Close() && ok;
    }
  }
  if (ok)
    ok = MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
         FALSE;
  if (!ok) {
    DeleteFileW(aside.c_str());
    return IDS_BACKUP_WRITE_ERROR;
  }
  return 0;
}

UINT BackupDeviceToFile(const wchar_t* address, const wchar_t* file, const volatile LONG* cancel,
                        bool useGroups, const wchar_t* guardedFolder) {
  z4::BackupAddress where;
  if (!z4::ParseBackupAddress(address, where)) return IDS_BACKUP_NO_Z4;
  if (!file) file = L"";
  if (!CZ4ToolClient::Global() && !new (std::nothrow) CZ4ToolClient) return IDS_BACKUP_INTERNAL_ERROR;
  CRemoteComPort port(where.ipv4, where.port, where.com);
  // Closes the COM port on each return below. Declared after port, it is destroyed first, while
  // port still exists.
  struct CloseAtEnd {
    CRemoteComPort& port;
    ~CloseAtEnd() { port.CloseCom(); }
  } closeAtEnd{port};
  const uint32_t type = port.InitCom(0);
  // A stop gives up a request in flight: that read was cancelled.
  if (Cancelled(cancel)) return IDS_BACKUP_CANCELLED;
  if (type == 0 || type == 4) return IDS_BACKUP_NO_Z4;
  std::vector<uint8_t> image(backup::kImageSize, 0);
  if (UINT r = ReadMachine(port, type, image.data(), cancel)) return r;
  if (guardedFolder)
    if (UINT r = CheckScheduledBackupTarget(guardedFolder, file, !IsBackupReportName(file))) return r;
  if (IsBackupReportName(file)) return WriteBackupReport(file, image.data(), useGroups);
  return WriteBackupArchive(file, image.data());
}
