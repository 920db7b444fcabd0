#pragma once
// Which COM ports 1..99 this computer has, for RMTE_CMD_GET_COMS.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>

// Byte 0 = 3; byte n: bit 0 an RS-232 port that could be opened, bit 1 the
// port exists (also when another program has it open), bit 2 left clear.
void ProbeComPorts(uint8_t flags[100]);

// The numbers of the DOS device names "COM<digits>" (bytes 1..99 set to 1);
// FALSE when the list cannot be read.
BOOL ListComDeviceNames(uint8_t listed[100]);

// 3 an RS-232 port, 1 a port in use (access denied), 0 none.
int ProbeComPort(unsigned com);
