#pragma once
// The live server log window of the tray: its dialog, its tab control and
// its icons (the program's own).
#define IDD_SERVER_LOG_WINDOW 3012
#define IDC_SERVER_LOG_TABS 1289
#define IDI_SERVER_LOG_LARGE 1000
#define IDI_SERVER_LOG_SMALL 1001
