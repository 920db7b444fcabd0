#pragma once
// Keyboard accelerators composed from the hints of menu texts: an item
// "&Receive\tCtrl+R" gives Ctrl+R for its command. One table then serves
// the menu's hints and the keys, so the two never disagree.
#include <windows.h>

#include <vector>

namespace wndlib {

// The keys of a hint ("Ctrl+Alt+C", "Shift+F5", "Del", "Ctrl++"); one hint
// may give two entries (the main and the number-pad plus or minus). Empty
// for a hint that names no known key.
std::vector<ACCEL> ParseAcceleratorHint(const wchar_t* hint, WORD command);
// Every hinted command of a menu and its popups, in menu order.
std::vector<ACCEL> AcceleratorsFromMenu(HMENU menu);
// The table of the menu's hints; null when the menu hints no key.
HACCEL CreateMenuAccelerators(HMENU menu);

}  // namespace wndlib
