#pragma once
// The program's version. Every part stays below 16: the version is stored
// elsewhere as a 16-bit stamp of four 4-bit parts.
#define Z4_VERSION_MAJOR 1
#define Z4_VERSION_MINOR 0
#define Z4_VERSION_BUILD 0
#define Z4_VERSION_PATCH 0
#define Z4_VERSION_TEXT "1.0.0.0"
