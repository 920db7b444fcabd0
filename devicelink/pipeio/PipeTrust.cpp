/*
 * Judges a pipe's far end in two ways: by the account that owns the pipe object, and by the
 * server's process id where kernel32 can tell it.
 */
#include "devicelink/pipeio/PipeTrust.h"

#include <aclapi.h>

#include "devicelink/pipeio/PipeIo.h"
#include "foundation/security/TrustedAccounts.h"

bool SystemNamesPipeProcesses() {
  static const bool names =
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetNamedPipeServerProcessId") != nullptr;
  return names;
}

bool PipeOwnerIsTrusted(HANDLE pipe, std::wstring* owner) {
  PSID sid = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  const bool read = GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &sid, nullptr,
                                    nullptr, nullptr, &sd) == ERROR_SUCCESS;
  // The sid points into the descriptor sd, so the check and the name lookup both come before sd is
  // freed.
  const bool trusted = read && IsTrustedOwner(sid);
  if (owner) *owner = read && sid ? AccountName(sid) : L"?";
  if (sd) LocalFree(sd);
  return trusted;
}

bool PipeServerIs(HANDLE pipe, DWORD processId) {
  if (!SystemNamesPipeProcesses()) return true;
  const DWORD server = NamedPipeServerProcessId(pipe);
  return server != 0 && server == processId;
}
