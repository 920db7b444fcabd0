#pragma once
// String ids of the surveillance log.
#define IDS_WATCH_INDEX_PROGRESS 64089
#define IDS_WATCH_READY          64055
// Record texts; the numbers come from the record's group and part fields.
#define IDS_WATCH_COMM_TROUBLE   64105
#define IDS_WATCH_STARTED        64106
#define IDS_WATCH_STOPPED        64107
#define IDS_WATCH_DETAILED_ON    64108
#define IDS_WATCH_DETAILED_OFF   64109
#define IDS_WATCH_LOG_CLEARED    64110
#define IDS_WATCH_VALUES         64111
#define IDS_WATCH_OPTIONS        64112
#define IDS_WATCH_ALARM          61508
#define IDS_WATCH_NOT_USED       61602
#define IDS_WATCH_LAST_SEAM      61604
#define IDS_WATCH_LAST_SEAM_END  61620
// The second column's title; 60098, where this title once was, is a welding
// sheet text now.
#define IDS_WATCH_COL_INVENTORY  64890
