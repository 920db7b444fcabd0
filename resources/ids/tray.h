#pragma once
// Ids of the About dialog, the application-wide commands, the tray icon and
// its notices, the update check and the server choice.
#define IDD_ABOUTBOX             3000
#define IDC_ABOUT_TITLE          1230
// Commands of the application object.
#define ID_USE_GROUPS            34008
#define ID_USE_SEAM_NUMBERS      34009
#define ID_SPLIT_MEASURES        34048
#define ID_UNITS_METRIC          34054
#define ID_UNITS_ENGLISH         34055
#define ID_LOG_OPTIONS           34068
#define ID_LOGGING               34069
#define ID_VIEW_LOGS             34070
#define ID_LOG_WINDOW            34071
#define ID_AUTO_BACKUP           34077
#define ID_LOG_JOBS_NONE         33101
#define ID_LOG_JOBS_ALL          33102
#define ID_LOG_JOB_FIRST         33103
#define ID_LOG_JOB_LAST          33202
// A command whose window comes with a later part of the program.
#define IDS_COMMAND_NOT_AVAILABLE 64409
// The tray icon: its menu, its icons by server state and its texts.
#define IDR_TRAY_MENU            1206
#define IDI_TRAY_IDLE            1306
#define IDI_TRAY_LOCAL           1307
#define IDI_TRAY_BOTH            1309
#define IDI_TRAY_REMOTE          1310
#define IDI_TRAY_LOGGING         1312
#define IDI_TRAY_NO_SERVER       1314
#define ID_TRAY_START_GUI        34053
#define ID_TRAY_RESTART_SERVER   34044
#define ID_TRAY_STOP_SERVER      34047
#define IDS_TRAY_REMOTE          64079
#define IDS_TRAY_NO_CONNECTION   64080
#define IDS_TRAY_CONFIRM_STOP    64082
#define IDS_TRAY_BOTH            64091
#define IDS_TRAY_LOCAL           64092
#define IDS_PLEASE_CONFIRM       64172
// The update check.
#define IDD_UPDATE               1313
#define IDC_UPDATE_AUTO          1345
#define IDC_UPDATE_INFO          1248
#define IDC_UPDATE_PROGRESS_TEXT 1250
#define IDC_UPDATE_PROGRESS      1246
#define IDS_UPDATE_OFFER         64188
#define IDS_UPDATE_NOT_NEEDED    64189
#define IDS_UPDATE_LOOKING       64190
#define IDS_UPDATE_OPENING       64191
#define IDS_UPDATE_PERCENT       64192
#define IDS_UPDATE_RESTART       64193
#define IDS_UPDATE_FAILED        64194
#define IDS_UPDATE_NO_SITE       64195
#define IDS_UPDATE_SAVING        64196
#define IDS_UPDATE_NOT_TRUSTED   64410
