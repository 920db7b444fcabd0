#pragma once
// Ids of the data-file and firmware sending: the open dialog's file types,
// its child templates and their controls, and the messages. The texts
// "File not found!", "Invalid file!", "Invalid file size!" and the "BIN"
// extension are those of the file commands and the application.
#define IDS_DATAFILE_FILTER        64154
#define IDS_ORBIT_FILTER           64155
#define IDS_INVALID_FILE_NAME      64163
#define IDS_FIRMWARE_NOTE          64222
#define IDS_FIRMWARE_FILTER        64240
#define IDS_CLOSE_KEYLOCK          64300
#define IDS_OPEN_KEYLOCK           64301
// A password setting that has no value yet: its name and the switch's name.
#define IDS_PASSWORD_NOT_SET       64570
#define IDS_FIRMWARE_NOT_TAKEN     64571
#define IDS_PASSWORD_USAGE         64572
#define IDS_PASSWORD_SET           64573
#define IDS_PASSWORD_CLEARED       64574
#define IDS_PASSWORD_NOT_WRITTEN   64575
#define IDS_PASSWORD_NAME_ORBIT    64576
#define IDS_PASSWORD_NAME_V4AR     64577
#define IDS_PASSWORD_NAME_FIRMWARE 64578
#define IDS_PASSWORD_NAME_BACKUP   64579
#define IDS_PASSWORD_NAME_SERVICE  64580
// The open dialog's child templates.
#define IDD_DATAFILE_DESCRIPTION   162
#define IDC_DATAFILE_DESCRIPTION   1236
#define IDD_FIRMWARE_FILE          3014
#define IDC_FIRMWARE_VERSION       1332
#define IDC_FIRMWARE_WELD_NUMBER   1337
