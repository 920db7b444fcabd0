#pragma once
// A secret setting of this computer (a password the server and the
// administrator's tools share): kept under HKLM "Software\ZNT\Z4Tool\Server"
// protected for the machine with CryptProtectData, never in clear. While no
// value is stored the caller's default applies.
#include <string>

enum class MachineSecretState { kUnset, kStored, kUnreadable };

// The stored secret of `value`; kUnset leaves out untouched, kUnreadable
// (a value that cannot be unprotected) leaves it empty.
MachineSecretState ReadMachineSecret(const wchar_t* value, std::string& out);
// Stores secret protected; an empty secret, or one equal to fallback,
// removes the value so that the default applies again.
bool WriteMachineSecret(const wchar_t* value, const std::string& secret, const char* fallback);
