#pragma once
// The program's version. Every part stays below 16: the version is stored
// elsewhere as a 16-bit stamp of four 4-bit parts. Machines stamped with a
// version below 2.0.4.2 count as older data whose parts are adapted when
// they are read, so the program's own version stays at or above it.
#define Z4_VERSION_MAJOR 2
#define Z4_VERSION_MINOR 1
#define Z4_VERSION_BUILD 0
#define Z4_VERSION_PATCH 0
#define Z4_VERSION_TEXT "2.1.0.0"
