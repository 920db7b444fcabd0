/*
 * Resource and command ids for the frame tests' menu, buttons and handlers.
 */
#pragma once
#define IDR_TEST_FRAME 700
#define ID_GUARDED     40001
#define ID_SHARED      40002
#define ID_FRAME_ONLY  40003
#define ID_UNHANDLED   40004
#define ID_DELETE_ITEM 40005
#define ID_UNDO_ITEM   40006
