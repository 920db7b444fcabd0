#pragma once
// One tone of the server's beep: the system's Beep on the NT family; on
// Windows 9x, where Beep only plays the default sound, the PC speaker itself
// through its timer and gate ports.
#include <windows.h>

void PlayTone(DWORD frequency, DWORD ms);
