#pragma once
// Copying and moving items in the workspace tree: the question when a copy
// meets an item of the same name, and the refusal to drag an unread machine.
#define IDD_NAME_CLASH           3002
#define IDC_NAME_CLASH_REPLACE   34011
#define IDC_NAME_CLASH_TEXT      34073
#define IDS_DRAG_NOT_LOADED      64336
// A received part made by the older data software.
#define IDS_OLDER_DATA_RECEIVED  64114
