#pragma once
// Base definitions of the project's class library: the Windows headers,
// POSITION, and the process-wide module handles (the program instance and
// the module that texts and dialogs are loaded from; a language library
// replaces the latter).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// Opaque iteration position of lists and maps.
struct ClPositionTag;
typedef ClPositionTag* POSITION;
#define BEFORE_START_POSITION ((POSITION)-1L)

#ifndef ASSERT
#define ASSERT(e) ((void)0)
#endif
#ifndef VERIFY
#define VERIFY(e) ((void)(e))
#endif

class CWnd;        // the window kit defines it
class CWinThread;
class CWinApp;

// The program's instance (the exe) and the resource module.
HINSTANCE AfxGetInstanceHandle();
void AfxSetInstanceHandle(HINSTANCE instance);
// The module texts, menus and dialogs come from: the exe until a language
// library is set. Process-wide; setting NULL returns to the exe.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE resources);
