#pragma once
// String ids of the welding sheet that code names. The sheet's captions are
// 60001 + caption number; every text is listed in welddata/texts/WeldStrings.inc.
#define IDS_WELD_UNKNOWN_VERSION 61253
#define IDS_WELD_TIME_FORMAT 61282
#define IDS_WELD_DATE_FORMAT 61283
#define IDS_WELD_INVALID_PASSWORD 61648
#define IDS_WELD_PROGRAM_MUST_STAY 64037
#define IDS_WELD_PROGRAM_LOOPED 64038
#define IDS_WELD_EXTERN_IN_ANGLE 64039
