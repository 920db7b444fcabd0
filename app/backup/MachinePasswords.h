#pragma once
// The passwords that are settings of this computer: the backup password
// and the welding sheet's service password (each with its default) and
// those of Orbit data files, V4ar data files and firmware updates (none
// until an administrator sets them). Each is kept
// protected (CryptProtectData, never in clear) and never logged. Set with
// "Z4Tool /SETPASSWORD NAME", the password on the standard input.
#include <windows.h>

#include <string>

#include "workspace/files/DataFiles.h"

enum class MachinePassword { kBackup, kOrbitData, kV4arData, kFirmware, kService };

// BACKUP, ORBITDATA, V4ARDATA, FIRMWARE or SERVICE, whatever the case.
bool FindMachinePassword(const std::wstring& name, MachinePassword& out);
// The password in force; empty while one without default is not set.
std::string GetMachinePassword(MachinePassword password);
// An empty password returns to the default (or to none); false when the
// setting could not be written (it needs administrator rights).
bool SetMachinePassword(MachinePassword password, const std::string& value);
// The string id of the password's name ("firmware password").
UINT MachinePasswordNameId(MachinePassword password);
// The data files' passwords as the workspace asks for them.
std::string GetDataFilePassword(datafiles::Password password);

// "/SETPASSWORD NAME": reads the first line of input (CR LF or LF ended, at
// most 255 bytes) and stores it as the password. The exit code (0 set, 1
// not written, 2 usage) and the id of the message that tells the result
// (its %s the password's name, given in *name).
int SetPasswordFromInput(const wchar_t* name, HANDLE input, UINT* message, std::wstring* passwordName);
