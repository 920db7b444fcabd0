/*
 * Gives the machine backups their numbers in the program's resources: message texts, entries for
 * the activity protocol, and the template, controls and texts of the settings dialog. The prefix
 * tells the kind: IDS a string, IDD a dialog template, IDC a control, ID a command. Some strings
 * are also used under another name elsewhere, so rewording one changes it in both places.
 */
#pragma once
// String ids of the machine backups.
#define IDS_BACKUP_INTERNAL_ERROR 64302
#define IDS_BACKUP_WRITE_ERROR    64303
// 64304, skipped here, is the backup usage text of app.h, so it is not free for a new message.
#define IDS_BACKUP_NO_Z4          64305
#define IDS_BACKUP_READ_FAILED    64306
#define IDS_BACKUP_NO_REPORTS     64460
#define IDS_BACKUP_CANCELLED      64461
// The automatic backup's activity-protocol entries.
#define IDS_AUTOBACKUP_STARTED       64337
#define IDS_AUTOBACKUP_WITH_ERRORS   64338
#define IDS_AUTOBACKUP_SUCCEEDED     64339
#define IDS_AUTOBACKUP_ERROR         64340
#define IDS_AUTOBACKUP_SAVE_FAILED   64462
#define IDS_AUTOBACKUP_ENTRY_SKIPPED 64463
#define IDS_AUTOBACKUP_BAD_NAME      64464
// 64465, left out of this run, is IDS_AB_NOT_SAVED among the dialog's texts below.
#define IDS_AUTOBACKUP_NO_FREQUENCY  64466
// The automatic backup's settings dialog. Its list's "IP address" and
// "Delete" texts are the strings 64170 and 36017 of the log and frame texts.
#define IDD_AUTOBACKUP               1331
#define IDC_AB_ENABLE                1353
#define IDC_AB_DATE                  1348
#define IDC_AB_TIME                  1349
#define IDC_AB_FREQUENCY             1350
#define IDC_AB_FREQUENCY_SPIN        1352
#define IDC_AB_PERIOD                1351
#define IDC_AB_ADD_IP                1354
#define IDC_AB_ADD_PORT              1360
#define IDC_AB_ADD                   1356
#define IDC_AB_DELETE                1364
#define IDC_AB_SERVERS               1357
#define IDC_AB_REFRESH               1355
#define IDC_AB_FOLDER                1358
#define IDC_AB_BROWSE                1359
#define IDC_AB_PATTERN               1259
#define IDC_AB_EXPANDED              1252
#define IDC_AB_TAG_HELP              1361
#define IDC_AB_EXAMPLE_GROUP         1365
#define IDC_AB_EXAMPLE_SERVER        1266
#define IDC_AB_EXAMPLE_IP            1362
#define IDC_AB_EXAMPLE_PORT          1363
#define IDC_AB_EXAMPLE_DATE          1254
#define IDC_AB_EXAMPLE_TIME          1258
#define ID_AB_DELETE_SERVER          4711
// The numbers do not follow the length of the unit (months 61684, weeks 61686, days 61688), so a
// unit's text cannot be found by counting up from the first id.
#define IDS_AB_HOURS                 61682
#define IDS_AB_DAYS                  61688
#define IDS_AB_WEEKS                 61686
#define IDS_AB_MONTHS                61684
// The four column titles and IDS_AB_NO_SERVER_AT are the same strings as in the server-choice
// dialog (connect.h).
#define IDS_AB_COL_SERVER            64158
#define IDS_AB_COL_VERSION           64169
#define IDS_AB_COL_PORT              64205
#define IDS_AB_COL_CONNECTED         64159
#define IDS_AB_NO_SERVER_AT          64099
#define IDS_AB_NOTHING_CHOSEN        64307
#define IDS_AB_NO_FOLDER             64308
#define IDS_AB_BROWSE_TITLE          64309
#define IDS_AB_TAG_HELP              64310
#define IDS_AB_NOT_SAVED             64465
