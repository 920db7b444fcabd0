#pragma once
// The "Log options" command's road to the dialog: a thread of its own asks
// the server for the log configuration and, once granted, runs the options
// dialog; the configuration goes back when the dialog closes.
#include <windows.h>

// Opens the dialog, or brings an open one to the front. When the server
// does not grant the configuration, the user is told why.
void ShowPro2LogOptions();
// Closes an open dialog and every window of its thread (nested dialogs and
// message boxes first), waiting in 55 ms steps up to `waitMs`. True when
// none is open any more.
bool ClosePro2LogOptions(DWORD waitMs = 6000);
// The open dialog's window; null when none is open.
HWND Pro2LogOptionsWindow();
