#pragma once
// Texts of the log windows: column titles, line texts, the state and alarm
// texts (IDS_PLOG_CODE_TEXT_BASE + code) and the log browser. "Inventory
// number", "ms" and "s" have ids of their own: the welding sheet's captions
// hold 60001 and up.
#define IDS_PLOG_TIME 64118
#define IDS_PLOG_GROUP 64119
#define IDS_PLOG_PART 64120
#define IDS_PLOG_PROGRAM 64121
#define IDS_PLOG_ALARM_MESSAGE 64122
#define IDS_PLOG_MESSAGE 64133
// The last column: the alarm or state text, the part and its samples.
#define IDS_PLOG_DETAILS 62930
#define IDS_PLOG_SEAM 64238
#define IDS_PLOG_INVENTORY 64360
#define IDS_PLOG_IP_ADDRESS 64170
#define IDS_PLOG_COM_PORT 64167
#define IDS_PLOG_VALUES_RECORDED 64113
#define IDS_PLOG_MEASURING_VALUES 64116
#define IDS_PLOG_MS 64361
#define IDS_PLOG_SECONDS 64362
#define IDS_PLOG_PART_BEGIN 61507
#define IDS_PLOG_PART_END 61509
#define IDS_PLOG_MACHINE_ALARM 61603
#define IDS_PLOG_SEAM_STARTED 61605
#define IDS_PLOG_WELDING_RUNNING 61606
#define IDS_PLOG_PROGRAM_CHANGE 61607
#define IDS_PLOG_SEAM_END 61608
#define IDS_PLOG_TIME_FORMAT 61625
#define IDS_PLOG_TAB_ALL 64334
#define IDS_PLOG_TAB_STATUS 64335
#define IDS_PLOG_TAB_ALARM 64321
#define IDS_PLOG_BROWSER_TITLE 64197
// The browser's file types, and its answer to a file it cannot show.
#define IDS_PLOG_BROWSER_FILTER 62931
#define IDS_PLOG_BROWSER_NOT_A_LOG 62932
#define IDS_PLOG_BROWSER_UNREADABLE 62933
#define IDS_PLOG_CODE_TEXT_BASE 21000
