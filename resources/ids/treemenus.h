#pragma once
// The context menus of the workspace tree: one for every port type, one for
// a computer and one for everything else.
#define IDR_TREE_MENU_ITEM       1205
#define IDR_TREE_MENU_PORT       1210
#define IDR_TREE_MENU_V4O        1212
#define IDR_TREE_MENU_NETWORK    1215
#define IDR_TREE_MENU_ORBIT      1218
#define IDR_TREE_MENU_PRO2       1220
#define IDR_TREE_MENU_COMPUTER   1223
#define IDR_TREE_MENU_V4AR       1228

// A computer's COM port n has the command ID_COM_PORT_BASE + n (1-99).
#define ID_OFFLINE_MODE          33217
#define ID_COM_PORT_BASE         33217

// Deleting, renaming and the questions they ask.
#define IDS_TREE_READ_ONLY       64153
#define IDS_TREE_DUPLICATE_NAME  64115
#define IDS_DELETE_CAPTION_MANY  64311
#define IDS_DELETE_CAPTION_ONE   64312
#define IDS_DELETE_MOVE_MANY     64313
#define IDS_DELETE_MOVE_ONE      64314
#define IDS_DELETE_FINAL_MANY    64315
#define IDS_DELETE_FINAL_ONE     64316
#define IDS_REPLACE_QUESTION     64171
