#pragma once
// The automation server of the server process: while an NT server runs, its
// classes are registered in the registry (served by the service through the
// AppID, no LocalServer32) and with the platform on a thread of their own.
#include <windows.h>
#include <objbase.h>

#include <vector>

namespace z4 {

// One class of the object map.
struct ComClassEntry {
  const wchar_t* className;   // "Z4SvrList"
  const wchar_t* clsid;       // its coclass's in the type library: "{56FB6F7C-...}"
  const wchar_t* progId;      // version-independent: "Z4Tool.Z4SvrList"
  IClassFactory* (*createFactory)();  // a new class object, one reference
};

inline constexpr wchar_t kAppId[] = L"{343B077F-B6BB-40BD-A082-20F565D27383}";
inline constexpr wchar_t kTypeLibId[] = L"{A90679D5-381F-4F51-AB2D-7C52038250D9}";

// Writes or removes the registry entries of the AppID and of the classes
// below root (HKEY_CLASSES_ROOT for real; a scratch key in tests).
bool RegisterAppId(HKEY root, const wchar_t* exeName);
void UnregisterAppId(HKEY root, const wchar_t* exeName);
bool RegisterComClass(HKEY root, const ComClassEntry& entry);
void UnregisterComClass(HKEY root, const ComClassEntry& entry);

class CZ4ToolModule {
 public:
  // The classes come with the automation objects; the map may be empty.
  void SetObjectMap(std::vector<ComClassEntry> map) { m_map = std::move(map); }

  void StartComThread();
  void StopComThread();
  BOOL StartComServer();
  void StopComServer();
  bool Started() const { return m_started; }

 private:
  static DWORD WINAPI ThreadMain(LPVOID self);

  std::vector<ComClassEntry> m_map;
  std::vector<DWORD> m_cookies;
  HANDLE m_event = nullptr;
  HANDLE m_thread = nullptr;
  bool m_started = false;
};

}  // namespace z4
