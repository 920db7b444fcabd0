#pragma once
// Ids of the line-list windows and the status bar.
#define IDS_LIST_TIME_HEADER 64104
#define IDS_ACTIVITY_HEADER 64295
#define IDR_LIST_POPUP 1208
#define IDC_LIST_HAND 1311
// Commands of the line lists (the values the class library's frames use).
#define ID_LIST_DELETE 34029
#define ID_LIST_COPY 57634
#define ID_LIST_CUT 57635
#define ID_LIST_ABOUT 57664
#define ID_LIST_HELP 57670
// The activity protocol window: show the server's own protocol instead of
// the program's (a check item added to the list's menu; its text has the same id).
#define ID_LIST_SERVER_PROTOCOL 34121
// The tab control that a list's keyboard moves through (status lists).
#define IDC_LIST_TABS 1289
