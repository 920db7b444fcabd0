#pragma once
// Ids of the server-choice dialog.
#define IDD_CONNECT              1308
#define IDC_CONNECT_LIST         1234
#define IDC_CONNECT_NAME_LABEL   1291
#define IDC_CONNECT_PORT_LABEL   1293
#define IDC_CONNECT_NAME         1269
#define IDC_CONNECT_PORT         1270
#define IDC_CONNECT_BEEP         501
#define IDC_CONNECT_REFRESH      502
#define IDC_CONNECT_ADD          504
// Column headers; "IP address" (64170) is shared with the log texts.
#define IDS_CONNECT_SERVER       64158
#define IDS_CONNECT_CONNECTED_TO 64159
#define IDS_CONNECT_VERSION      64169
#define IDS_CONNECT_IP_ADDRESS   64170
#define IDS_CONNECT_PORT         64205
#define IDS_CONNECT_NOT_FOUND    64099
