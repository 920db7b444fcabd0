#pragma once
// The network configuration dialog: the addresses of a device network that
// a port scans or watches, and named presets of them.
#define IDD_NETCFGDLG 176
#define IDC_NETCFG_APPLY 1207
#define IDC_NETCFG_SAVEAS 1209
#define IDC_NETCFG_PRESETS 1211
#define IDC_NETCFG_TREE 1213
#define IDC_NETCFG_ALL 1217
#define IDC_NETCFG_NONE 1219
#define IDC_NETCFG_INVERT 1222
#define IDC_NETCFG_EVEN 1225
#define IDC_NETCFG_ODD 1229
#define IDC_NETCFG_FIND 1284
#define IDC_NETCFG_DELETE 34029
// Captions the port commands give the dialog.
#define IDS_NETCFG_WATCH_CAPTION 64180
#define IDS_NETCFG_SCAN_CAPTION 64181
// The dialog's own texts.
#define IDS_NETCFG_PRESETS_COLUMN 62910
#define IDS_NETCFG_NOT_SAVED 62911
#define IDS_NETCFG_PRESET_NAME_EMPTY 62912
#define IDS_NETCFG_PRESET_NAME_START 62913
#define IDS_NETCFG_PRESET_NAME_CHARS 62914
#define IDS_NETCFG_PRESET_NAME_TAKEN 62915
