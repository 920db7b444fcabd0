#pragma once
// Packets over pipe handles: one reader per stream that falls back into step
// after stray bytes, and whole-packet writes.
#include <winsock2.h>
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

// Handle values travel as u32 in packet bodies and the registry; they are
// 32-bit on every Windows and sign-extend back.
inline HANDLE HandleFromValue(uint32_t v) {
  return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(static_cast<LONG>(v)));
}
inline uint32_t HandleValue(HANDLE h) { return static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(h)); }

// A copy, in this process, of a handle of another process; NULL on failure.
HANDLE DuplicatePeerHandle(DWORD processId, HANDLE value);

// The process at the other end of a named pipe (0 when the system cannot tell).
DWORD NamedPipeServerProcessId(HANDLE pipe);
DWORD NamedPipeClientProcessId(HANDLE pipe);
