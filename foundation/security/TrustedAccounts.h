#pragma once
// The accounts whose objects a process of the program may trust: a pipe it
// writes to as its user, a file that steers the service.
#include <windows.h>

#include <string>

// The system, the Administrators group, this process's own account, or an
// account of the Administrators group of this computer.
bool IsTrustedOwner(PSID owner);
// "domain\name" of an account, or its SID's text when it has no name here.
std::wstring AccountName(PSID sid);
