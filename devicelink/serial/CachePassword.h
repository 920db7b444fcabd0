#pragma once
// The password of the port cache files, a server setting shared with the
// per-peer caches of the switch. Until it is changed the built-in default
// applies; a changed password is kept protected for the machine
// (CryptProtectData) under HKLM "Software\ZNT\Z4Tool\Server" "CachePassword",
// never in clear. It is never logged.
#include <string>

extern const char kDefaultCachePassword[];  // 24 characters

// The password in force. A stored value that cannot be unprotected gives an
// empty text: no cache file opens then, and the machine is read completely.
std::string GetCachePassword();
// Stores a new password protected; an empty one returns to the default.
bool SetCachePassword(const std::string& password);
