#pragma once
// What the server object accepts from its inbound pipe: every body is checked
// against the length its packet id and command code define before any field
// of it is read or written. Plain code.
#include <cstddef>
#include <cstdint>

#include "devicelink/protocol/Packet.h"
#include "devicelink/protocol/RemoteCommands.h"

// The command code at the start of a port or file body; 0 when too short.
uint32_t CommandCode(const uint8_t* body, size_t length);

// TRUE when a packet of this id with this body may be dispatched:
//  - PACKET_ID_FILE and 0x0201..0x02FF: a known command whose body has
//    exactly the length of that command (port commands on a COM id, file
//    commands on PACKET_ID_FILE);
//  - CONNECTPIPE: 12 bytes; CONNECTCLIENT: 142 bytes;
//  - the other control packets: any body (none is read).
bool ServerPacketAcceptable(uint16_t id, const uint8_t* body, size_t length);

// Listener order: by IPv4, then by the first four bytes (endpoint id and
// port), both compared as unsigned 32-bit numbers.
bool ListenerBefore(const SW_ADDR& a, const SW_ADDR& b);
bool SameListener(const SW_ADDR& a, const SW_ADDR& b);

// The length of a 0x4000 fan-out body: front, listeners, message.
size_t FanOutBodyLength(uint32_t listeners, uint32_t messageLength);
