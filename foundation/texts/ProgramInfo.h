#pragma once
// The program's own version, command line, resources and privileges.
#include "classlib/core/ClassLib.h"

// "%d.%d.%d.%d" of the program file's product version (cached); empty when
// the file has no version information (then tried again on the next call).
CString GetProductVersionText();
CStringA GetProductVersionTextA();
// Each part modulo 16: a*1000 + b*100 + c*10 + d (3.2.0.0 gives 3200); 0 when
// there is no version information.
DWORD GetProductVersionNumber();
DWORD ProductVersionNumberFrom(WORD a, WORD b, WORD c, WORD d);
// The command line that starts this program again: the module path, always
// in double quotes (an unquoted path with blanks could start another
// program), then a blank and the arguments when given.
CString GetOwnCommandLine(LPCWSTR arguments = nullptr);
// The menu from the resource module when it holds one of that id, else from
// the program file.
HMENU LoadResMenu(UINT id);
// A copy of the resource in a new malloc block of size + 1 bytes (the last
// one 0) that the caller frees; the size, 0 on failure. NULL module: the
// program file.
DWORD LoadResourceData(LPCWSTR type, LPCWSTR name, BYTE** out, HMODULE module = nullptr);
BOOL EnableTokenPrivilege(HANDLE token, LPCWSTR privilege);
// In the thread's token (none of its own counts as success) and the process's.
BOOL EnablePrivilege(LPCWSTR privilege);
// A handle of another process duplicated into this one (same access, not
// inheritable), with "SeDebugPrivilege" enabled first. 0 when the
// duplication fails, INVALID_HANDLE_VALUE when a process cannot be opened.
// Meant for the process rendezvous of the Windows 9x family only: it must not
// be used for process ids or handles that come from outside on NT.
HANDLE DuplicateHandleFromProcess(DWORD processId, HANDLE handle);
