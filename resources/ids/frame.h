/*
 * Numbers the main frame's resources, its two bars, its commands and the texts of its tool bar. A
 * command keeps one number whether it comes from the menu or the tool bar, so a single handler can
 * serve both. The tool bar's texts are separate strings with numbers of their own. Numbers skipped
 * in the command range may be taken: 34006 is in access.h, and tray.h holds others such as 34008
 * and 34068.
 */
#pragma once
// Ids of the main frame: its menu and title, its bars and the commands of
// the menu and tool bar.
#define IDR_MAINFRAME            1000
// Windows finds a resource by type and number together, so this icon can share 1000 with
// IDR_MAINFRAME.
#define IDI_MAINFRAME_LARGE      1000
#define IDI_MAINFRAME_SMALL      1001
#define IDW_MAIN_TOOLBAR         59392
#define IDW_MAIN_STATUSBAR       59393
#define IDS_STATUS_PANE_INFO     59394

// Commands.
#define ID_CONNECT_SERVER        34000
#define ID_DISCONNECT_SERVER     34001
#define ID_RECEIVE               34002
#define ID_SEND                  34003
#define ID_FONT_LARGER           34020
#define ID_FONT_SMALLER          34021
#define ID_NEW_Z4                34023
#define ID_NEW_Z4X               34024
#define ID_NEW                   34025
#define ID_NEW_GAS_ALIAS         34026
// The line lists' delete command and the network dialog's delete control have this number too.
#define ID_DELETE                34029
#define ID_AUTO_NAME             34030
#define ID_APPLY                 34036
#define ID_DELETE_ALARMS         34037
#define ID_CONTINUOUS_MEASURING  34038
#define ID_SAVE_GRAPHICS         34039
#define ID_IMPORT                34040
#define ID_MARK_UNCHANGED        34046
#define ID_RESCAN_PORTS          34051
#define ID_HOME_PAGE             34057
#define ID_CHECK_UPDATES         34060
#define ID_VIEW_ORBIT_INFO       34066
#define ID_EXPORT                34074
#define ID_NEW_FOLDER            34075
#define ID_PRINT                 34076
#define ID_READ_ONLY             34078
// Its own id: 33218 is the first COM port of a computer's port menu.
#define ID_FIND_ALL_DEVICES      34090
// Copy and cut, and further down About and Help, match the line lists' commands in lists.h (57634,
// 57635, 57664, 57670); a change to one side parts them.
#define ID_EDIT_COPY             57634
#define ID_EDIT_CUT              57635
#define ID_EDIT_PASTE            57637
#define ID_EDIT_UNDO             57643
#define ID_EDIT_REDO             57644
#define ID_APP_ABOUT             57664
#define ID_APP_EXIT              57665
#define ID_HELP_INDEX            57667
#define ID_HELP_USING            57669
#define ID_HELP                  57670
#define ID_HELP_CONTEXT          57671

// Tool bar texts.
#define IDS_TB_NEW               36011
#define IDS_TB_RECEIVE           36015
#define IDS_TB_SEND              36016
#define IDS_TB_DELETE            36017
#define IDS_TB_AUTO_NAME         36018
#define IDS_TB_PRINT             36058
#define IDS_TB_REDO              64060
#define IDS_TB_UNDO              64061
#define IDS_TB_FONT_LARGER       64064
#define IDS_TB_FONT_SMALLER      64065
#define IDS_TB_APPLY             64067
#define IDS_TB_CONTINUOUS        64069
#define IDS_TB_COPY              64071
#define IDS_TB_CUT               64072
#define IDS_TB_PASTE             64073
