#pragma once
// String ids of the access rights (their order is the editor's list).
#define IDS_RIGHT_EDIT_SECURITY    64206
#define IDS_RIGHT_WRITE_PROTECTION 64207
#define IDS_RIGHT_CONNECT_SERVER   64208
#define IDS_RIGHT_LOG_SETTINGS     64209
#define IDS_RIGHT_LOGGING_ONOFF    64210
// An applied edit of the rights that could not be written.
#define IDS_RIGHTS_NOT_SAVED 62760
// A reload of the rights file that failed: the rights in force stay.
#define IDS_RIGHTS_NOT_RELOADED 62761
// A rights file that exists but cannot be read at start: administrators
// only, the file left as it is.
#define IDS_RIGHTS_FILE_UNUSABLE 62762

// "Authorisation required": the logon prompt. Its default user picture and
// window icons are the program's icons (1000 and 1001, windowkit.h).
#define IDD_LOGONDLG 1319
#define IDC_LOGON_TEXT 1230
#define IDC_LOGON_PICTURE 1338
#define IDC_LOGON_USER 1305
#define IDC_LOGON_PASSWORD 1201
#define IDC_LOGON_DOMAIN 1204
#define IDS_LOGON_PROMPT_FOR 64221
// "Please enter the password": the short password of operator level 2; its
// edit has the logon dialog's password id.
#define IDD_PASSWORDDLG 161
// The application's "Security..." command: the rights editor.
#define ID_APP_SECURITY 34006
