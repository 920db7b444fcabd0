// The texts of "SYSTEM.INI" and the command line that the backups read: the
// chosen-server and hand-added server lists, the "/BACKUP" address and the file-name pattern.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/backup/BackupFileName.h"
#include "app/backup/BackupServerList.h"
#include "app/shell/BackupAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text;
  for (size_t i = 0; i + 1 < size; i += 2) text += wchar_t(data[i] | data[i + 1] << 8);
  std::vector<std::wstring> skipped;
  for (const backup::ChosenServer& s : backup::ParseChosenServers(text, &skipped)) {
    z4::BackupAddress a;
    z4::ParseBackupAddress((s.ip + L":" + s.port).c_str(), a);
    std::wstring path;
    backup::ExpandBackupFileName(text, s.name, s.ip, s.port, {2025, 3, 5, 14, 7, 9, 0}, path);
  }
  std::vector<backup::ServerEntry> added = backup::ParseAddedServers(text, &skipped);
  backup::ParseAddedServers(backup::FormatAddedServers(added));
  z4::BackupAddress a;
  z4::ParseBackupAddress(text.c_str(), a);
  return 0;
}
