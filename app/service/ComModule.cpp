/*
 * Offers the automation classes to COM for as long as the server's thread runs. StartComThread
 * creates the thread, which calls StartComServer, waits for m_event and calls StopComServer
 * itself, so that COM is opened and closed on one thread. The start goes from the AppID entries to
 * process security, which reads them, then to the class and type library entries and last to the
 * class objects. A failure after COM is initialised runs the full teardown. Both directions walk
 * m_map, so it must be set before the start and stay unchanged until the stop.
 */
#include "app/service/ComModule.h"

#include <oleauto.h>
#include <sddl.h>

#include <string>

#include "app/service/ServerNames.h"

namespace z4 {
namespace {

// A null name writes the key's default value. Missing parent keys are created on the way.
bool SetText(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  HKEY key;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  // The size is in bytes and includes the terminator: "abc" is stored as (3 + 1) * 2 = 8 bytes.
  LONG r = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          DWORD((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

bool MakeKey(HKEY root, const std::wstring& path) {
  HKEY key;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// Deletes a key with its subkeys (the parents stay).
void DeleteTree(HKEY root, const std::wstring& path) {
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS) {
    wchar_t name[256];
    for (;;) {
      DWORD len = 256;
      // Index 0 every time, because deleting a subkey moves the next one up; a counting index
      // would skip keys.
      if (RegEnumKeyExW(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      DeleteTree(key, name);
    }
    RegCloseKey(key);
  }
  // RegDeleteKeyW refuses a key that still has subkeys, so the children had to go first.
  RegDeleteKeyW(root, path.c_str());
}

std::wstring AppIdKey() { return std::wstring(L"AppID\\") + kAppId; }

// Who may call the automation objects: callers of this computer only (local
// execution for authenticated users and the system; every right denied to
// network logons). The server's process security is read from here.
bool SetLocalAccessOnly(HKEY root) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ULONG size = 0;
  // 0x3 is COM's execute right with local execution, and 0x7 adds remote execution. The deny entry
  // stands first because entries are checked in order and a network logon also counts as an
  // authenticated user.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"O:BAG:BAD:(D;;0x7;;;NU)(A;;0x3;;;AU)(A;;0x3;;;SY)", SDDL_REVISION_1, &sd, &size))
    return false;
  HKEY key;
  // Opens the key without creating it, so the AppID entry has to exist already.
  bool ok = RegOpenKeyExW(root, AppIdKey().c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS;
  if (ok) {
    // The converted descriptor is self-relative, one block without outside pointers, so its bytes
    // can be stored as they are.
    ok = RegSetValueExW(key, L"AccessPermission", 0, REG_BINARY, static_cast<const BYTE*>(sd),
                        size) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
  LocalFree(sd);
  return ok;
}

// The program file's type library (its TYPELIB 1), registered so that
// clients and the standard marshaler find the interfaces.
bool RegisterOwnTypeLib() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  ITypeLib* lib = nullptr;
  // A length of MAX_PATH means that the path was cut off. REGKIND_NONE only loads the library;
  // registering is left to the call below.
  if (n == 0 || n >= MAX_PATH || FAILED(LoadTypeLibEx(path, REGKIND_NONE, &lib))) return false;
  const bool ok = SUCCEEDED(RegisterTypeLib(lib, path, nullptr));
  lib->Release();
  return ok;
}

void UnregisterOwnTypeLib() {
  GUID libid;
  if (FAILED(CLSIDFromString(const_cast<LPWSTR>(kTypeLibId), &libid))) return;
  // Version 1.0, language 0x0409 and the platform identify the registration together with the id,
  // so they must agree with the library in the program file.
  UnRegisterTypeLib(libid, 1, 0, 0x0409, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
}

}  // namespace

bool RegisterAppId(HKEY root, const wchar_t* exeName) {
  bool ok = SetText(root, AppIdKey(), nullptr, L"Z4Tool") &&
            SetText(root, std::wstring(L"AppID\\") + exeName, L"AppID", kAppId);
  if (!ok) return false;
  HKEY key;
  if (RegOpenKeyExW(root, AppIdKey().c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
  // Old values are removed before the new ones are written. Results are ignored because the values
  // may well be absent on a first registration.
  RegDeleteValueW(key, L"LocalService");
  RegDeleteValueW(key, L"ServiceParameters");
  RegCloseKey(key);
  // LocalService makes COM start the named service instead of a plain process, and
  // ServiceParameters is passed to it.
  return SetText(root, AppIdKey(), L"LocalService", kServiceName) &&
         SetText(root, AppIdKey(), L"ServiceParameters", L"/Service") && SetLocalAccessOnly(root);
}

void UnregisterAppId(HKEY root, const wchar_t* exeName) {
  DeleteTree(root, AppIdKey());
  DeleteTree(root, std::wstring(L"AppID\\") + exeName);
}

// For "Z4Tool.Z4SvrList" the versioned key is "Z4Tool.Z4SvrList.1", and CurVer leads from the
// first to the second. The chain stops at the first failure and leaves what is already written,
// which StartComServer then removes through StopComServer.
bool RegisterComClass(HKEY root, const ComClassEntry& e) {
  const std::wstring title = std::wstring(e.className) + L" Class";
  const std::wstring prog = e.progId, progVer = prog + L".1";
  const std::wstring clsidKey = std::wstring(L"CLSID\\") + e.clsid;
  return SetText(root, progVer, nullptr, title) && SetText(root, progVer + L"\\CLSID", nullptr, e.clsid) &&
         SetText(root, prog, nullptr, title) && SetText(root, prog + L"\\CLSID", nullptr, e.clsid) &&
         SetText(root, prog + L"\\CurVer", nullptr, progVer) &&
         SetText(root, clsidKey, nullptr, title) && SetText(root, clsidKey, L"AppID", kAppId) &&
         SetText(root, clsidKey + L"\\ProgID", nullptr, progVer) &&
         SetText(root, clsidKey + L"\\VersionIndependentProgID", nullptr, prog) &&
         MakeKey(root, clsidKey + L"\\Programmable") &&
         SetText(root, clsidKey + L"\\TypeLib", nullptr, kTypeLibId);
}

void UnregisterComClass(HKEY root, const ComClassEntry& e) {
  DeleteTree(root, std::wstring(e.progId) + L".1");
  DeleteTree(root, e.progId);
  DeleteTree(root, std::wstring(L"CLSID\\") + e.clsid);
}

BOOL CZ4ToolModule::StartComServer() {
  // Nothing is registered yet, so a failure here needs no teardown.
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return FALSE;
  // Callers must at least be authenticated, and of this computer (the
  // AppID's AccessPermission): this process runs as LocalSystem. The
  // objects impersonate their callers for the files those name.
  bool ok = RegisterAppId(HKEY_CLASSES_ROOT, L"Z4Tool.EXE");
  GUID appId;
  ok = ok && SUCCEEDED(CLSIDFromString(const_cast<LPWSTR>(kAppId), &appId));
  if (ok) {
    // With EOAC_APPID the first argument is read as a pointer to the AppID, and COM takes the
    // access rights from its registry entry. RegisterAppId must therefore have succeeded before.
    HRESULT hr = CoInitializeSecurity(&appId, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_CONNECT,
                                      RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_APPID, nullptr);
    // Security can be set only once per process, so starting the thread again gives RPC_E_TOO_LATE
    // and the earlier settings stay in force.
    ok = SUCCEEDED(hr) || hr == RPC_E_TOO_LATE;
  }
  for (size_t i = 0; ok && i < m_map.size(); ++i) ok = RegisterComClass(HKEY_CLASSES_ROOT, m_map[i]);
  ok = ok && (m_map.empty() || RegisterOwnTypeLib());
  for (size_t i = 0; ok && i < m_map.size(); ++i) {
    CLSID clsid;
    IClassFactory* factory = m_map[i].createFactory ? m_map[i].createFactory() : nullptr;
    DWORD cookie = 0;
    ok = factory && SUCCEEDED(CLSIDFromString(const_cast<LPWSTR>(m_map[i].clsid), &clsid)) &&
         SUCCEEDED(CoRegisterClassObject(clsid, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                         &cookie));
    // COM holds its own reference after a successful registration, so the one from createFactory
    // is given up in either case.
    if (factory) factory->Release();
    // Only successful registrations leave a cookie, so after a partial start StopComServer revokes
    // just those.
    if (ok) m_cookies.push_back(cookie);
  }
  if (!ok) {
    m_started = true;  // let StopComServer undo what was done
    StopComServer();
    return FALSE;
  }
  m_started = true;
  return TRUE;
}

void CZ4ToolModule::StopComServer() {
  if (!m_started) return;
  // Revoked first, so no client gets a new class object while the registry entries disappear.
  for (DWORD cookie : m_cookies) CoRevokeClassObject(cookie);
  m_cookies.clear();
  UnregisterAppId(HKEY_CLASSES_ROOT, L"Z4Tool.EXE");
  for (const ComClassEntry& e : m_map) UnregisterComClass(HKEY_CLASSES_ROOT, e);
  if (!m_map.empty()) UnregisterOwnTypeLib();
  // Balances CoInitializeEx in StartComServer and so has to run on the same thread.
  CoUninitialize();
  m_started = false;
}

DWORD WINAPI CZ4ToolModule::ThreadMain(LPVOID p) {
  auto* self = static_cast<CZ4ToolModule*>(p);
  // Kept in a local because StopComThread sets m_event to null before it signals the event.
  HANDLE event = self->m_event;
  if (self->StartComServer()) {
    WaitForSingleObject(event, INFINITE);
    self->StopComServer();
  }
  return 0;
}

void CZ4ToolModule::StartComThread() {
  StopComThread();
  // Manual reset: once set, the event stays set, so a stop signalled during StartComServer is
  // still seen by the later wait.
  m_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!m_event) return;
  m_thread = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
}

void CZ4ToolModule::StopComThread() {
  // Each handle is swapped out for null, so a repeated call finds nothing to stop or close.
  HANDLE thread = InterlockedExchangePointer(&m_thread, nullptr);
  HANDLE event = InterlockedExchangePointer(&m_event, nullptr);
  if (event) SetEvent(event);
  if (thread) {
    if (WaitForSingleObject(thread, 6000) != WAIT_OBJECT_0) TerminateThread(thread, 0);
    CloseHandle(thread);
  }
  // Closed only after the wait for the thread, which waits on this same handle.
  if (event) CloseHandle(event);
}

}  // namespace z4
