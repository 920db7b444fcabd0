#pragma once
// Window placement kept in the profile, clamping onto the screen, and
// snapping to the work area's edges while a window moves or is sized.
#include <windows.h>

#include <vector>

class CWnd;

// The profile's binary values as placement sees them. The application's
// profile plugs in here; an INI-file store serves until then.
class IPlacementProfile {
 public:
  virtual ~IPlacementProfile() = default;
  virtual bool GetProfileBinary(LPCWSTR section, LPCWSTR entry, std::vector<BYTE>& out) = 0;
  virtual bool WriteProfileBinary(LPCWSTR section, LPCWSTR entry, const BYTE* data, UINT size) = 0;
};

// Binary values as hexadecimal text in an INI file.
class CIniPlacementProfile : public IPlacementProfile {
 public:
  explicit CIniPlacementProfile(LPCWSTR path);
  bool GetProfileBinary(LPCWSTR section, LPCWSTR entry, std::vector<BYTE>& out) override;
  bool WriteProfileBinary(LPCWSTR section, LPCWSTR entry, const BYTE* data, UINT size) override;

 private:
  wchar_t m_path[MAX_PATH];
};

void SetPlacementProfile(IPlacementProfile* profile);
IPlacementProfile* GetPlacementProfile();

BOOL SaveWindowPlacement(CWnd* window, LPCWSTR section, LPCWSTR entry);
BOOL RestoreWindowPlacement(CWnd* window, LPCWSTR section, LPCWSTR entry);

enum : UINT { kMonitorCenter = 1, kMonitorWorkArea = 2 };

// Work areas for the functions below; the monitors' by default (tests
// replace them with a table).
using MonitorAreaProvider = bool (*)(const RECT& nearRect, bool workArea, RECT* out);
void SetMonitorAreaProvider(MonitorAreaProvider provider);

void GetMonitorRect(RECT* rect, UINT flags);
void GetWindowWorkArea(HWND wnd, RECT* out);
void ClipOrCenterRectToMonitor(RECT* rect, UINT flags);
void ClipOrCenterWindowToMonitor(HWND wnd, UINT flags);
void SnapWindowMoving(HWND wnd, RECT* proposed, int threshold);
void SnapWindowSizing(HWND wnd, int edge, RECT* proposed, int threshold);

// The same rules on given rectangles.
void ClipOrCenterRectToArea(RECT* rect, const RECT& area, bool center);
void SnapMovingInArea(const RECT& area, const RECT& current, RECT* proposed, int threshold);
void SnapSizingInArea(const RECT& area, int edge, RECT* proposed, int threshold);
