/*
 * Keeps the archive password as a machine secret, with a built-in default.
 */
#include "app/backup/BackupPassword.h"

#include "foundation/profile/MachineSecret.h"

const char kDefaultBackupPassword[] = "W.E.B.T hat nie Zx7 Format";

namespace {
const wchar_t kValue[] = L"BackupPassword";
}  // namespace

std::string GetBackupPassword() {
  std::string password;
  // Only an unset value takes the default; a stored one that cannot be read must not silently fall
  // back to it.
  if (ReadMachineSecret(kValue, password) == MachineSecretState::kUnset) return kDefaultBackupPassword;
  return password;
}

bool SetBackupPassword(const std::string& password) {
  return WriteMachineSecret(kValue, password, kDefaultBackupPassword);
}
