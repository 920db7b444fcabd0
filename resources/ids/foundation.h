#pragma once
// String ids of the foundation: status texts and the activity protocol.
#define IDS_READY 64055
#define IDS_CREATING_LOG_INDEX 64090
#define IDS_LOG_TIME_FORMAT 64242
#define IDS_LOG_DELETED 64288
