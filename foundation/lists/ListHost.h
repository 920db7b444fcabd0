#pragma once
// What the line-list windows ask of the application around them. The
// application sets these at start; until then the defaults keep a list
// window usable on its own (tests, tools): no container, font size changes
// and help ignored.
#include <windows.h>

class CLogFile;
struct CRuntimeClass;

namespace lists {

struct Host {
  // The display font size in tenths of a point (default: the kit's size).
  int (*fontSize)() = nullptr;
  // Changes the display font size by delta tenths (Ctrl+numeric plus/minus).
  void (*changeFontSize)(int delta) = nullptr;
  // Opens a topic of the manual ("3.6").
  void (*openHelpTopic)(LPCWSTR topic) = nullptr;
  // The run-time class of the device workspace window: a list window whose
  // parent is of this class (IsKindOf) routes its Delete command there.
  const CRuntimeClass* deviceContainerClass = nullptr;
};

void SetHost(const Host& host);
const Host& GetHost();

int FontSize();
void ChangeFontSize(int delta);
void OpenHelpTopic(LPCWSTR topic);
// The window's object is of the device workspace's class (or one derived).
bool IsDeviceContainer(HWND window);

// The application's one activity protocol, shown by the activity protocol
// window.
void SetActivityProtocol(CLogFile* log);
CLogFile* ActivityProtocol();

}  // namespace lists
