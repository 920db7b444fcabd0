#pragma once
// The server's notices for the users of its computer (shown by the trays,
// else written to the event log): their captions and the texts of their own.
#define IDS_NOTICE_AUTOBACKUP 64800
#define IDS_NOTICE_LOGGING 64801
#define IDS_NOTICE_AUTOBACKUP_ERRORS 64802
#define IDS_NOTICE_LOG_PATH_REFUSED 64803
#define IDS_NOTICE_PLC_UNREACHABLE 64804
#define IDS_NOTICE_AUTOBACKUP_SERVER 64805
