#include "server/switch/LinkIo.h"

#include <aclapi.h>

#include <cstring>

#include "server/rules/SwitchRules.h"

namespace {
// Reads exactly count bytes; an end of the pipe or a failure is false.
bool ReadFull(HANDLE h, void* buffer, DWORD count) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  while (count) {
    DWORD n = 0;
    if (!ReadFile(h, p, count, &n, nullptr) || n == 0) return false;
    p += n;
    count -= n;
  }
  return true;
}
}  // namespace

BOOL WritePacketToHandle(HANDLE h, PACKET_HEADER header, const void* body) {
  header.Seal();
  DWORD done = 0;
  if (!WriteFile(h, &header, sizeof(header), &done, nullptr) || done != sizeof(header)) return FALSE;
  if (header.length && body) {
    if (!WriteFile(h, body, header.length, &done, nullptr) || done != header.length) return FALSE;
  }
  return TRUE;
}

BOOL ReadPacketFromPipe(HANDLE h, PACKET_HEADER* header, std::vector<uint8_t>* body) {
  uint8_t window[sizeof(PACKET_HEADER)];
  DWORD have = 0;
  for (;;) {
    if (!ReadFull(h, window + have, sizeof(window) - have)) return FALSE;
    std::memcpy(header, window, sizeof(*header));
    if (header->Checks() && BodyLengthAllowed(*header)) break;
    std::memmove(window, window + 1, sizeof(window) - 1);
    have = sizeof(window) - 1;
  }
  body->assign(header->length, 0);
  if (header->length && !ReadFull(h, body->data(), header->length)) {
    body->clear();
    return FALSE;
  }
  return TRUE;
}

void GrantEveryoneAccess(HANDLE object) {
  if (IsWindows9x()) return;
  using GetInfoFn = DWORD(WINAPI*)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*,
                                   PACL*, PACL*, PSECURITY_DESCRIPTOR*);
  using SetInfoFn = DWORD(WINAPI*)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL,
                                   PACL);
  using AllocSidFn = BOOL(WINAPI*)(PSID_IDENTIFIER_AUTHORITY, BYTE, DWORD, DWORD, DWORD, DWORD,
                                   DWORD, DWORD, DWORD, DWORD, PSID*);
  using SetEntriesFn = DWORD(WINAPI*)(ULONG, PEXPLICIT_ACCESS_W, PACL, PACL*);
  HMODULE advapi = GetModuleHandleW(L"ADVAPI32.DLL");
  if (!advapi) advapi = LoadLibraryW(L"ADVAPI32.DLL");
  if (!advapi) return;
  auto getInfo = reinterpret_cast<GetInfoFn>(GetProcAddress(advapi, "GetSecurityInfo"));
  auto setInfo = reinterpret_cast<SetInfoFn>(GetProcAddress(advapi, "SetSecurityInfo"));
  auto allocSid = reinterpret_cast<AllocSidFn>(GetProcAddress(advapi, "AllocateAndInitializeSid"));
  auto setEntries = reinterpret_cast<SetEntriesFn>(GetProcAddress(advapi, "SetEntriesInAclW"));
  if (!getInfo || !setInfo || !allocSid || !setEntries) return;
  PACL oldAcl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (getInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &oldAcl,
              nullptr, &sd) != ERROR_SUCCESS)
    return;
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (allocSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
    EXPLICIT_ACCESS_W ea{};
    // Read and write only: nobody but the owner may change the pipe's rights.
    ea.grfAccessPermissions = GENERIC_READ | GENERIC_WRITE;
    ea.grfAccessMode = GRANT_ACCESS;
    ea.grfInheritance = NO_INHERITANCE;
    ea.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    ea.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    ea.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
    PACL newAcl = nullptr;
    if (setEntries(1, &ea, oldAcl, &newAcl) == ERROR_SUCCESS) {
      setInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, newAcl,
              nullptr);
      LocalFree(newAcl);
    }
    FreeSid(everyone);
  }
  LocalFree(sd);
}

DWORD OverlappedTransfer(HANDLE h, bool write, void* buffer, DWORD count, HANDLE stopEvent,
                         DWORD timeoutMs, HANDLE ioEvent) {
  OVERLAPPED ov{};
  ov.hEvent = ioEvent ? ioEvent : CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ov.hEvent) return 0;
  if (ioEvent) ResetEvent(ioEvent);
  DWORD done = 0;
  BOOL ok = write ? WriteFile(h, buffer, count, &done, &ov) : ReadFile(h, buffer, count, &done, &ov);
  if (!ok) {
    if (GetLastError() != ERROR_IO_PENDING) {
      if (!ioEvent) CloseHandle(ov.hEvent);
      return 0;
    }
    HANDLE waits[2] = {ov.hEvent, stopEvent};
    DWORD r = WaitForMultipleObjects(stopEvent ? 2 : 1, waits, FALSE, timeoutMs);
    if (r != WAIT_OBJECT_0) CancelIo(h);
    ok = GetOverlappedResult(h, &ov, &done, TRUE);
    if (r != WAIT_OBJECT_0) ok = FALSE;
  } else {
    GetOverlappedResult(h, &ov, &done, FALSE);
  }
  if (!ioEvent) CloseHandle(ov.hEvent);
  return ok ? done : 0;
}

BOOL WaitForPipeClient(HANDLE pipe, DWORD timeoutMs, HANDLE stopEvent) {
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ov.hEvent) return FALSE;
  BOOL connected = ConnectNamedPipe(pipe, &ov);
  if (!connected) {
    DWORD e = GetLastError();
    if (e == ERROR_PIPE_CONNECTED) {
      connected = TRUE;  // the client was quicker than we
    } else if (e == ERROR_IO_PENDING) {
      HANDLE waits[2] = {ov.hEvent, stopEvent};
      DWORD r = WaitForMultipleObjects(stopEvent ? 2 : 1, waits, FALSE, timeoutMs);
      if (r != WAIT_OBJECT_0) CancelIo(pipe);
      DWORD dummy = 0;
      connected = GetOverlappedResult(pipe, &ov, &dummy, TRUE) && r == WAIT_OBJECT_0;
    }
  }
  CloseHandle(ov.hEvent);
  return connected;
}

bool IsWindows9x() { return (GetVersion() & 0x80000000u) != 0; }
