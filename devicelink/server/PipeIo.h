#pragma once
// Packets over pipe handles: one reader per stream that falls back into step
// after stray bytes, and whole-packet writes.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>

#include "devicelink/protocol/PacketReader.h"

// Reads until one packet is complete; FALSE when the pipe fails or ends.
BOOL ReadPipePacket(HANDLE pipe, CPacketReader& reader, Z4Packet& out);

// A heap block holding a header and its body, for the send queues.
uint8_t* NewHeapPacket(const PACKET_HEADER& header, const void* body);
inline PACKET_HEADER* HeapPacketHeader(uint8_t* p) { return reinterpret_cast<PACKET_HEADER*>(p); }
void FreeHeapPacket(uint8_t* p);

// Seals the header and writes header and body with one write; TRUE when all
// bytes went out.
BOOL WriteHeapPacket(HANDLE pipe, uint8_t* packet);
BOOL WritePacket(HANDLE pipe, const PACKET_HEADER& header, const void* body);
