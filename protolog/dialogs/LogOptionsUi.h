#pragma once
// What the log option dialogs share: their icons and hand cursor, the
// server and COM items of a job in the tree, the PLC area names, and a
// bounded message pump for waits.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdint>

class CPro2LogJobClient;
class CPro2LogTreeCtrl;

namespace logoptions {

// Registers the common control classes the dialogs use.
void InitControls();
// The system's hand, else the program's cursor resource.
HCURSOR HandCursor();
// Loads the program's icons (small and large) into the slots and sets them.
void SetIcons(HWND dlg, HICON* small, HICON* large);
// The job's servers under `parent` ("%s:%d"), each with its logged COM
// ports ("COM%d", image 2).
void AddServers(CPro2LogTreeCtrl& tree, CPro2LogJobClient& job, HTREEITEM parent);
// The tree item whose icon lies under the mouse cursor; null when none.
HTREEITEM IconUnderCursor(const CPro2LogTreeCtrl& tree);
// The controller's name of a memory area (list index); "?" outside.
const wchar_t* AreaName(uint8_t index);
// Handles waiting messages for about ms milliseconds.
void PumpFor(DWORD ms);

}  // namespace logoptions
