#pragma once
// String ids of the application shell.
#define IDS_NEED_SHELL_LIBRARY   64139
#define IDS_RESTART_TO_APPLY     64176
#define IDS_LOGGING_ON_FAILED    64227
#define IDS_LOGGING_OFF_FAILED   64228
#define IDS_LOGGING_ON_DONE      64229
#define IDS_LOGGING_OFF_DONE     64230
#define IDS_NEED_ADMIN_RIGHTS    64298
#define IDS_NO_MAPPED_SHARE      64299
#define IDS_BACKUP_USAGE         64304
// The default material list.
#define IDS_INVALID_FILE_SIZE    64156
// Switches whose work comes with later parts of the program, and the
// server run by hand.
#define IDS_SWITCH_NOT_AVAILABLE 64400
#define IDS_NO_MAIN_WINDOW       64401
#define IDS_SERVER_FOREGROUND    64402
#define IDS_SERVER_STILL_RUNS    64403
#define IDS_SERVER_NOT_STARTED   64404
#define IDS_BACKUP_BAD_ADDRESS   64405
#define IDS_SERVER_WITHOUT_SWITCH 64406
#define IDS_BAD_SERVER_PORT      64407
#define IDS_BAD_SERVER_ADDRESS   64408
// A server pipe of an account that neither is the server's nor an
// administrator's: not linked to.
#define IDS_SERVER_PIPE_UNTRUSTED 64940
// Languages and help.
#define IDS_DEVICE_ERROR_TEXTS 64132
#define IDS_LABEL_WELDING_PARAMETERS 64140
#define IDS_LABEL_MEASURING_VALUES   64141
#define IDS_LABEL_NOTES_PAGE         64142
#define IDS_LABEL_ALARM_PAGE         64143
#define IDS_LABEL_GROUP_PART         64144
#define IDS_LABEL_SEAM               64239
#define IDS_NO_HELP_READER           64160
// The device workspace: the main window's child that fills its client area.
#define IDW_DEVICE_WORKSPACE         59648
// The splash window.
#define IDD_SPLASH                   163
#define IDB_SPLASH                   166
#define IDC_SPLASH_PICTURE           1221
