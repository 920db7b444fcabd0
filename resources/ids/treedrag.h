#pragma once
// Copying and moving items in the workspace tree: the question when a copy
// meets an item of the same name, and the refusal to drag an unread machine.
#define IDD_NAME_CLASH           3002
#define IDC_NAME_CLASH_REPLACE   34011
#define IDC_NAME_CLASH_TEXT      34073
#define IDS_DRAG_NOT_LOADED      64336
// A received part made by the older data software.
#define IDS_OLDER_DATA_RECEIVED  64114
// The marks a drag cursor shows beside the arrow: a gas or material put
// into a part, a copy, a copy onto an item of the same kind.
#define IDB_DRAG_APPLY           1111
#define IDB_DRAG_COPY            1112
#define IDB_DRAG_ONTO            1113
