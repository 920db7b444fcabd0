#pragma once
// The calling thread's main window as the class library reports it (on a
// worker thread the application's), as a plain window handle.
#include <windows.h>

HWND GetAppMainWindowHandle();
// Message boxes without an owner (Z4MessageBox) then belong to that window.
void UseClassLibraryMainWindow();
