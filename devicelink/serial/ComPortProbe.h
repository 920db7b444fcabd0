#pragma once
// Which COM ports exist and can be used, for the answer to the port list
// query of the server.
#include <windows.h>

#include <cstdint>

// 3 = an RS-232 port, 1 = it exists but another program holds it, 0 = none.
// The probe opens the port without access rights; where that handle cannot
// be asked for its configuration (Wine refuses it), it asks again through a
// read/write handle.
int ProbeComPort(unsigned com);

// The numbers of the DOS device names "COM<digits>" (bytes 1..99 set to 1,
// the others 0); FALSE when the system has no such list (Windows 9x) or it
// cannot be read.
BOOL ListComDeviceNames(uint8_t listed[100]);

// Fills flags[1..99] for the ports the system lists as DOS devices: bit 1
// listed; then bit 0 = usable (probe 3), bit 1 = exists (probe above 0).
// flags[0] = 3. Without a readable device list every number counts as listed.
void ListComPorts(uint8_t flags[100]);
