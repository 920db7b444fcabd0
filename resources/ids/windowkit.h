#pragma once
// Resource ids of the UI kit's dialogs and texts.

// "Please stand by..." while data is transferred
#define IDD_WAITDLG_STANDBY 3001
#define IDC_WAITDLG_STATUS 1216
// "Please wait" with an Abort button
#define IDD_WAITDLG_ABORT 1330
#define IDC_WAITDLG_TEXT 1347
// "Please stand by..." while a page is scaled for printing
#define IDD_PRNWAITDLG 3004
// "Warning: File operation failed"
#define IDD_FILEOPDLG 3010
#define IDC_FILEOPDLG_TEXT 1244
#define IDC_FILEOPDLG_BACKUP 54
#define IDC_FILEOPDLG_CLOSE 57
// "Save preset as..."
#define IDD_PRESETNAMEDLG 3003
#define IDC_PRESETNAME_EDIT 1214

// Icons of the wait dialog
#define IDI_WAITDLG_LARGE 1000
#define IDI_WAITDLG_SMALL 1001

#define IDS_FILEOP_FORMAT 64182
#define IDS_FILEOP_LOAD 64183
#define IDS_FILEOP_SAVE 64184
#define IDS_FILEOP_CONFIRM_CLOSE 64185
#define IDS_FILEOP_BACKUP_FOUND 64186
#define IDS_FILEOP_HOW_CONTINUE 64187
