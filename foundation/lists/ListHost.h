#pragma once
// What the line-list windows ask of the application around them. The
// application sets these at start; until then the defaults keep a list
// window usable on its own (tests, tools): no container, font size changes
// and help ignored.
#include <windows.h>

class CLogFile;

namespace lists {

struct Host {
  // The display font size in tenths of a point (default: the kit's size).
  int (*fontSize)() = nullptr;
  // Changes the display font size by delta tenths (Ctrl+numeric plus/minus).
  void (*changeFontSize)(int delta) = nullptr;
  // Opens a topic of the manual ("3.6").
  void (*openHelpTopic)(LPCWSTR topic) = nullptr;
  // True when the window is the device workspace, whose Delete command acts
  // for a list window inside it.
  bool (*isDeviceContainer)(HWND window) = nullptr;
};

void SetHost(const Host& host);
const Host& GetHost();

int FontSize();
void ChangeFontSize(int delta);
void OpenHelpTopic(LPCWSTR topic);
bool IsDeviceContainer(HWND window);

// The application's one activity protocol, shown by the activity protocol
// window.
void SetActivityProtocol(CLogFile* log);
CLogFile* ActivityProtocol();

}  // namespace lists
