/*
 * Names the cells of the image strips by position, counted from 0, so the last of the 69 is 68. At
 * icon size 16, cell 5 starts 80 pixels from the left. Unnamed positions such as 10 still take up
 * a cell; closing the gap would shift every later image.
 */
#pragma once
// Images of the tool-bar and tree strips (resources "IMGLIST_<size>" and
// "IMGLISTGY_<size>", type "PNG_FILE"): indexes into the strips.
#define IMG_STRIP_COUNT 69
#define IMG_AUTO_NAME 0
#define IMG_UNDO 1
#define IMG_PORTS 2
#define IMG_CONTINUOUS_MEASURING 3
#define IMG_MEASURE_LIST 4
#define IMG_COPY 5
#define IMG_CUT 6
#define IMG_RECEIVE 7
#define IMG_APPLY 8
#define IMG_NEW 9
#define IMG_PART 11
#define IMG_FOLDER_CLOSED 12
#define IMG_FOLDER_OPEN 13
#define IMG_REDO 14
#define IMG_OVERLAY_LINK 16
#define IMG_GAS 18
#define IMG_MATERIAL 22
#define IMG_REMOTE_SERVER 24
#define IMG_PASTE 26
#define IMG_PRINT 27
#define IMG_MACHINE_ORBIT 29
#define IMG_MACHINE_BOOSTER 34
#define IMG_MACHINE_Z4X 49
#define IMG_MACHINE_OTHER 54
#define IMG_OVERLAY_LOCK 59
#define IMG_OVERLAY_ERROR 61
#define IMG_SEND 62
// The empty recycle bin and the delete command share one picture.
#define IMG_RECYCLE_EMPTY 64
#define IMG_DELETE 64
#define IMG_RECYCLE_FULL 65
#define IMG_ALARM_LIST 66
#define IMG_FONT_LARGER 67
#define IMG_FONT_SMALLER 68
