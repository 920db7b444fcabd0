#pragma once
// String ids of the workspace's file commands: backup and restore of a
// machine, export and import. The list filter of exports is the
// measurement table's (IDS_MEAS_TABLE_FILTER, 64147).
#define IDS_IMPORT_FILTER          64145
#define IDS_BINARY_FILTER          64146
#define IDS_LIST_EXTENSION         64148
#define IDS_FILE_NOT_FOUND         64157
#define IDS_INVALID_FILE           64162
#define IDS_BINARY_EXTENSION       64165
#define IDS_IMPORT_EXTENSION       64166
#define IDS_EXPORT_FAILED          64174
#define IDS_IMPORT_FAILED          64175
#define IDS_BACKUP_NO_EXTENSION    64490
#define IDS_BACKUP_ARCHIVE_FAILED  64491
#define IDS_IMPORT_BACKUP_ARCHIVE  64492
// Why an import was refused.
#define IDS_IMPORT_BYTE_SUM        64530
#define IDS_IMPORT_DIGEST          64531
#define IDS_IMPORT_TRUNCATED       64532
#define IDS_IMPORT_GAS_COUNT       64533
#define IDS_IMPORT_MIXED_POOL      64534
#define IDS_IMPORT_NOTHING         64535
#define IDS_IMPORT_NO_CONVERTER    64536
// A pool whose file did not load at start is not written over.
#define IDS_POOL_KEPT_UNSAVED      64591
// Progress of work the window waits for.
#define IDS_EXPORT_PROGRESS        62920
#define IDS_BACKUP_ARCHIVE_WRITING 62921
#define IDS_BACKUP_ARCHIVE_READING 62922
