/*
 * Ties every password to a command-line word, a stored value name and a display text through one
 * table, and reads and writes all of them behind the same two functions. The backup and service
 * passwords branch off to functions of their own there; the other three are kept as machine
 * secrets under the table's value name. SetPasswordFromInput is the command-line path: it resolves
 * the name, reads one line, checks the length, stores the line through SetMachinePassword and
 * zeroes its buffer.
 */
#include "app/backup/MachinePasswords.h"

#include "app/backup/BackupPassword.h"
#include "foundation/profile/MachineSecret.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/datafiles.h"
#include "welddata/win/ProfileWeldSettings.h"

namespace {

struct Setting {
  MachinePassword password;
  const wchar_t* name;   // on the command line
  const wchar_t* value;  // under the machine's settings key
  UINT nameId;
};

const Setting kSettings[] = {
    {MachinePassword::kBackup, L"BACKUP", L"BackupPassword", IDS_PASSWORD_NAME_BACKUP},
    {MachinePassword::kOrbitData, L"ORBITDATA", L"OrbitDataPassword", IDS_PASSWORD_NAME_ORBIT},
    {MachinePassword::kV4arData, L"V4ARDATA", L"V4arDataPassword", IDS_PASSWORD_NAME_V4AR},
    {MachinePassword::kFirmware, L"FIRMWARE", L"FirmwarePassword", IDS_PASSWORD_NAME_FIRMWARE},
    {MachinePassword::kService, L"SERVICE", weldprofile::kServicePasswordValue, IDS_PASSWORD_NAME_SERVICE},
};

// Falls back to the first row, the backup password, for a value that has no row, so a new enum
// value needs its row in kSettings before it is used.
const Setting& SettingOf(MachinePassword password) {
  for (const Setting& s : kSettings)
    if (s.password == password) return s;
  return kSettings[0];
}

constexpr size_t kLongestPassword = 255;

}  // namespace

bool FindMachinePassword(const std::wstring& name, MachinePassword& out) {
  for (const Setting& s : kSettings)
    if (_wcsicmp(name.c_str(), s.name) == 0) {
      out = s.password;
      return true;
    }
  return false;
}

std::string GetMachinePassword(MachinePassword password) {
  if (password == MachinePassword::kBackup) return GetBackupPassword();
  if (password == MachinePassword::kService) return GetServicePassword();
  std::string value;
  // Anything but kStored counts as not set, and whatever the call left in value is dropped.
  if (ReadMachineSecret(SettingOf(password).value, value) != MachineSecretState::kStored) value.clear();
  return value;
}

bool SetMachinePassword(MachinePassword password, const std::string& value) {
  if (password == MachinePassword::kBackup) return SetBackupPassword(value);
  if (password == MachinePassword::kService) return SetServicePassword(value);
  return WriteMachineSecret(SettingOf(password).value, value, nullptr);
}

UINT MachinePasswordNameId(MachinePassword password) {
  return SettingOf(password).nameId;
}

std::string GetDataFilePassword(datafiles::Password password) {
  switch (password) {
    case datafiles::Password::kOrbitData:
      return GetMachinePassword(MachinePassword::kOrbitData);
    case datafiles::Password::kV4arData:
      return GetMachinePassword(MachinePassword::kV4arData);
    case datafiles::Password::kFirmware:
      return GetMachinePassword(MachinePassword::kFirmware);
  }
  return std::string();
}

int SetPasswordFromInput(const wchar_t* name, HANDLE input, UINT* message, std::wstring* passwordName) {
  MachinePassword password{};
  // Checked before the input is touched: an unknown name returns 2 with nothing read and
  // *passwordName unchanged.
  if (!name || !FindMachinePassword(name, password)) {
    *message = IDS_PASSWORD_USAGE;
    return 2;
  }
  *passwordName = LoadResString(MachinePasswordNameId(password)).GetString();
  // The first line; a longer one is no password of these files.
  std::string line;
  char c = 0;
  DWORD got = 0;
  // One byte at a time, so that nothing behind the line feed is consumed; the end of the input
  // ends the line as well.
  while (input && input != INVALID_HANDLE_VALUE && ReadFile(input, &c, 1, &got, nullptr) && got == 1) {
    if (c == '\n') break;
    if (c != '\r') line += c;
    // Stops at 256 bytes, one more than allowed, which is enough for the check below: 255 bytes
    // pass, 256 are refused.
    if (line.size() > kLongestPassword) break;
  }
  // The sheet's prompt takes the service password: no more than it takes.
  if (line.size() > kLongestPassword ||
      (password == MachinePassword::kService && line.size() > weldprofile::kLongestServicePassword)) {
    SecureZeroMemory(line.data(), line.size());
    *message = IDS_PASSWORD_USAGE;
    return 2;
  }
  const bool written = SetMachinePassword(password, line);
  const bool cleared = line.empty();
  SecureZeroMemory(line.data(), line.size());
  if (!written) {
    *message = IDS_PASSWORD_NOT_WRITTEN;
    return 1;
  }
  *message = cleared ? IDS_PASSWORD_CLEARED : IDS_PASSWORD_SET;
  return 0;
}
