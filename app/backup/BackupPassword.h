#pragma once
// The password of machine backup archives: one setting of this computer
// that the command line, the automatic backup, the workspace's backup and
// its restore all use. Until it is changed the default applies; a changed
// one is stored protected (never in clear) and is never logged.
#include <string>

extern const char kDefaultBackupPassword[];  // 26 characters

// The password in force; empty when a stored value cannot be unprotected
// (no archive can be written or opened then).
std::string GetBackupPassword();
// An empty password returns to the default.
bool SetBackupPassword(const std::string& password);
